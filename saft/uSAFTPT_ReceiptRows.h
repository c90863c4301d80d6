#pragma once

// The period's stored receipts as the loading takes them, row after row: each row's fields read off the
// query, and its document parsed (on a thread of its own where that pays) up to a hundred-odd rows ahead
// of the one handed out. Memory holds those rows only, whatever the period's size.

#include "Dataset.h"
#include "uSAFTPT_ReceiptParseThread.h"
#include "uSAFTPT_Registry.h"

#include <deque>
#include <optional>

class tTK_MercaltoDataset;

struct tkReceiptRow
{
    // The row's fields, but for its stored document, which Text holds as UTF-8.
    tkRegistryReceipt Row;
    QByteArray Text;
    std::unique_ptr<kReceipt> Receipt;
    bool HoldsUnfitText = false;
    // What reading the row or parsing its document raised; Receipt is null then.
    std::exception_ptr Error;
    // How the log names the document when it cannot be exported: its printed number, else "Id <id>".
    QString Name;
};

class tkReceiptRows
{
public:
    // Reads the open rows of a query of the Receipts table, from the row it stands on; their documents
    // are parsed on a thread of their own when aParseAhead, else on the caller's as each row is read.
    explicit tkReceiptRows(tTK_MercaltoDataset& aRows, bool aParseAhead = tkReceiptParseThread::OwnThreadPays());

    // The next row's receipt, in the query's order; false after the last. What moving on to a row
    // raised is raised here once the rows before it have been handed out.
    bool Next(tkReceiptRow& aReceipt);

private:
    void ReadAhead();
    // The row the query stands on.
    tkReceiptRow ReadRow() const;
    QString NameOfRow() const;

    tTK_MercaltoDataset& fRows;
    // Each column looked up once; a field reads the row the query stands on.
    TField fXml, fHash, fStatus, fEntered, fStatusOperator, fStatusTime, fDocumentType, fSourceBilling, fManualNumber,
        fFiscalId;
    std::optional<TField> fReceiptNumber, fId;
    std::deque<tkReceiptRow> fAhead;   // read, their documents handed to fParser in this order
    bool fEnded = false;
    std::exception_ptr fEndError;   // what moving on past the last row read raised
    tkReceiptParseThread fParser;
};
