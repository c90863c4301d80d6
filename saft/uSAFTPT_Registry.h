#pragma once

// The registry database: its schema, the rows its tables hold, the one place that writes them, and
// where a program finds the database. The tills fill the registry in a shop; here the sample
// generator, the tests and the reference fiscal driver write it.

#include "DbCommand.h"
#include "DbConnectionSettings.h"
#include "TDateTime.h"
#include "uSAFTPT_DataModel.h"

#include <QString>
#include <QStringList>
#include <optional>

// Creates the registry's tables and indexes on an open connection, with the script of its engine.
void CreateRegistrySchema(TDbConnection& aConnection);
// The statements of that script: on the embedded engine or on SQL Server.
QStringList RegistrySchemaStatements(bool aEmbedded);

// How an embedded registry keeps the log of its writes. WAL is its mode: an export's long read then
// holds no till's write back, and the engine sets it as a writer opens the file. The rollback journal
// writes one large transaction once where WAL writes it twice: a tool that fills a registry no one
// else has open may fill it so, and sets WAL again once done.
enum tkRegistryJournal { rj_Wal, rj_Rollback };
// Sets the journal of the embedded registry on aConnection, its only connection, outside a
// transaction; nothing on SQL Server. Raises when the registry keeps another.
void SetRegistryJournal(TDbConnection& aConnection, tkRegistryJournal aJournal);

// --- The rows. Empty texts and zero date-times are written as nulls, as the tills leave what they
// do not know.

struct tkRegistryCompany   // CompanyRecord
{
    QString Id;
    QString VATId;
    QString TaxRegistrationNumber;
    QString Name;
    QString BusinessName;
    kAddress Address;
};

struct tkRegistryBranch   // BranchRecord
{
    QString Id;
    QString Code;
    QString Name;
    kAddress Address;
    QString CompanyId;
    QString InvoiceDocumentType;
    QString CreditNoteDocumentType;
    QString InvoiceSerieTemplate;
    QString CreditNoteSerieTemplate;
    QString TaxCountryRegion;
};

// The characters a series validation code is made of: capital consonants and the digits 2 to 9.
inline const QString kSerieValidationAlphabet = QStringLiteral("BCDFGHJKLMNPQRSTVWXZ23456789");

struct tkRegistrySeries   // Series
{
    QString Id;
    QString Code;
    QString ValidationCode;
    bool Closed = false;
    // The last document issued in the series; number 0 while there is none.
    int LastNumber = 0;
    TDateTime LastDate;
    QString LastHash;
    QString LastBranchCode;
    QString LastTillCode;
};

struct tkRegistryReceipt   // Receipts
{
    TDateTime ReceiptDateTime;
    QString ReceiptNumber;   // as printed: FR 2024A/123
    QString Serie;
    int Number = 0;   // in its series
    QString Status;
    TDateTime SystemEntryDateTime;
    QString LastReceiptStatusOperator;
    TDateTime LastStatusDateTime;
    QString DocumentType;
    QString SourceBilling;
    QString ManualDocumentNumber;
    QString FiscalId;
    QString Hash;
    QString Receipt;   // the receipt's XML document
};

// Writes rows into the registry, each kind through one statement prepared on its first use, so a
// loop of rows parses its statement once. Each write raises the driver's message when it fails.
class kRegistryWriter
{
public:
    explicit kRegistryWriter(TDbConnection& aConnection);

    void AddCompany(const tkRegistryCompany& aCompany);
    void AddBranch(const tkRegistryBranch& aBranch);
    void AddSeries(const tkRegistrySeries& aSeries);
    void AddReceipt(const tkRegistryReceipt& aReceipt);

    // Records the document just issued in a series: aSeries carries the series' Id and its new last
    // document, whose number must follow aReadNumber, the last number as read (0 for none). The series
    // must still hold that number and be open: otherwise it raises and changes nothing, so that no
    // number is given twice, skipped or taken back.
    void AdvanceSeries(const tkRegistrySeries& aSeries, int aReadNumber);

private:
    TDbCommand fCompany;
    TDbCommand fBranch;
    TDbCommand fSeries;
    TDbCommand fReceipt;
    TDbCommand fAdvance;
};

// --- Where the registry is, in the settings' own words.

struct tkRegistryConnection
{
    // The fixed connection string of the registry's setup program.
    static inline const QString SetupConnectionString =
        QStringLiteral("Provider=MSOLEDBSQL.1;Data Source=localhost;Initial Catalog=TillaryRegistry;"
                       "Persist Security Info=True;Integrated Security=SSPI;");

    QString Provider = QStringLiteral("SQLOLEDB.1");   // kept for the text; the engine ignores it
    QString DataSource;                                // SQL Server instance, or "sqlite" for the embedded registry
    QString DbName;                                    // database name, or the registry file's path
    QString DBUserName;                                // empty for integrated security
    QString DbUserPwd;

    // The four values of auditexport.ini in the current directory (a missing key is empty); nothing
    // when there is no such file.
    static std::optional<tkRegistryConnection> FromSettingsFile();
    // The values of a connection string, its data source and database replaced by the overrides that
    // are not empty.
    static tkRegistryConnection FromConnectionString(const QString& aConnectionString,
                                                     const QString& aDataSource = QString(),
                                                     const QString& aDbName = QString());

    // The connection string a TDbConnection opens: the login when there is one, integrated security
    // otherwise. The setup program's string comes back as it was.
    QString ConnectionString() const;
    TDbConnectionSettings Settings() const { return TDbConnectionSettings::Parse(ConnectionString()); }
};
