/*
 * Walks a query of the Receipts table row by row, keeping up to kReadAhead rows read ahead of the
 * one handed out and passing each row's stored document to a tkReceiptParseThread as soon as the
 * row is read. Next tops the window up, then pairs the oldest row read with the oldest receipt
 * parsed: rows and texts enter their queues in the same order, so each Pop matches the front row.
 * A row whose fields could not be read still pushes its cleared text, which keeps the pairing. An
 * error raised while moving through the query is held until every row read before it has been
 * handed out.
 */
#include "uSAFTPT_ReceiptRows.h"

#include "uTK_Mercalto.h"

namespace {
// Rows read ahead of the one handed out: enough to keep the parsing thread busy while a receipt is
// converted, few enough to be no weight in memory.
constexpr size_t kReadAhead = 128;
}

// The required columns come from FieldByName; ReceiptNumber and Id come from FindField into
// optionals, and NameOfRow copes with either one being absent.
tkReceiptRows::tkReceiptRows(tTK_MercaltoDataset& aRows, bool aParseAhead)
    : fRows(aRows), fXml(aRows.FieldByName(QStringLiteral("Receipt"))),
      fHash(aRows.FieldByName(QStringLiteral("Hash"))), fStatus(aRows.FieldByName(QStringLiteral("Status"))),
      fEntered(aRows.FieldByName(QStringLiteral("SystemEntryDateTime"))),
      fStatusOperator(aRows.FieldByName(QStringLiteral("LastReceiptStatusOperator"))),
      fStatusTime(aRows.FieldByName(QStringLiteral("LastStatusDateTime"))),
      fDocumentType(aRows.FieldByName(QStringLiteral("DocumentType"))),
      fSourceBilling(aRows.FieldByName(QStringLiteral("SourceBilling"))),
      fManualNumber(aRows.FieldByName(QStringLiteral("ManualDocumentNumber"))),
      fFiscalId(aRows.FieldByName(QStringLiteral("FiscalId"))),
      fReceiptNumber(aRows.FindField(QStringLiteral("ReceiptNumber"))), fId(aRows.FindField(QStringLiteral("Id"))),
      fParser(aParseAhead)
{
}

bool tkReceiptRows::Next(tkReceiptRow& aReceipt)
{
    // Refilling first keeps texts queued for the parser while the caller converts the row handed
    // out now.
    ReadAhead();
    if (fAhead.empty()) {
        // The end error is raised once: exchange clears it, so a later call returns false.
        if (fEndError)
            std::rethrow_exception(std::exchange(fEndError, nullptr));
        return false;
    }
    // The previous receipt goes back to the parser before aReceipt is overwritten.
    if (aReceipt.Receipt)
        fParser.Recycle(std::move(aReceipt.Receipt));
    aReceipt = std::move(fAhead.front());
    fAhead.pop_front();
    // Pop runs even for a row whose reading failed, because its empty text was still pushed;
    // skipping it would pair every later row with the receipt of the row before it.
    tkParsedReceipt parsed = fParser.Pop();
    // A reading error wins, and the receipt parsed from the empty text is dropped.
    if (!aReceipt.Error) {
        aReceipt.Receipt = std::move(parsed.Receipt);
        aReceipt.HoldsUnfitText = parsed.HoldsUnfitText;
        aReceipt.Error = parsed.Error;
    }
    return true;
}

void tkReceiptRows::ReadAhead()
{
    try {
        while (!fEnded && fAhead.size() < kReadAhead) {
            if (fRows.Eof()) {
                fEnded = true;
                break;
            }
            // The text stays where it is, in the row, until the row is handed out: the parsing
            // thread reads it there.
            fAhead.push_back(ReadRow());
            // The view is taken after push_back, so it points at the Text held in the deque;
            // push_back leaves earlier elements of a deque in place.
            fParser.Push(fAhead.back().Text);
            fRows.Next();
        }
    } catch (...) {
        fEndError = std::current_exception();
        fEnded = true;
    }
}

tkReceiptRow tkReceiptRows::ReadRow() const
{
    tkReceiptRow receipt;
    try {
        receipt.Name = NameOfRow();
        receipt.Text = fXml.AsUtf8();
        tkRegistryReceipt& row = receipt.Row;
        row.Hash = fHash.AsString();
        row.Status = fStatus.AsString();
        row.SystemEntryDateTime = fEntered.AsDateTime();
        row.LastReceiptStatusOperator = fStatusOperator.AsString();
        row.LastStatusDateTime = fStatusTime.AsDateTime();
        row.DocumentType = fDocumentType.AsString();
        row.SourceBilling = fSourceBilling.AsString();
        row.ManualDocumentNumber = fManualNumber.AsString();
        row.FiscalId = fFiscalId.AsString();
    } catch (...) {
        receipt.Text.clear();
        receipt.Error = std::current_exception();
    }
    return receipt;
}

QString tkReceiptRows::NameOfRow() const
{
    // For example, an empty ReceiptNumber with Id 42 names the row "Id 42", and a query without an
    // Id column names it "Id unknown".
    QString name = fReceiptNumber ? fReceiptNumber->AsString() : QString();
    if (name.isEmpty())
        name = QStringLiteral("Id %1").arg(fId ? fId->AsString() : QStringLiteral("unknown"));
    return name;
}
