/*
 * Two helpers for the export benchmark, each opening its own connection to a SQLite registry
 * through Connect. FillRegistryByCopying grows the registry by inserting shifted copies of its own
 * first receipts inside one transaction, switching the journal mode around it.
 * ReadAndParseReceipts runs the period's single query and walks the rows with the receipt-row
 * reader, counting them. Both let the proxy and its connection go when they return.
 */
#include "uBenchRegistry.h"

#include "Exception.h"
#include "uSAFTPT_ReceiptRows.h"
#include "uSAFTPT_Registry.h"
#include "uTK_Base.h"
#include "uTK_Mercalto.h"

#include <algorithm>

namespace {
// Any failure to connect raises an Exception carrying the file name and the proxy's connection
// error, so callers never receive an unconnected proxy.
std::unique_ptr<tTK_MercaltoProxy> Connect(const QString& aFileName)
{
    auto proxy = std::make_unique<tTK_MercaltoProxy>();
    proxy->SetDataSource(QStringLiteral("sqlite"));
    proxy->SetDbName(aFileName);
    if (!proxy->Connect())
        throw Exception(
            QStringLiteral("Unable to open the registry \"%1\": %2").arg(aFileName, proxy->ConnectionError()));
    return proxy;
}

// Reads the first field of the query's first row as an integer; both callers pass one-row
// aggregate queries.
int IntegerOf(tTK_MercaltoProxy& aProxy, const QString& aSql)
{
    return aProxy.CreateDataset(aSql)->Fields(0).AsInteger();
}
}

void FillRegistryByCopying(const QString& aFileName, int aCount)
{
    std::unique_ptr<tTK_MercaltoProxy> proxy = Connect(aFileName);
    const int generated = IntegerOf(*proxy, QStringLiteral("select count(*) from Receipts"));
    // The highest Number becomes the step by which each round's copies are shifted, so they do not
    // repeat the numbers already held.
    const int lastNumber = IntegerOf(*proxy, QStringLiteral("select max(Number) from Receipts"));
    if (generated == 0)
        throw Exception(QStringLiteral("The registry \"%1\" holds no receipts to copy").arg(aFileName));
    const QString copy = QStringLiteral(
        "insert into Receipts (ReceiptDateTime, ReceiptNumber, Serie, Number, Status, SystemEntryDateTime, "
        "LastReceiptStatusOperator, LastStatusDateTime, DocumentType, SourceBilling, ManualDocumentNumber, FiscalId, "
        "Hash, Receipt) "
        "select ReceiptDateTime, ReceiptNumber, Serie, Number + :shift, Status, SystemEntryDateTime, "
        "LastReceiptStatusOperator, LastStatusDateTime, DocumentType, SourceBilling, ManualDocumentNumber, FiscalId, "
        "Hash, Receipt from Receipts where Id in (select Id from Receipts order by Id limit :count)");
    // One large transaction into a registry no one else has open: in the rollback journal, which writes
    // it once, then back to WAL, the mode the export is measured in.
    TDbConnection& connection = proxy->Connection();
    SetRegistryJournal(connection, rj_Rollback);
    connection.BeginTrans();
    // Each round copies the first rows by Id, at most as many as were there at the start, with
    // Number raised by lastNumber times the round. Example: 1000 receipts, highest number 1000,
    // aCount 2500: round 1 copies 1000 shifted by 1000, round 2 copies 500 shifted by 2000, and
    // held reaches 2500. When aCount is at most the rows held, nothing is copied.
    for (int held = generated, round = 1; held < aCount; ++round) {
        const int count = std::min(generated, aCount - held);
        // The shift is computed in 64 bits so lastNumber times round cannot overflow an int.
        proxy->ExecuteSQLCommand(copy, {MakeSQLParam(QStringLiteral("shift"), qint64(lastNumber) * round),
                                        MakeSQLParam(QStringLiteral("count"), count)});
        held += count;
    }
    connection.CommitTrans();
    SetRegistryJournal(connection, rj_Wal);
}

int ReadAndParseReceipts(const QString& aFileName, TDateTime aFirstDay, TDateTime aLastDay)
{
    std::unique_ptr<tTK_MercaltoProxy> proxy = Connect(aFileName);
    // The period runs from the first day's midnight to 23:59:59.999 of the last day, so the whole
    // last day falls inside the between.
    const TDateTime end(aLastDay.DatePart().Value() + TDateTime::EncodeTime(23, 59, 59, 999).Value());
    auto rows = proxy->CreateDataset(QStringLiteral("select * from Receipts where ReceiptDateTime between ")
                                     + SqlDateTime(aFirstDay.DatePart()) + QStringLiteral(" and ") + SqlDateTime(end));
    // The loading's own reading of the rows, all of it on this thread.
    tkReceiptRows receipts(*rows, false);
    tkReceiptRow receipt;
    int read = 0;
    // A row whose reading or parsing failed carries its exception in Error; the first one is
    // rethrown and ends the count.
    while (receipts.Next(receipt)) {
        if (receipt.Error)
            std::rethrow_exception(receipt.Error);
        ++read;
    }
    return read;
}
