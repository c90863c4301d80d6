// The documents of a sample registry: each plan becomes a receipt as the till records it, numbered
// in its series, with the columns the fiscal side adds.
#include "uSampleRegistry_Internal.h"

#include "Exception.h"
#include "uSAFTPT_Controller.h"
#include "uSAFTPT_Signature.h"
#include "uTK_Base.h"
#include "uTkReceipt.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <type_traits>

namespace {

// This type starts series codes and receipt numbers. SeriesOf gives it slot 0 and any other type
// slot 1.
const QString kInvoiceType = QStringLiteral("FR");
const QString kCreditNoteType = QStringLiteral("NC");
// How many recent sales stay open for credit notes to refer to; Remember drops the oldest beyond
// this.
constexpr int kRecentSales = 200;

// Turns whole cents into Currency's raw units. This is exact only while Currency::Scale is a
// multiple of 100; Cents(2500) is 25.00.
Currency Cents(int64_t aCents)
{
    return Currency::FromRaw(aCents * (Currency::Scale / 100));
}

// aWhen moved on by aSeconds, counted on the calendar rather than in floating days.
TDateTime Later(TDateTime aWhen, int64_t aSeconds)
{
    // Works in whole seconds of the day and carries full days onto the date, keeping the
    // milliseconds. For example, 23:30:00 plus 3600 gives a total of 88200, so one day is added
    // and 1800 seconds remain, giving 00:30:00. Every caller passes a positive number of seconds.
    int h, m, s, ms;
    aWhen.DecodeTime(h, m, s, ms);
    const int64_t total = h * 3600 + m * 60 + s + aSeconds;
    const int64_t rest = total % 86400;
    const QDate date = aWhen.Date().addDays(total / 86400);
    return TDateTime::EncodeDateTime(date.year(), date.month(), date.day(), int(rest / 3600), int(rest / 60 % 60),
                                     int(rest % 60), ms);
}

// Maps a line's tax code back to its catalogue id by trying the four ids in turn. A code that none
// of them carries raises, so every product line must use a catalogue tax.
tkSampleTaxId TaxOf(const QString& aCode)
{
    for (tkSampleTaxId tax : {tx_Normal, tx_Intermediate, tx_Reduced, tx_Exempt})
        if (kSampleCatalogue::Tax(tax).Code == aCode)
            return tax;
    throw Exception(QStringLiteral("No sample tax %1").arg(aCode));
}

std::vector<kReceiptLineProductSale*> ProductLines(const kReceipt& aReceipt)
{
    // dynamic_cast keeps sale lines and their subclasses, such as the return and weighted lines
    // that ProductLine builds, in receipt order. The pointers belong to the receipt's lines.
    std::vector<kReceiptLineProductSale*> lines;
    for (const auto& line : aReceipt.Lines())
        if (auto* product = dynamic_cast<kReceiptLineProductSale*>(line.get()))
            lines.push_back(product);
    return lines;
}

std::unique_ptr<kReceiptLineProductSale> ProductLine(kReceipt& aReceipt, int aArticle, const QString& aDescription,
                                                     Currency aQuantity, Currency aAmount, bool aWeighted,
                                                     bool aReturn = false)
{
    // A return takes precedence over weighing. The unit comes from the article rather than from
    // aWeighted, so a weighted article built with aWeighted false still reads kg. The price is the
    // catalogue's, while the amount is the one the caller passes.
    const tkSampleArticle& article = kSampleCatalogue::Article(aArticle);
    std::unique_ptr<kReceiptLineProductSale> line;
    if (aReturn)
        line = std::make_unique<kReceiptLineProductReturn>(&aReceipt);
    else if (aWeighted)
        line = std::make_unique<kReceiptLineWeightedProductSale>(&aReceipt);
    else
        line = std::make_unique<kReceiptLineProductSale>(&aReceipt);
    line->SetCode(article.Code);
    line->SetDescription(aDescription);
    line->SetQuantity(aQuantity);
    line->SetUOM(article.Weighted ? QStringLiteral("kg") : QStringLiteral("un"));
    line->SetDepartment(article.Department);
    line->SetTaxCode(kSampleCatalogue::Tax(article.Tax).Code);
    line->SetPrice(article.Price);
    line->SetAmount(aAmount);
    line->SetAttribute(article.Service ? rla_Service : rla_Product);
    return line;
}

// A discount or markup line of class TLine; one given as a percentage shows it in its description.
template <class TLine>
void AddAdjustLine(kReceipt& aReceipt, const QString& aDescription, Currency aPercentage, Currency aAmount,
                   const QString& aReason)
{
    const QString none;
    // Resolved at compile time: classes derived from kReceiptLineDiscountPercentage use its Build
    // and carry the percentage in the description, and every other class uses the amount Build
    // with the description as given.
    if constexpr (std::is_base_of_v<kReceiptLineDiscountPercentage, TLine>)
        aReceipt.Lines().Add(kReceiptLineDiscountPercentage::Build<TLine>(
            &aReceipt, aDescription + u' ' + aPercentage.ToString() + u'%', aPercentage, aAmount, aReason, none, none));
    else
        aReceipt.Lines().Add(
            kReceiptLineDiscountAmount::Build<TLine>(&aReceipt, aDescription, aAmount, aReason, none, none));
}

// A discount or markup of a few percent of aBase, after the line or the subtotal it applies to; none
// when it would come to less than a cent.
void AddAdjust(kReceipt& aReceipt, tkSampleRandom& aRandom, tkSampleAdjust aAdjust, Currency aBase, bool aOnSubtotal)
{
    // The percentage is drawn before the adj_None check, so each call moves the random stream the
    // same way whether or not a line is added, and the same seed gives the same registry. Subtotal
    // adjustments draw with a smaller bound than line ones, and either way the percentage is a
    // multiple of 5.
    const Currency percentage(5 * int(1 + aRandom.Below(aOnSubtotal ? 2 : 6)));
    // The amount is rounded to cents: 10 percent of 12.34 is 1.234, kept as 1.23.
    const Currency amount = RoundCurr2(Currency::MulDiv(aBase, percentage, Currency(100)));
    if (aAdjust == adj_None || amount < Cents(1))
        return;
    const QString discount = aOnSubtotal ? QStringLiteral("Desconto total") : QStringLiteral("Desconto");
    const QString markup = aOnSubtotal ? QStringLiteral("Taxa de serviço") : QStringLiteral("Acréscimo");
    // Each of the four cases (a discount or a markup, on a line or on the subtotal) carries its
    // own reason code.
    const QString discountReason = aOnSubtotal ? QStringLiteral("03") : QStringLiteral("01");
    const QString markupReason = aOnSubtotal ? QStringLiteral("11") : QStringLiteral("10");
    kReceipt& r = aReceipt;
    // Each case returns the void result of AddAdjustLine, using the line class for its kind and
    // place.
    switch (aAdjust) {
    case adj_DiscountAmount:
        return aOnSubtotal ? AddAdjustLine<kReceiptLineDiscountAmountOnSubTotal>(r, discount, percentage, amount,
                                                                                 discountReason)
                           : AddAdjustLine<kReceiptLineDiscountAmount>(r, discount, percentage, amount, discountReason);
    case adj_DiscountPercentage:
        return aOnSubtotal
                   ? AddAdjustLine<kReceiptLineDiscountPercentageOnSubTotal>(r, discount, percentage, amount,
                                                                             discountReason)
                   : AddAdjustLine<kReceiptLineDiscountPercentage>(r, discount, percentage, amount, discountReason);
    case adj_MarkupAmount:
        return aOnSubtotal
                   ? AddAdjustLine<kReceiptLineMarkupAmountOnSubTotal>(r, markup, percentage, amount, markupReason)
                   : AddAdjustLine<kReceiptLineMarkupAmount>(r, markup, percentage, amount, markupReason);
    case adj_MarkupPercentage:
        return aOnSubtotal
                   ? AddAdjustLine<kReceiptLineMarkupPercentageOnSubTotal>(r, markup, percentage, amount, markupReason)
                   : AddAdjustLine<kReceiptLineMarkupPercentage>(r, markup, percentage, amount, markupReason);
    case adj_None: return;
    }
}

void AddText(kReceipt& aReceipt, tkSampleRandom& aRandom)
{
    // A fixed set of free texts. One is drawn on each call, so text lines also consume the random
    // stream.
    static const QStringList texts = {QStringLiteral("Promoção válida até ao fim do mês"),
                                      QStringLiteral("Cartão cliente n.º 4432"),
                                      QStringLiteral("Artigo com garantia de 2 anos")};
    auto line = std::make_unique<kReceiptLineText>(&aReceipt);
    line->SetDescription(texts[aRandom.Below(texts.size())]);
    aReceipt.Lines().Add(std::move(line));
}

// Goods brought back, at their price, or a gift card of the shop sold, or redeemed with a voucher.
void AddExtra(kReceipt& aReceipt, const tkSamplePlan& aPlan)
{
    const QString card = QStringLiteral("Cart\u00E3o oferta");
    const QString exempt = kSampleCatalogue::Tax(tx_Exempt).Code;
    switch (aPlan.Extra) {
    case ex_None: return;
    // The return line has quantity 1 at the article's catalogue price. It comes after the planned
    // items, so Remember never pairs it with an item.
    case ex_Return: {
        const tkSampleArticle& article = kSampleCatalogue::Article(aPlan.ReturnArticle);
        aReceipt.Lines().Add(
            ProductLine(aReceipt, aPlan.ReturnArticle, article.Description, Currency(1), article.Price, false, true));
        return;
    }
    // Gift-card lines use the exempt tax code and fixed amounts: 25.00 when a card is sold, or
    // 5.00 redeemed together with a 3.00 voucher.
    case ex_GiftCardSold:
        aReceipt.Lines().Add(kReceiptLineGiftCardSale::Build(&aReceipt, QStringLiteral("GC2500"), card, QString(),
                                                             exempt, Cents(2500), QString()));
        return;
    case ex_GiftCardRedeemed:
        aReceipt.Lines().Add(kReceiptLineGiftCardRedeem::Build(&aReceipt, QStringLiteral("GC0500"), card, QString(),
                                                               exempt, Cents(500), QString(), QString()));
        aReceipt.Lines().Add(
            kReceiptLineVoucherRedeem::Build(&aReceipt, QStringLiteral("VL0300"), QStringLiteral("Vale"), Cents(300)));
        return;
    }
}

void AddSaleLines(kReceipt& aReceipt, tkSampleRandom& aRandom, const tkSamplePlan& aPlan)
{
    for (const tkSampleItem& item : aPlan.Items) {
        const tkSampleArticle& article = kSampleCatalogue::Article(item.Article);
        // The line amount is price times quantity, rounded, even for free items. It is also the
        // base of the line's own adjustment, which is added right after the line.
        const Currency amount = RoundCurr2(article.Price * item.Quantity);
        auto line =
            ProductLine(aReceipt, item.Article, item.Alternate ? article.AlternateDescription : article.Description,
                        item.Quantity, amount, article.Weighted);
        line->SetFreeOfCharge(item.Free);
        aReceipt.Lines().Add(std::move(line));
        AddAdjust(aReceipt, aRandom, item.Adjust, amount, false);
        if (item.TextAfter)
            AddText(aReceipt, aRandom);
    }
    // Extras come after every planned item so that the first product lines stay in item order for
    // Remember.
    AddExtra(aReceipt, aPlan);
    if (aPlan.Subtotal) {
        auto subtotal = std::make_unique<kReceiptLineSubtotal>(&aReceipt);
        // The subtotal shows the running amount of everything above it, adjustments and extras
        // included, and the subtotal adjustment is a percentage of that amount.
        const Currency running = aReceipt.GetCalculatedAmount();
        subtotal->SetAmount(running);
        aReceipt.Lines().Add(std::move(subtotal));
        AddAdjust(aReceipt, aRandom, aPlan.SubtotalAdjust, running, true);
    }
}

// The total of the lines, or now and then a cent off it as a till's rounding leaves it; the last line
// takes up the cent only when it is paid and worth more than a cent, so no net amount turns negative.
void SetTotal(kReceipt& aReceipt, int aCentOff)
{
    // CalcLinesNetAmount runs again after the total moves, so the lines' net amounts follow the
    // final total. With aCentOff of -1, a total of 10.00 becomes 9.99.
    aReceipt.SetTotalAmount(aReceipt.GetCalculatedAmount());
    aReceipt.CalcLinesNetAmount();
    const auto lines = ProductLines(aReceipt);
    if (aCentOff == 0 || lines.empty() || lines.back()->FreeOfCharge() || lines.back()->NetAmount() <= Cents(1))
        return;
    aReceipt.SetTotalAmount(aReceipt.TotalAmount() + Cents(aCentOff));
    aReceipt.CalcLinesNetAmount();
}

// One tax line per tax code of the lines, in the order of first use, over their net amounts.
void AddTaxes(kReceipt& aReceipt)
{
    // A vector rather than a map keeps the tax lines in order of first use.
    std::vector<std::pair<tkSampleTaxId, Currency>> totals;
    for (const kReceiptLineProductSale* line : ProductLines(aReceipt)) {
        const tkSampleTaxId tax = TaxOf(line->TaxCode());
        auto found = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == tax; });
        if (found == totals.end())
            found = totals.insert(totals.end(), {tax, Currency()});
        // The summed amounts include VAT, which the next loop takes out.
        found->second += line->NetAmount();
    }
    for (const auto& [taxId, total] : totals) {
        const tkSampleTax& tax = kSampleCatalogue::Tax(taxId);
        // The base is the total divided by one plus the rate, rounded, and the tax is what
        // remains, so base and tax always add up to the total. For example, 12.30 at a rate of 23
        // gives a base of 10.00 and a tax of 2.30.
        const Currency taxable = RoundCurr2(Currency::MulDiv(total, Currency(100), Currency(100) + tax.Rate));
        aReceipt.Taxes().Add(kReceiptTaxLine::Build(&aReceipt, tt_VAT, tax.Code, tax.Description, tax.Rate, taxable,
                                                    total - taxable, total));
    }
}

