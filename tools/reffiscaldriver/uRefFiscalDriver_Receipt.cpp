// The checks a receipt passes before a document is taken.
#include "uRefFiscalDriver.h"

#include "uTkReceipt.h"

#include <QDateTime>
#include <QRegularExpression>
#include <pugixml.hpp>

namespace {

// Refusals here carry code 3. ManualReference throws through this too, so a malformed reference
// reads as "Receipt not valid".
[[noreturn]] void Refuse(const QString& aReason)
{
    throw tkRefDriverRefusal{rdc_ReceiptNotValid, QStringLiteral("Receipt not valid: ") + aReason};
}

QString Text(const pugi::xml_node& aNode, const char* aChild)
{
    return QString::fromUtf8(aNode.child(aChild).text().get());
}

// What the receipt's own elements say, before it is read as a receipt.
void CheckHeader(const pugi::xml_node& aReceipt, const QDateTime& aNow)
{
    const QString type = Text(aReceipt, "Type");
    if (type != u"SALE" && type != u"REFUND")
        Refuse(QStringLiteral("Type %1 is neither SALE nor REFUND").arg(type));
    const QString subType = Text(aReceipt, "SubType");
    if (subType != u"M" && subType != u"D")
        Refuse(QStringLiteral("SubType %1 is neither M nor D").arg(subType));
    // The result is discarded: the call only refuses a malformed ExternalReference. FR or NC,
    // taken from Type, is what a hand-written prefix must match.
    ManualReference(Text(aReceipt, "ExternalReference"), subType == u"M",
                    type == u"REFUND" ? QStringLiteral("NC") : QStringLiteral("FR"));
    // An empty or unparseable DateTime gives an invalid date and refuses before it is compared
    // with aNow.
    const QDateTime date = QDateTime::fromString(Text(aReceipt, "DateTime"), Qt::ISODate);
    if (!date.isValid())
        Refuse(QStringLiteral("DateTime \"%1\" is no date").arg(Text(aReceipt, "DateTime")));
    if (date > aNow)
        Refuse(QStringLiteral("DateTime %1 is in the future").arg(Text(aReceipt, "DateTime")));
    // A value of only spaces counts as empty.
    for (const char* code : {"StoreCode", "CompanyTaxCode", "CurrencyCode"})
        if (Text(aReceipt, code).trimmed().isEmpty())
            Refuse(QStringLiteral("%1 is empty").arg(QLatin1String(code)));
}

void CheckTaxes(const kReceipt& aReceipt)
{
    // A zero rate marks an exemption, which needs a code such as M07 and a description of 6 to 60
    // characters. A taxed entry skips both checks.
    static const QRegularExpression exemption(QStringLiteral(R"(^M\d{2}$)"));
    for (const auto& tax : aReceipt.Taxes()) {
        // Each tax must add up exactly: a taxable 100.00 plus a tax of 23.00 must give a total of
        // 123.00.
        if (tax->TaxableAmount() + tax->TaxAmount() != tax->TotalAmount())
            Refuse(QStringLiteral("tax %1: %2 + %3 is not %4")
                       .arg(tax->TaxCode(), tax->TaxableAmount().ToString(), tax->TaxAmount().ToString(),
                            tax->TotalAmount().ToString()));
        if (tax->TaxRate() == Currency()) {
            if (!exemption.match(tax->TaxCode()).hasMatch())
                Refuse(QStringLiteral("exempt tax code %1 is not M and two digits").arg(tax->TaxCode()));
            const qsizetype length = tax->TaxDescription().size();
            if (length < 6 || length > 60)
                Refuse(QStringLiteral("exemption %1 wants a reason of 6 to 60 characters").arg(tax->TaxCode()));
        }
    }
}

void CheckLines(const kReceipt& aReceipt)
{
    int products = 0;
    for (const auto& line : aReceipt.Lines()) {
        // Only product sale lines are counted and matched to a tax. A receipt holding only other
        // kinds of line refuses for having no product line.
        const auto* sale = dynamic_cast<const kReceiptLineProductSale*>(line.get());
        if (!sale)
            continue;
        ++products;
        if (!aReceipt.Taxes().GetByTaxCode(sale->TaxCode()))
            Refuse(
                QStringLiteral("line %1 has the tax code %2, which no tax gives").arg(products).arg(sale->TaxCode()));
    }
    if (products == 0)
        Refuse(QStringLiteral("no product line"));
    Currency taxes;
    for (const auto& tax : aReceipt.Taxes())
        taxes += tax->TotalAmount();
    const Currency total = aReceipt.TotalAmount();
    // A zero or negative total refuses, so a REFUND too must carry positive amounts.
    if (total <= Currency())
        Refuse(QStringLiteral("TotalAmount %1 is not above 0").arg(total.ToString()));
    const Currency lines = aReceipt.GetCalculatedAmount();
    const Currency paid = aReceipt.PaymentLines().TotalAmount();
    // Three sums must each equal TotalAmount exactly: the lines' calculated amount, the taxes'
    // totals and the payments.
    if (lines != total || taxes != total || paid != total)
        Refuse(QStringLiteral("lines %1, taxes %2 and payments %3 do not all make TotalAmount %4")
                   .arg(lines.ToString(), taxes.ToString(), paid.ToString(), total.ToString()));
}

}

