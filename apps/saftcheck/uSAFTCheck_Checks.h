#pragma once

// Every check of an audit file's content, fed by the reader as it goes through the file: the header's
// version, unique keys in the master files, each sales document on its own (assertions, arithmetic,
// references, ATCUD), its series, and the totals of the whole file.

#include "uSAFTCheck_Document.h"
#include "uSAFTCheck_Series.h"

#include <QSet>
#include <QString>
#include <optional>

class kFindings;
class TRsaSha1Key;

class kAuditFileChecks
{
public:
    kAuditFileChecks(kFindings& aFindings, const TRsaSha1Key* aPublicKey);

    void CheckAuditFileVersion(qint64 aLine, const QString& aVersion);
    void AddCustomer(qint64 aLine, const QString& aCustomerID);
    void AddSupplier(qint64 aLine, const QString& aSupplierID);
    void AddProduct(qint64 aLine, const QString& aProductCode);
    void AddTaxEntry(qint64 aLine, const tkTaxKey& aEntry);
    void AddAccount(const tkCheckedAccount& aAccount);
    void SetSalesTotals(qint64 aLine, const QString& aNumberOfEntries, const QString& aTotalDebit,
                        const QString& aTotalCredit);
    void AddInvoice(const tkCheckedInvoice& aInvoice);
    // The checks that need the whole file.
    void Finish();

    qint64 Documents() const { return fDocuments; }

private:
    void AddKey(QSet<QString>& aKeys, qint64 aLine, const QString& aWhat, const QString& aKey);
    void CheckReferences(const tkCheckedInvoice& aInvoice);
    void CheckATCUD(const tkCheckedInvoice& aInvoice);
    void CheckFileTotal(const QString& aWhat, const QString& aWritten, Currency aComputed);

    kFindings& fFindings;
    kSeriesChecks fSeries;
    QSet<QString> fCustomers, fSuppliers, fProducts, fAccounts, fTaxEntries, fTaxCodes;
    qint64 fDocuments = 0;
    Currency fTotalDebit, fTotalCredit;
    bool fHasSalesTotals = false;
    qint64 fSalesTotalsLine = 0;
    QString fNumberOfEntries, fWrittenDebit, fWrittenCredit;
};