void AddPayment(kReceipt& aReceipt, tkReceiptPaymentType aType, Currency aAmount)
{
    static const QHash<tkReceiptPaymentType, QString> descriptions = {
        {rpt_Cash, QStringLiteral("Numerário")},
        {rpt_Cheque, QStringLiteral("Cheque")},
        {rpt_CreditCard, QStringLiteral("Cartão de crédito")},
        {rpt_DebitCard, QStringLiteral("Cartão de débito")},
        {rpt_Credit, QStringLiteral("Crédito em conta")},
        {rpt_CreditOnProducts, QStringLiteral("Crédito em artigos")},
        {rpt_CreditOnServices, QStringLiteral("Crédito em serviços")},
        {Rpt_GiftCard, QStringLiteral("Cartão oferta")},
        {Rpt_Voucher, QStringLiteral("Vale de compras")},
        {Rpt_MealVoucher, QStringLiteral("Vale refeição")},
        {Rpt_NHSCard, QStringLiteral("Cartão SNS")},
        {Rpt_Change, QStringLiteral("Troco")},
    };
    // Nothing is written for a zero or negative amount, so a split whose rest is nothing leaves a
    // single payment line.
    if (aAmount <= Currency())
        return;
    auto payment = std::make_unique<kReceiptPaymentLine>(&aReceipt);
    payment->SetPaymentType(aType);
    // A type missing from the table gets an empty description.
    payment->SetDescription(descriptions.value(aType));
    payment->SetAmount(aAmount);
    payment->SetCurrency(QStringLiteral("EUR"));
    payment->SetQuantity(Currency(1));
    payment->SetUnitPrice(aAmount);
    aReceipt.PaymentLines().Add(std::move(payment));
}

