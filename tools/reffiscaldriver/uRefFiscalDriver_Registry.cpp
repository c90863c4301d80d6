// Registering a checked receipt: the registry's rows written through its typed writers, the document
// signed after the last one of its series, all in one transaction.
#include "uRefFiscalDriver_Registry.h"

#include "Dataset.h"
#include "Exception.h"
#include "RsaSha1.h"
#include "uSAFTPT_Controller.h"
#include "uSAFTPT_Signature.h"
#include "uTkReceipt.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <pugixml.hpp>

namespace {

const QString kConsumerTaxId = QStringLiteral("999999990");
const QString kConsumerName = QStringLiteral("CONSUMIDOR FINAL");

std::unique_ptr<TDbConnection> OpenRegistry(const QString& aFileName)
{
    if (!QFileInfo(aFileName).isFile())
        RefuseRegistry(QStringLiteral("the registry file %1 does not exist").arg(aFileName));
    auto connection = std::make_unique<TDbConnection>();
    connection->SetConnectionString(QStringLiteral("Data Source=sqlite;Initial Catalog=")
                                    + TDbConnectionSettings::QuoteValue(aFileName) + u';');
    try {
        connection->Open();
    } catch (const EDbBusy& e) {
        RefuseRegistry(e.Message());
    } catch (const Exception& e) {
        RefuseRegistry(QStringLiteral("%1 is no registry: %2").arg(aFileName, e.Message()));
    }
    return connection;
}

// The private half of the demo key pair of tools/demo-key: a key made for tests and demos, which the
// tax authority knows nothing of. A certified driver signs with the key of its own certificate.
TRsaSha1Key DemoSigningKey()
{
    QFile pem(QStringLiteral(":/reffiscaldriver/demo-private-key.pem"));
    if (!pem.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The demo key is missing from the driver"));
    return TRsaSha1Key::FromPrivatePem(pem.readAll());
}

tkRegistryBranch ReadBranch(TDbConnection& aConnection, const QString& aStoreCode)
{
    TDataset row(aConnection);
    row.SetSQL(QStringLiteral("select * from BranchRecord where Branch_Code=:Code"));
    row.Open({RegistryText("Code", aStoreCode)});
    if (row.Eof())
        RefuseRegistry(QStringLiteral("store %1 is not in the registry").arg(aStoreCode));
    const auto text = [&](const char* aName) { return row.FieldByName(QLatin1String(aName)).AsString(); };
    tkRegistryBranch branch;
    branch.Code = text("Branch_Code");
    branch.InvoiceDocumentType = text("InvoiceDocumentType");
    branch.CreditNoteDocumentType = text("CreditNoteDocumentType");
    branch.InvoiceSerieTemplate = text("InvoiceSerieTemplate");
    branch.CreditNoteSerieTemplate = text("CreditNoteSerieTemplate");
    return branch;
}

tkRefDocument DocumentOf(const kReceipt& aReceipt, const tkRegistryBranch& aBranch)
{
    tkRefDocument document;
    document.Refund = aReceipt.ReceiptType() == rt_Refund;
    document.HandWritten = aReceipt.ReceiptSubtype() == u"M";
    const QString& type = document.Refund ? aBranch.CreditNoteDocumentType : aBranch.InvoiceDocumentType;
    document.Type = !type.isEmpty() ? type : document.Refund ? QStringLiteral("NC") : QStringLiteral("FR");
    document.Date = aReceipt.ReceiptDateTime();
    document.Reference = ManualReference(aReceipt.ExternalReference(), document.HandWritten, document.Type);
    return document;
}

// What the series gave this paper document already, if it did.
std::optional<tkRefRegistration> EarlierRegistration(TDbConnection& aConnection, const tkRefSeries& aSeries,
                                                     const tkRefDocument& aDocument, const QString& aSourceBilling)
{
    TDataset row(aConnection);
    row.SetSQL(QStringLiteral("select ReceiptNumber, FiscalId from Receipts where Serie=:Serie and "
                              "DocumentType=:Type and SourceBilling=:Source and ManualDocumentNumber=:Reference"));
    row.Open({RegistryText("Serie", aSeries.Code), RegistryText("Type", aDocument.Type),
              RegistryText("Source", aSourceBilling), RegistryText("Reference", aDocument.Reference)});
    if (row.Eof())
        return std::nullopt;
    return tkRefRegistration{row.FieldByName(QStringLiteral("ReceiptNumber")).AsString(),
                             row.FieldByName(QStringLiteral("FiscalId")).AsString(), true};
}

// The receipt as the registry keeps it: numbered in its series, the final consumer named when the
// document names no customer's tax number.
void NumberAsStored(kReceipt& aReceipt, const QString& aInvoiceNumber, int aNumber)
{
    aReceipt.SetReceiptNumber(QString::number(aNumber));
    aReceipt.SetInvoiceNumber(aInvoiceNumber);
    aReceipt.SetInvoiceDateTime(aReceipt.ReceiptDateTime());
    aReceipt.SetBusinessDate(aReceipt.ReceiptDateTime().DatePart());
    if (aReceipt.CustomerTaxCode().trimmed().isEmpty()) {
        aReceipt.SetCustomerTaxCode(kConsumerTaxId);
        if (aReceipt.CustomerBusinessName().trimmed().isEmpty())
            aReceipt.SetCustomerBusinessName(kConsumerName);
    }
}

// The GrossTotal the export will write for the stored text: read back as the export reads it.
Currency StoredGrossTotal(const QString& aStoredXml)
{
    pugi::xml_document xml;
    const QByteArray text = aStoredXml.toUtf8();
    if (!xml.load_buffer(text.constData(), size_t(text.size())))
        throw Exception(QStringLiteral("The stored receipt does not read back"));
    kReceipt stored;
    stored.SetSupportSpecialChars(true);
    stored.Deserialize(xml);
    stored.CalcLinesNetAmount();
    return kSAFTPTController::GrossTotalOf(stored);
}

// The document's entry time, read once the registry's write lock is held, so that no registration
// comes in between: now, to the second as the audit file writes it, but never before the entry of the
// series' last document (a clock set back, or another machine's running ahead), since a series'
// documents are entered in the order of their numbers. The Series row keeps the last document's own
// date, not its entry: the entry is read from that document's row.
TDateTime EntryTime(TDbConnection& aConnection, const tkRegistrySeries& aSeries)
{
    const TDateTime now = TDateTime::FromQDateTime(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()));
    TDataset last(aConnection);
    last.SetSQL(QStringLiteral(
        "select max(SystemEntryDateTime) as Entered from Receipts where Serie=:Serie and Number=:Number"));
    last.Open({RegistryText("Serie", aSeries.Code), {QStringLiteral("Number"), aSeries.LastNumber, ftInteger}});
    return std::max(now, last.FieldByName(QStringLiteral("Entered")).AsDateTime());
}

// A failure to roll back adds nothing to the failure that called for it, and the connection, once
// closed, leaves nothing of the transaction behind anyway.
void Undo(TDbConnection& aConnection) noexcept
{
    try {
        aConnection.RollbackTrans();
    } catch (...) {
    }
}

tkRefRegistration Register(TDbConnection& aConnection, kReceipt& aReceipt)
{
    kRegistryWriter writer(aConnection);
    const tkRegistryBranch branch = ReadBranch(aConnection, aReceipt.StoreCode());
    const tkRefDocument document = DocumentOf(aReceipt, branch);
    const tkRefSeries series = ManualSeries(aConnection, writer, branch, document);
    // A pass run again registers nothing twice: a document the series holds is answered with its number,
    // also once the series is closed.
    if (auto earlier = EarlierRegistration(aConnection, series, document, aReceipt.ReceiptSubtype()))
        return *earlier;
    if (series.Closed)
        RefuseRegistry(QStringLiteral("series %1 is closed").arg(series.Code));
    const TDateTime entered = EntryTime(aConnection, series);

    tkRegistrySeries next = series;
    next.LastNumber = series.LastNumber + 1;
    tkRegistryReceipt row;
    row.ReceiptDateTime = document.Date;
    row.ReceiptNumber = document.Type + u' ' + series.Name + u'/' + QString::number(next.LastNumber);
    row.Serie = series.Code;
    row.Number = next.LastNumber;
    row.Status = QStringLiteral("N");
    row.SystemEntryDateTime = row.LastStatusDateTime = entered;
    row.DocumentType = document.Type;
    row.SourceBilling = aReceipt.ReceiptSubtype();
    row.ManualDocumentNumber = document.Reference;
    row.FiscalId = series.ValidationCode + u'-' + QString::number(next.LastNumber);
    NumberAsStored(aReceipt, row.ReceiptNumber, row.Number);
    row.Receipt = aReceipt.Serialize();
    row.Hash =
        SignDocument(DemoSigningKey(), DocumentSignatureText(aReceipt.BusinessDate(), entered, row.ReceiptNumber,
                                                             StoredGrossTotal(row.Receipt),
                                                             next.LastNumber == 1 ? QString() : series.LastHash));
    writer.AddReceipt(row);

    next.LastDate = document.Date;
    next.LastHash = row.Hash;
    next.LastBranchCode = branch.Code;
    next.LastTillCode = aReceipt.TillCode();
    writer.AdvanceSeries(next, series.LastNumber);
    return {row.ReceiptNumber, row.FiscalId, false};
}

}