QString ManualReference(const QString& aReference, bool aHandWritten, const QString& aDocumentType)
{
    // In the hand-written form, an optional type of two or three capitals and a space comes first.
    // Then series and number follow, the number without a leading zero.
    static const QRegularExpression handWritten(QStringLiteral(R"(^(?:([A-Z]{2,3}) )?([A-Za-z0-9]+/[1-9][0-9]*)$)"));
    static const QRegularExpression recovered(QStringLiteral(R"(^[A-Z]{2,3} [A-Za-z0-9]+/[1-9][0-9]*$)"));
    if (!aHandWritten) {
        if (!recovered.match(aReference).hasMatch())
            Refuse(QStringLiteral("ExternalReference \"%1\" of a recovered document is not a type, series and "
                                  "number such as FR REC2024/7")
                       .arg(aReference));
        // A recovered reference is returned whole, its type included.
        return aReference;
    }
    const QRegularExpressionMatch m = handWritten.match(aReference);
    // For an NC, "NC MAN2024/1" passes and gives MAN2024/1. "FR MAN2024/1" refuses, as does
    // "MAN2024/01".
    if (!m.hasMatch() || (m.hasCaptured(1) && m.captured(1) != aDocumentType))
        Refuse(QStringLiteral("ExternalReference \"%1\" of a hand-written %2 is not a series and number such as "
                              "MAN2024/15")
                   .arg(aReference, aDocumentType));
    return m.captured(2);
}

void CheckReceipt(const pugi::xml_node& aPacketRoot, const QDateTime& aNow)
{
    // Only direct Receipt children of the root are selected. Zero or several refuse, naming the
    // count.
    const auto receipts = aPacketRoot.select_nodes("Receipt");
    if (receipts.size() != 1)
        Refuse(QStringLiteral("%1 Receipt elements, not one").arg(receipts.size()));
    const pugi::xml_node node = receipts.first().node();
    // The header is checked on the raw XML first, so a bad Type, SubType or date refuses before
    // the receipt is read.
    CheckHeader(node, aNow);
    pugi::xml_document document;
    // Deserialize takes a whole document, so the Receipt node is copied into one of its own.
    document.append_copy(node);
    kReceipt receipt;
    receipt.Deserialize(document);
    // This runs before CheckTaxes and CheckLines, which read the receipt's amounts after it.
    receipt.CalcLinesNetAmount();
    CheckTaxes(receipt);
    CheckLines(receipt);
}