// A first part paid one way and the rest another.
void AddSplitPayment(kReceipt& aReceipt, tkReceiptPaymentType aFirst, Currency aPart, tkReceiptPaymentType aRest)
{
    // The first part is capped at the total. A 3.00 receipt with a 25.00 gift card is paid 3.00 by
    // card and nothing by debit card, and AddPayment skips that empty rest.
    const Currency part = std::min(aPart, aReceipt.TotalAmount());
    AddPayment(aReceipt, aFirst, part);
    AddPayment(aReceipt, aRest, aReceipt.TotalAmount() - part);
}

void AddPayments(kReceipt& aReceipt, tkSamplePayment aPayment)
{
    const Currency total = aReceipt.TotalAmount();
    // The split payments take this rounded half first and then the total minus it, so the two
    // parts always sum to the total.
    const Currency half = RoundCurr2(Currency::MulDiv(total, Currency(1), Currency(2)));
    switch (aPayment) {
    case pay_Cash: AddPayment(aReceipt, rpt_Cash, total); break;
    case pay_CashWithChange: {
        // Cash handed over is the smallest of the 5, 10, 20 and 50 notes above the total, or, past
        // 50, the next ten above the whole euros. For example, 7.40 tenders 10.00 with 2.60
        // change, and 63.20 tenders 70.00 with 6.80 change. A total of exactly 5.00 tenders 10.00,
        // since the note must exceed the total.
        Currency tendered((total.Trunc() / 10 + 1) * 10);
        for (int note : {5, 10, 20, 50})
            if (Currency(note) > total) {
                tendered = Currency(note);
                break;
            }
        AddPayment(aReceipt, rpt_Cash, tendered);
        AddPayment(aReceipt, Rpt_Change, tendered - total);
        break;
    }
    case pay_Cheque: AddPayment(aReceipt, rpt_Cheque, total); break;
    case pay_CreditCard: AddPayment(aReceipt, rpt_CreditCard, total); break;
    case pay_DebitCard: AddPayment(aReceipt, rpt_DebitCard, total); break;
    case pay_AccountCredit: AddSplitPayment(aReceipt, rpt_Credit, half, rpt_Cash); break;
    case pay_CreditOnProducts: AddSplitPayment(aReceipt, rpt_CreditOnProducts, half, rpt_Cash); break;
    case pay_CreditOnServices: AddSplitPayment(aReceipt, rpt_CreditOnServices, half, rpt_Cash); break;
    case pay_GiftCard: AddSplitPayment(aReceipt, Rpt_GiftCard, Currency(25), rpt_DebitCard); break;
    case pay_Voucher: AddSplitPayment(aReceipt, Rpt_Voucher, Currency(5), rpt_Cash); break;
    case pay_MealVoucher: AddSplitPayment(aReceipt, Rpt_MealVoucher, Cents(760), rpt_Cash); break;
    // Forty percent of the total, rounded, goes on the health card and the rest is paid in cash.
    case pay_NHSCard:
        AddSplitPayment(aReceipt, Rpt_NHSCard, RoundCurr2(Currency::MulDiv(total, Currency(40), Currency(100))),
                        rpt_Cash);
        break;
    }
}