void RefuseRegistry(const QString& aReason)
{
    throw tkRefDriverRefusal{rdc_Registry, QStringLiteral("Registry: ") + aReason};
}

void CheckRegistry(const QString& aFileName)
{
    auto connection = OpenRegistry(aFileName);
    TDataset tables(*connection);
    tables.SetSQL(QStringLiteral("select count(*) as Found from sqlite_master where type='table' and name in "
                                 "('CompanyRecord','BranchRecord','Series','Receipts')"));
    tables.Open();
    if (tables.FieldByName(QStringLiteral("Found")).AsInteger() != 4)
        RefuseRegistry(QStringLiteral("%1 is no registry: it lacks the tables of one").arg(aFileName));
}

tkRefRegistration RegisterReceipt(const QString& aFileName, const pugi::xml_node& aPacketRoot)
{
    pugi::xml_document xml;
    xml.append_copy(aPacketRoot.child("Receipt"));
    kReceipt receipt;
    receipt.SetSupportSpecialChars(true);
    receipt.Deserialize(xml);

    auto connection = OpenRegistry(aFileName);
    try {
        // Waits for another writer's lock: a till's sale, another pass.
        connection->BeginTrans();
        const tkRefRegistration registration = Register(*connection, receipt);
        connection->CommitTrans();
        return registration;
    } catch (const tkRefDriverRefusal&) {
        Undo(*connection);
        throw;
    } catch (const Exception& e) {
        Undo(*connection);
        RefuseRegistry(e.Message());
    }
}
