/*
 * Converts the model's enumerations to their SAF-T codes and totals invoice lines. Each converter
 * looks up the enumerator's value as an index into a fixed table of codes through CodeOf, so each
 * table's order must match its enum's order in the header. The invoice totals skip cancelled and
 * invoiced documents, and the list totals add up the per-invoice results.
 */
#include "uSAFTPT_DataModel.h"

#include "Exception.h"

#include <array>
#include <string_view>

using namespace std::string_view_literals;

namespace {
// The code of an enumerator, or the conversion's error for a value outside the enumeration. The text
// is the code's own constant, not a copy: one is asked for every element written.
template <size_t N>
QString CodeOf(const std::array<std::u16string_view, N>& aCodes, unsigned aValue, const char* aWhat)
{
    // The enums are uint8_t, so only a value cast in from outside the enumeration gets here; an
    // InvoiceType of 10 against ten codes, for example, throws "Unable to decode InvoiceType to
    // string".
    if (aValue >= N)
        throw Exception(QStringLiteral("Unable to decode %1 to string").arg(QLatin1String(aWhat)));
    const std::u16string_view code = aCodes[aValue];
    // char16_t and QChar are both 16-bit UTF-16 units, so the cast reads the static text as it is
    // stored.
    return QString::fromRawData(reinterpret_cast<const QChar*>(code.data()), qsizetype(code.size()));
}

// Shared at namespace scope because both kTaxTableEntry and kInvoiceLine hold a tkTaxTable_TaxType
// and convert it the same way.
constexpr std::array kTaxTypes{u"IVA"sv, u"IS"sv, u"NS"sv};
}

QString kProduct::ProductTypeToString() const
{
    static constexpr std::array codes{u"P"sv, u"S"sv, u"O"sv, u"E"sv, u"I"sv};
    return CodeOf(codes, fProductType, "ProductType");
}

QString kTaxTableEntry::TaxPTCodeTostring(tkTaxTable_TaxPTCode aCode)
{
    // Ordered as tkTaxTable_TaxPTCode, so tc_Isenta, value 3, gives "ISE"; the error text says
    // "TaxCode".
    static constexpr std::array codes{u"RED"sv, u"INT"sv, u"NOR"sv, u"ISE"sv, u"OUT"sv};
    return CodeOf(codes, aCode, "TaxCode");
}

QString kTaxTableEntry::TaxTypeTostring() const
{
    return CodeOf(kTaxTypes, fTaxType, "TaxType");
}

QString kInvoiceLine::TaxTypeTostring() const
{
    return CodeOf(kTaxTypes, fTaxType, "TaxType");
}

QString kInvoicePayment::PaymentMechanismToString() const
{
    static constexpr std::array codes{u"CC"sv, u"CD"sv, u"CH"sv, u"CI"sv, u"CO"sv, u"CS"sv, u"DE"sv,
                                      u"LC"sv, u"MB"sv, u"NU"sv, u"OU"sv, u"PR"sv, u"TB"sv, u"TR"sv};
    return CodeOf(codes, fPaymentMechanism, "PaymentMechanism");
}

QString kInvoice::DocumentStatusToString() const
{
    static constexpr std::array codes{u"N"sv, u"S"sv, u"A"sv, u"R"sv, u"F"sv};
    return CodeOf(codes, fDocumentStatus, "DocumentStatus");
}

QString kInvoice::InvoiceTypeToString() const
{
    static constexpr std::array codes{u"FT"sv, u"FS"sv, u"FR"sv, u"ND"sv, u"NC"sv,
                                      u"VD"sv, u"TV"sv, u"TD"sv, u"AA"sv, u"DA"sv};
    return CodeOf(codes, fInvoiceType, "InvoiceType");
}

QString kInvoice::SourceBillingToString() const
{
    static constexpr std::array codes{u"P"sv, u"I"sv, u"M"sv};
    return CodeOf(codes, fSourceBilling, "SourceBilling");
}

namespace {
template <typename Amount>
Currency SumOfCountedLines(const kInvoice& aInvoice, Amount aAmount)
{
    Currency total;
    // Status is tested once for the whole invoice. Lines with debits 10 and 5 give 15, but a
    // ds_Anulado or ds_Faturado invoice returns the default-constructed total untouched.
    if (aInvoice.DocumentStatus() == ds_Anulado || aInvoice.DocumentStatus() == ds_Faturado)
        return total;
    for (const auto& line : aInvoice.Lines())
        total += aAmount(*line);
    return total;
}
}

Currency kInvoice::TotalDebit() const
{
    // The lambda only picks which line amount is summed; the status rule stays in
    // SumOfCountedLines, shared with TotalCredit.
    return SumOfCountedLines(*this, [](const kInvoiceLine& l) { return l.DebitAmount(); });
}

Currency kInvoice::TotalCredit() const
{
    return SumOfCountedLines(*this, [](const kInvoiceLine& l) { return l.CreditAmount(); });
}

Currency kInvoiceList::GetTotalDebit() const
{
    Currency total;
    // Each invoice applies its own status filter, so the list adds every element without checking
    // status itself.
    for (const auto& invoice : *this)
        total += invoice->TotalDebit();
    return total;
}

Currency kInvoiceList::GetTotalCredit() const
{
    Currency total;
    for (const auto& invoice : *this)
        total += invoice->TotalCredit();
    return total;
}