// The receipt's header as the till writes it: store, till, numbers, times and company.
void FillHeader(kReceipt& aReceipt, const tkSampleBranch& aBranch, const QString& aTillCode,
                const QString& aOperatorCode, const tkRegistryReceipt& aDocument, QChar aSource)
{
    const tkSampleCompany& company = kSampleCatalogue::Companies()[size_t(aBranch.Company)];
    const TDateTime when = aDocument.ReceiptDateTime;
    aReceipt.SetSupportSpecialChars(true);
    aReceipt.SetLayout(QStringLiteral("DocumentLayout"));   // what a reader takes an empty layout for
    aReceipt.SetBusinessDate(when.DatePart());
    // The credit-note type makes a refund receipt; every other type is a sale.
    const bool refund = aDocument.DocumentType == kCreditNoteType;
    aReceipt.SetReceiptType(refund ? rt_Refund : rt_Sale);
    aReceipt.SetReceiptTypeDescription(refund ? QStringLiteral("Nota de crédito") : QStringLiteral("Fatura-recibo"));
    // Source P leaves the subtype unset; any other source, such as M or D, is written as the
    // subtype.
    if (aSource != u'P')
        aReceipt.SetReceiptSubtype(aSource);
    aReceipt.SetStoreCode(aBranch.Code);
    aReceipt.SetStoreAddress(aBranch.Address.AddressDetail);
    aReceipt.SetStoreZipCode(aBranch.Address.PostalCode);
    aReceipt.SetStoreCity(aBranch.Address.City);
    aReceipt.SetTillCode(aTillCode);
    aReceipt.SetReceiptNumber(QString::number(aDocument.Number));
    aReceipt.SetReceiptDateTime(when);
    // The Z report number is the day of the year, from 1 to 366.
    aReceipt.SetReceiptZReportNumber(QString::number(when.Date().dayOfYear()));
    // For example, store 001 at till 02 gives the device serial FPT00102.
    aReceipt.SetDeviceSerialNumber(QStringLiteral("FPT") + aBranch.Code + aTillCode);
    // The invoice number is the document's full number, the type, series name and /number, which
    // Sign also feeds into the signature.
    aReceipt.SetInvoiceNumber(aDocument.ReceiptNumber);
    aReceipt.SetInvoiceDateTime(when);
    aReceipt.SetCountryCode(QStringLiteral("PT"));
    aReceipt.SetFiscalAreaCode(QStringLiteral("PT"));
    aReceipt.SetCompanyCode(company.Code);
    aReceipt.SetCompanyTaxCode(company.VATId);
    aReceipt.SetOperatorCode(aOperatorCode);
    aReceipt.SetCurrencyCode(QStringLiteral("EUR"));
    aReceipt.SetPrintReceipt(true);
    aReceipt.Headers() = QStringList{company.Name, QStringLiteral("Contribuinte n.º ") + company.VATId};
}

void SetCustomer(kReceipt& aReceipt, int aCustomer)
{
    // aCustomer indexes the catalogue's customer list; it comes from the plan or from the original
    // sale.
    const tkSampleCustomer& c = kSampleCatalogue::Customers()[size_t(aCustomer)];
    aReceipt.SetCustomerCode(c.Code);
    aReceipt.SetCustomerBusinessName(c.Name);
    aReceipt.SetCustomerAddress(c.Address);
    aReceipt.SetCustomerZipCode(c.ZipCode);
    aReceipt.SetCustomerCity(c.City);
    aReceipt.SetCustomerCountry(c.Country);
    aReceipt.SetCustomerTaxCode(c.TaxCode);
}

}

QByteArray SampleKeyPem(const char* aName)
{
    // The PEM files are read from the program's Qt resources under :/sampleregistry/, not from
    // disk; a missing one raises.
    QFile file(QStringLiteral(":/sampleregistry/") + QLatin1String(aName));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The demo key %1 is missing from the program").arg(QLatin1String(aName)));
    return file.readAll();
}

// Loads the demo private key once and makes every series up front, one per branch, document type
// and year, in that nesting order; SeriesOf's index arithmetic depends on this order. The random
// draws happen in a fixed order, so the same seed yields the same ids and validation codes.
kSampleDocuments::kSampleDocuments(tkSampleRandom& aRandom, int aFirstYear, int aLastYear)
    : fRandom(aRandom), fKey(TRsaSha1Key::FromPrivatePem(SampleKeyPem("demo-private-key.pem"))), fFirstYear(aFirstYear)
{
    QSet<QString> validationCodes;
    for (const tkSampleBranch& branch : kSampleCatalogue::Branches())
        for (const QString& type : {kInvoiceType, kCreditNoteType})
            for (int year = aFirstYear; year <= aLastYear; ++year) {
                tkSampleSeries series;
                series.Id = fRandom.Guid();
                // The name is the year followed by the branch's suffix, and the code puts the type
                // before it, so the FR and NC series of one branch and year share a name.
                series.Name = QString::number(year) + branch.SeriesSuffix;
                series.Code = type + series.Name;
                // Validation codes are redrawn until unused, so they are unique across all
                // branches, types and years.
                do
                    series.ValidationCode = fRandom.Letters(kSerieValidationAlphabet, 8);
                while (validationCodes.contains(series.ValidationCode));
                validationCodes.insert(series.ValidationCode);
                // A year's series are closed when the year is over.
                series.Closed = year < aLastYear;
                fSeries.push_back(series);
            }
}

tkSampleSeries& kSampleDocuments::SeriesOf(int aBranch, const QString& aDocumentType, int aYear)
{
    // The number of years is recovered from the size. With 3 branches over 2024 and 2025 there are
    // 12 series, so 2 years, and branch 1's NC series of 2025 sits at index (1*2+1)*2+1, which is
    // 7. aYear must fall within the constructor's years, and any type other than FR finds the NC
    // slot.
    const size_t years = fSeries.size() / kSampleCatalogue::Branches().size() / 2;
    const size_t type = aDocumentType == kInvoiceType ? 0 : 1;
    return fSeries[(size_t(aBranch) * 2 + type) * years + size_t(aYear - fFirstYear)];
}

QString kSampleDocuments::ManualNumber(QChar aSource, const QString& aDocumentType, int aYear)
{
    // Books of hand-written documents are numbered MAN2024/15; documents keyed in again keep the
    // number of the document they stand for, such as FR REC2024/7.
    const QString book = aSource == u'M' ? QStringLiteral("MAN") + QString::number(aYear)
                                         : aDocumentType + QStringLiteral(" REC") + QString::number(aYear);
    // Counters are keyed by the book text alone. All branches and series of a year therefore share
    // one hand-written book, and one book per type for documents keyed in again. A new book counts
    // from zero, so its first number is 1.
    return book + u'/' + QString::number(++fManualNumbers[book]);
}

void kSampleDocuments::AddRefund(kReceipt& aReceipt, const tkOriginal& aOriginal)
{
    // Each line of the original is refunded on its own Chance draw. When none is drawn the first
    // line is taken, so a credit note never comes out empty; Remember keeps only sales with at
    // least one line, so that first line always exists.
    std::vector<const tkRefundable*> lines;
    for (const tkRefundable& line : aOriginal.Lines)
        if (fRandom.Chance(600))
            lines.push_back(&line);
    if (lines.empty())
        lines.push_back(&aOriginal.Lines.front());
    // Lines go back as ordinary sale lines, unweighted, at the quantity and net amount they had in
    // the sale.
    for (const tkRefundable* line : lines)
        aReceipt.Lines().Add(
            ProductLine(aReceipt, line->Article, line->Description, line->Quantity, line->Amount, false));
    // The reference points at the sale by its receipt number, device and invoice number, with the
    // sale's time for both dates.
    tkOriginalReceipt& o = aReceipt.OriginalReceipt();
    o.ReceiptDateTime = aOriginal.When;
    o.ReceiptNumber = QString::number(aOriginal.Number);
    o.DeviceSerialNumber = aOriginal.DeviceSerial;
    o.ReferenceType = rrt_OriginalReceipt;
    o.InvoiceNumber = aOriginal.InvoiceNumber;
    o.InvoiceDateTime = aOriginal.When;
}

void kSampleDocuments::Remember(const kReceipt& aReceipt, const tkSamplePlan& aPlan, int aBranch)
{
    tkOriginal sale;
    sale.Number = aReceipt.ReceiptNumber().toInt();
    sale.When = aReceipt.ReceiptDateTime();
    sale.InvoiceNumber = aReceipt.InvoiceNumber();
    sale.DeviceSerial = aReceipt.DeviceSerialNumber();
    sale.Branch = aBranch;
    sale.Customer = aPlan.Customer;
    // The product lines stand in the order of the planned items; goods brought back come after them.
    const auto lines = ProductLines(aReceipt);
    // Pairs product lines with planned items by position. Free lines and lines netting nothing are
    // left out, so they are never refunded.
    for (size_t i = 0; i < std::min(lines.size(), aPlan.Items.size()); ++i)
        if (!lines[i]->FreeOfCharge() && lines[i]->NetAmount() > Currency())
            sale.Lines.push_back(
                {aPlan.Items[i].Article, lines[i]->Description(), lines[i]->Quantity(), lines[i]->NetAmount()});
    // A sale with nothing refundable is not kept, and the list is capped at kRecentSales by
    // dropping the oldest sale.
    if (sale.Lines.empty())
        return;
    fOriginals.push_back(std::move(sale));
    if (fOriginals.size() > kRecentSales)
        fOriginals.pop_front();
}

// Each signature takes in the previous hash of its series and then replaces it, so the documents
// of a series must be signed in the order they are issued. The system entry time, not the receipt
// time, goes into the signed text, which is why Issue sets that time before signing.
void kSampleDocuments::Sign(tkRegistryReceipt& aDocument, const kReceipt& aReceipt, tkSampleSeries& aSeries) const
{
    // The values as the export writes them, so that the file's chain verifies.
    aDocument.Hash = SignDocument(
        fKey, DocumentSignatureText(aReceipt.BusinessDate(), aDocument.SystemEntryDateTime, aReceipt.InvoiceNumber(),
                                    kSAFTPTController::GrossTotalOf(aReceipt), aSeries.LastHash));
    aSeries.LastHash = aDocument.Hash;
}

tkRegistryReceipt kSampleDocuments::Issue(const tkSamplePlan& aPlan, TDateTime aWhen)
{
    // A credit note needs an earlier sale, so when none is remembered the plan is issued as a
    // sale.
    const bool refund = aPlan.Refund && !fOriginals.empty();
    std::optional<tkOriginal> original;
    if (refund) {
        // The picked sale leaves the list, so no sale gets two credit notes.
        auto picked = fOriginals.begin() + fRandom.Below(int64_t(fOriginals.size()));
        original = std::move(*picked);
        fOriginals.erase(picked);
    }
    // A credit note is issued where the sale was.
    const int branchIndex = refund ? original->Branch : aPlan.Branch;
    const tkSampleBranch& branch = kSampleCatalogue::Branches()[size_t(branchIndex)];
    // Tills are numbered from 01: plan till 7 at a branch of 3 tills gives 7 % 3 + 1, which is
    // till 02.
    const QString tillCode = QStringLiteral("%1").arg(aPlan.Till % branch.Tills + 1, 2, 10, QLatin1Char('0'));
    const QString operatorCode = branch.Operators[aPlan.Operator % branch.Operators.size()];
    const QString documentType = refund ? kCreditNoteType : kInvoiceType;
    // The series follows the year of the document's own date, so a credit note in January takes
    // the new year's series even when the sale was in December.
    const int year = aWhen.Date().year();

    tkSampleSeries& series = SeriesOf(branchIndex, documentType, year);
    // The number is incremented before use, so consecutive documents of a series get consecutive
    // numbers.
    const int number = ++series.LastNumber;
    tkRegistryReceipt doc;
    doc.ReceiptDateTime = aWhen;
    doc.ReceiptNumber = documentType + u' ' + series.Name + u'/' + QString::number(number);
    doc.Serie = series.Code;
    doc.Number = number;
    doc.DocumentType = documentType;
    doc.SourceBilling = aPlan.Source;
    doc.FiscalId = series.ValidationCode + u'-' + QString::number(number);

    kReceipt receipt;
    FillHeader(receipt, branch, tillCode, operatorCode, doc, aPlan.Source);
    SetCustomer(receipt, refund ? original->Customer : aPlan.Customer);
    // A credit note ignores the plan's items and cent off. It is refunded by debit or credit card
    // when the plan says so, and otherwise in cash.
    if (refund) {
        AddRefund(receipt, *original);
        SetTotal(receipt, 0);
        AddTaxes(receipt);
        AddPayments(receipt,
                    aPlan.Payment == pay_DebitCard || aPlan.Payment == pay_CreditCard ? aPlan.Payment : pay_Cash);
    } else {
        AddSaleLines(receipt, fRandom, aPlan);
        SetTotal(receipt, aPlan.CentOff);
        AddTaxes(receipt);
        AddPayments(receipt, aPlan.Payment);
    }
    // The receipt is serialised before signing; Sign reads the receipt object rather than the
    // serialised text.
    doc.Receipt = receipt.Serialize();

    if (aPlan.Source != u'P') {
        doc.ManualDocumentNumber = ManualNumber(aPlan.Source, documentType, year);
        // Documents written by hand reach the system a day or a few later, and take their number as they
        // are keyed in: never before the one keyed in ahead of them.
        doc.SystemEntryDateTime = Later(aWhen, 86400 * (1 + fRandom.Below(3)) + fRandom.Below(3600));
        // Hand entries of a series never go back in time. If the drawn time is not after the last
        // one, it becomes a minute after it: a last entry at 10:00:00 and a drawn 09:40:00 give
        // 10:01:00.
        if (doc.SystemEntryDateTime <= series.LastHandEntry)
            doc.SystemEntryDateTime = Later(series.LastHandEntry, 60);
        series.LastHandEntry = doc.SystemEntryDateTime;
    } else {
        doc.SystemEntryDateTime = aWhen;
    }
    // Only sales are cancelled; a credit note whose plan asks for cancellation is issued as
    // normal. The cancellation comes some minutes after entry and is made by the branch's
    // supervisor.
    if (aPlan.Cancelled && !refund) {
        doc.Status = QStringLiteral("A");
        doc.LastStatusDateTime = Later(doc.SystemEntryDateTime, 60 * (2 + fRandom.Below(30)));
        doc.LastReceiptStatusOperator = branch.Supervisor;
    } else {
        doc.Status = QStringLiteral("N");
        doc.LastStatusDateTime = doc.SystemEntryDateTime;
        // On a normal document, the status operator is recorded only when this draw succeeds.
        if (fRandom.Chance(500))
            doc.LastReceiptStatusOperator = operatorCode;
    }

    Sign(doc, receipt, series);
    series.LastDate = aWhen;
    series.LastBranchCode = branch.Code;
    series.LastTillCode = tillCode;
    // Only normal sales become originals for later credit notes, so cancelled sales and credit
    // notes are never refunded.
    if (!refund && doc.Status == u"N")
        Remember(receipt, aPlan, branchIndex);
    return doc;
}
