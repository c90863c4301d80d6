// Stored receipts turned into SAF-T invoices, customers, products and tax entries.
#include "Exception.h"
#include "ExportFixture.h"
#include "TestSupport.h"
#include "uTK_Base.h"
#include "uTkReceipt.h"

#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
// Turns decimal text into Currency by reading it as Latin-1, so amounts can be written as they
// would appear in a receipt.
Currency Money(const char* aText)
{
    return Currency::Parse(QString::fromLatin1(aText));
}

}

TEST_F(ExportTest, SaleWithCashPaymentAndItsDiscountedVariant)
{
    // At 23 %, a 12.30 total is 10 net and 2.30 tax, and the expected unit price of 5 makes the
    // line two units.
    tReceiptDoc sale = SimpleSale("12.30", "2");
    sale.Payments = PaymentLine("cash", "20.00");
    Store(sale);
    tReceiptDoc discounted = SimpleSale("15.00", "2");
    discounted.InvoiceNumber = "FR 2024A/2";
    discounted.Total = "12.30";
    // The second document is 15.00 gross, less a 2.70 discount, and it stores the same 12.30 total
    // as the first.
    discounted.Lines += "<discountamount><Amount>2.7</Amount><Description>Promo</Description></discountamount>";
    Store(discounted);

    const kInvoiceList& invoices = Export();
    ASSERT_EQ(invoices.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const kInvoice& invoice = *invoices.Items(i);
        const kInvoiceLine& line = *invoice.Lines().Items(0);
        // Both documents end up with the same net base. The first is 12.30 / 1.23 = 10. The second
        // is 15.00 / 1.23 = 12.1951, less its 2.1951 settlement, which is also 10.
        EXPECT_EQ(line.TaxBase(), Money("10"));
        EXPECT_EQ(line.UnitPrice(), Money("5"));
        EXPECT_EQ(line.CreditAmount(), Money("10"));
        // A sale's line is a credit, so its debit stays at the zero Currency.
        EXPECT_EQ(line.DebitAmount(), Currency());
        EXPECT_EQ(line.SettlementAmount(), i == 0 ? Currency() : Money("2.1951"));   // 2.70 x 100 / 123
        EXPECT_EQ(invoice.TaxPayable(), Money("2.3"));
        EXPECT_EQ(invoice.NetTotal(), Money("10"));
        EXPECT_EQ(invoice.GrossTotal(), Money("12.3"));
    }
    const kInvoice& first = *invoices.Items(0);
    ASSERT_EQ(first.Payments().Count(), 1);   // 20.00 tendered, 12.30 paid
    EXPECT_EQ(first.Payments().Items(0)->PaymentAmount(), Money("12.3"));
    // A cash payment is exported with mechanism NU.
    EXPECT_EQ(first.Payments().Items(0)->PaymentMechanismToString(), "NU");
}

TEST_F(ExportTest, CreditNotesDebitTheirLines)
{
    // One refund with a positive total and one with a negative total, stored with status N and
    // document type NC.
    for (const char* amount : {"12.30", "-12.30"}) {
        tReceiptDoc refund = SimpleSale(amount);
        refund.Type = "Refund";
        refund.InvoiceNumber = QStringLiteral("NC 2024A/%1").arg(fNextNumber);
        Store(refund, TDateTime::EncodeDateTime(2024, 3, 15, 10, 0, 0, 0), "N", "NC");
    }
    const kInvoiceList& invoices = Export();
    ASSERT_EQ(invoices.Count(), 2);
    const kInvoiceLine& positive = *invoices.Items(0)->Lines().Items(0);
    // A credit note reverses the sale's sign: a positive refund debits its line, and a negative
    // one credits it.
    EXPECT_EQ(positive.DebitAmount(), Money("10"));
    EXPECT_EQ(positive.CreditAmount(), Currency());
    // A refund's line gets no settlement amount.
    EXPECT_EQ(positive.SettlementAmount(), Currency());
    const kInvoiceLine& negative = *invoices.Items(1)->Lines().Items(0);
    EXPECT_EQ(negative.CreditAmount(), Money("10"));
    EXPECT_EQ(negative.DebitAmount(), Currency());
}

TEST_F(ExportTest, ExemptLinesCarryTheirReasonAndRatesGetTheirCodes)
{
    tReceiptDoc doc;
    doc.Total = "5";
    struct Rate
    {
        const char* code;
        const char* rate;
        const char* ptCode;
    };
    // Each row holds a tax code, a rate and the rate code expected for it. Both 23 % and 5 % are
    // expected to give NOR, and the zero rate gives ISE.
    const Rate rates[] = {
        {"2300", "23", "NOR"}, {"1300", "13", "INT"}, {"0600", "6", "RED"}, {"M07", "0", "ISE"}, {"0500", "5", "NOR"}};
    for (const Rate& r : rates) {
        // Each line has quantity 1 and price 1, and its tax code is the row's code, so the five
        // lines sum to the stored total of 5.
        doc.Lines += SaleLine(r.code, QStringLiteral("Artigo %1").arg(r.code), "1", "1", r.code);
        // Only the zero-rate tax line carries an exemption text, and that text becomes the exempt
        // line's reason.
        doc.Taxes += TaxLine(r.code, r.rate == QString("0") ? "Isento artigo 9.º do CIVA" : "IVA", r.rate);
    }
    doc.Payments = PaymentLine("cash", "5");
    Store(doc);
    const kInvoiceList& invoices = Export();
    for (const Rate& r : rates) {
        // The tax table is filled during the export from the codes the stored documents use, so
        // every code must be found there afterwards.
        const kTaxTableEntry* entry = fController->TaxTable().GetByCode(r.code);
        ASSERT_NE(entry, nullptr) << r.code;
        EXPECT_EQ(entry->TaxPTCodeTostring(), r.ptCode) << r.code;
    }
    // The fourth line is the M07 one, because lines follow the order of the rates.
    const kInvoiceLine& exempt = *invoices.Items(0)->Lines().Items(3);
    EXPECT_EQ(exempt.TaxExemptionReason(), QString::fromUtf8("Isento artigo 9.º do CIVA"));
    EXPECT_EQ(exempt.TaxExemptionCode(), "M07");
    EXPECT_EQ(exempt.TaxBase(), Money("1"));
    const kInvoiceLine& taxed = *invoices.Items(0)->Lines().Items(0);
    // A taxed line carries neither an exemption reason nor an exemption code.
    EXPECT_TRUE(taxed.TaxExemptionReason().isEmpty() && taxed.TaxExemptionCode().isEmpty());
    EXPECT_EQ(taxed.TaxCountryRegion(), "PT");
}

TEST_F(ExportTest, CustomerKeys)
{
    struct Case
    {
        const char* taxCode;
        const char* name;
        const char* invoiceNo;
        const char* customerId;
    };
    // A prefix such as PT is removed from the tax number. The final consumer keeps 999999990 even
    // with blanks around its name. A named customer with the consumer's number, or with only a
    // prefix, is keyed by the document number without blank or slash, so FR A/17 gives FRA17.
    const Case cases[] = {
        {"PT123456789", "Ana Lda", "FR A/1", "123456789"},
        {"999999990", "CONSUMIDOR FINAL", "FR A/2", "999999990"},
        {"999999990", " CONSUMIDOR FINAL\t", "FR A/3", "999999990"},
        {"999999990", "Rui Costa", "FR A/17", "FRA17"},
        {"PT", "Rui Costa", "FR A/18", "FRA18"},
    };
    for (const Case& c : cases) {
        tReceiptDoc doc = SimpleSale("1");
        doc.CustomerTaxCode = c.taxCode;
        doc.CustomerName = c.name;
        doc.InvoiceNumber = c.invoiceNo;
        Store(doc);
    }
    const kInvoiceList& invoices = Export();
    // Invoices come back in the order stored, so the index of each invoice matches its case.
    for (int i = 0; i < invoices.Count(); ++i)
        EXPECT_EQ(invoices.Items(i)->CustomerId(), cases[i].customerId) << cases[i].invoiceNo;
    // The generic consumer, one customer with a tax number and one per document without one.
    const kCustomerList& customers = fController->Customers();
    // Four customers: 123456789; 999999990, shared by the second and third documents; FRA17; and
    // FRA18.
    EXPECT_EQ(customers.Count(), 4);
    // The generic consumer's name is written as Consumidor Final, not in the capitals it was
    // stored with.
    EXPECT_EQ(customers.GetByCode("999999990")->CompanyName(), "Consumidor Final");
    // A customer keyed by its document still carries the consumer's tax number as its tax id.
    EXPECT_EQ(customers.GetByCode("FRA17")->CustomerTaxId(), "999999990");
    EXPECT_EQ(customers.GetByCode("FRA17")->CompanyName(), "Rui Costa");
    EXPECT_EQ(customers.GetByCode("123456789")->BillingAddress().PostalCode, "1000-001");
}

TEST(CustomerKeyTest, TheTaxNumberWithoutPrefixOrADocumentOfItsOwn)
{
    struct Case
    {
        const char* taxCode;
        const char* name;
        const char* customerId;
        const char* taxId;
    };
    const Case cases[] = {
        {"", "Ana Lda", "FR2024A17", "999999990"},                          // no tax number: the consumer's
        {"", "", "999999990", "999999990"},                                 // ... and no name: the consumer
        {"999999990", " ", "999999990", "999999990"},                       // a blank name is no name
        {"123456789", "Ana Lda", "123456789", "123456789"},                 // a plain tax number
        {"PT123456789", "Ana Lda", "123456789", "123456789"},               // its country prefix goes
        {"ES12345678Z", "Ana Lda", "12345678Z", "12345678Z"},               // any two letters are a prefix
        {"9A1234567", "Ana Lda", "9A1234567", "9A1234567"},                 // a digit first is no prefix
        {"P12345678", "Ana Lda", "P12345678", "P12345678"},                 // nor is a lone letter
        {"999999990", "CONSUMIDOR FINAL", "999999990", "999999990"},        // the final consumer
        {"PT999999990", " CONSUMIDOR FINAL\t", "999999990", "999999990"},   // named with blanks around
        {"PT", "CONSUMIDOR FINAL", "999999990", "999999990"},               // a bare prefix of the consumer
        {"999999990", "Rui Costa", "FR2024A17", "999999990"},               // named with the consumer's number
        {"PT", "Rui Costa", "FR2024A17", "999999990"},                      // named with no number
    };
    for (const Case& c : cases) {
        kReceipt receipt;
        receipt.SetCustomerTaxCode(QString::fromUtf8(c.taxCode));
        receipt.SetCustomerBusinessName(QString::fromUtf8(c.name));
        // Every case uses the same document, so a customer keyed by document always gets
        // FR2024A17, with the space and the slash removed.
        receipt.SetInvoiceNumber(QStringLiteral("FR 2024A/17"));
        // CustomerKey is static and reads only the receipt, so these cases need neither a database
        // nor an export.
        const tkCustomerKey key = kSAFTPTController::CustomerKey(receipt);
        EXPECT_EQ(key.CustomerId, c.customerId) << c.taxCode << " " << c.name;
        EXPECT_EQ(key.TaxId, c.taxId) << c.taxCode << " " << c.name;
    }
}

TEST_F(ExportTest, UnmanagedStatusesAndTypesEndTheExport)
{
    // The third argument of Store is the stored status, and status C stops the export with an
    // error that names it.
    Store(SimpleSale("1"), TDateTime::EncodeDateTime(2024, 3, 15, 10, 0, 0, 0), "C");
    EXPECT_EQ(ErrorOf([&] { Export(); }), "Status [C] not yet managed");
    // After each error, the rows are changed so that the earlier check passes and the next one
    // fails: status A is accepted, but type FT is not.
    fRegistry.Execute("update Receipts set Status = 'A', DocumentType = 'FT'");
    EXPECT_EQ(ErrorOf([&] { Export(); }), "InvoiceType [FT] not yet managed");
    // An XML that ends after an opening Lines tag is not well-formed. Only the beginning of the
    // message is checked.
    fRegistry.Execute("update Receipts set DocumentType = 'FR', Receipt = '<Receipt><Lines>'");
    EXPECT_TRUE(ErrorOf([&] { Export(); }).startsWith("Receipt XML not valid"));
}

TEST_F(ExportTest, ThePeriodTakesItsFirstAndLastMillisecond)
{
    auto at = [](int aDay, int aHour, int aMinute, int aSecond, int aMSec) {
        return TDateTime::EncodeDateTime(2024, 3, aDay, aHour, aMinute, aSecond, aMSec);
    };
    // Each bound is tested one millisecond away on either side. The 9th at 23:59:59.999 and the
    // 21st at 00:00 fall outside; the 10th at 00:00 and the 20th at 23:59:59.999 fall inside.
    const TDateTime times[] = {at(9, 23, 59, 59, 999), at(10, 0, 0, 0, 0), at(20, 23, 59, 59, 999), at(21, 0, 0, 0, 0)};
    for (TDateTime t : times) {
        tReceiptDoc doc = SimpleSale("1");
        doc.InvoiceNumber = QStringLiteral("FR A/%1").arg(fNextNumber);
        Store(doc, t);
    }
    // Both bounds are given as bare dates, yet the 20th counts up to its last millisecond, so the
    // end date covers its whole day.
    const kInvoiceList& invoices = Export(TDateTime::EncodeDate(2024, 3, 10), TDateTime::EncodeDate(2024, 3, 20));
    QStringList numbers;
    for (const auto& invoice : invoices)
        numbers << invoice->InvoiceNo();
    // The list is sorted so that only which documents were exported is checked, not their order;
    // the second and third stored documents are the ones inside.
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{"FR A/2", "FR A/3"}));
}

// The checksum takes several characters a step where it can: every length and every place of a character
// past ASCII (which counts as "?") must give what the plain bit-by-bit CRC-32 gives.
TEST(TextCrc32Hex, MatchesTheBitwiseChecksumWhateverTheLengthAndCharacters)
{
    // The reference checksum: the standard reflected CRC-32, one bit at a time. Any character at
    // or above 128 is taken as ?, and the result is written as eight upper-case hex digits.
    const auto bitwise = [](const QString& aText) {
        uint32_t crc = 0xFFFFFFFFu;
        for (const QChar c : aText) {
            // After this mapping every character is below 128, so only the low eight bits of crc
            // are mixed in.
            crc ^= c.unicode() < 128 ? c.unicode() : u'?';
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        // rightJustified adds leading zeros, so a checksum of 0x1234 is written as 00001234.
        return QString::number(crc ^ 0xFFFFFFFFu, 16).toUpper().rightJustified(8, u'0');
    };
    // These characters sit at the edge of ASCII, past it, at byte edges, and at high values,
    // including a lone surrogate and 0xFFFF. Each one must count as ?.
    const char16_t odd[] = {0x7F, 0x80, 0xE7, 0xFF, 0x100, 0x7F80, 0x8000, 0xD83D, 0xFFFF};
    // Lengths 1 to 33 take the text through every remainder, whatever number of characters the
    // faster checksum handles in one step.
    for (int length = 1; length <= 33; ++length) {
        QString text;
        for (int k = 0; k < length; ++k)
            text += QChar(u'A' + k % 26);
        EXPECT_EQ(kSAFTPTController::TextCrc32Hex(text), bitwise(text)) << length;
        for (size_t k = 0; k < std::size(odd); ++k) {
            QString mixed = text;
            // The odd character goes at position 5k modulo the length: for length 7 and k = 3,
            // that is position 15 % 7 = 1.
            mixed[qsizetype(k * 5) % length] = QChar(odd[k]);
            EXPECT_EQ(kSAFTPTController::TextCrc32Hex(mixed), bitwise(mixed)) << length << " " << k;
        }
    }
}

TEST_F(ExportTest, ProductKeysComeFromTheCodeAndTheDescriptionsChecksum)
{
    // This is the well-known CRC-32 check value for 123456789. An empty text gives eight zeros,
    // and é gives the same result as ?.
    EXPECT_EQ(kSAFTPTController::TextCrc32Hex("123456789"), "CBF43926");
    EXPECT_EQ(kSAFTPTController::TextCrc32Hex(""), "00000000");
    EXPECT_EQ(kSAFTPTController::TextCrc32Hex(QString::fromUtf8("é")), kSAFTPTController::TextCrc32Hex("?"));

    tReceiptDoc doc;
    doc.Total = "3";
    // Two lines share code A1 but have different descriptions, so they become two products. The
    // service line has no code at all.
    doc.Lines = SaleLine("A1", "Caneta azul", "1", "1", "2300") + SaleLine("A1", "Caneta", "1", "1", "2300")
                + SaleLine("", "Serviço", "1", "1", "2300", "service");
    doc.Taxes = TaxLine("2300", "IVA", "23");
    doc.Payments = PaymentLine("cash", "3");
    Store(doc);
    Export();
    const kProductList& products = fController->Products();
    ASSERT_EQ(products.Count(), 3);
    // A product with a code is keyed by that code, an underscore and the checksum of its
    // description, while ProductNumberCode stays the bare code.
    const QString blue = "A1_" + kSAFTPTController::TextCrc32Hex("Caneta azul");
    ASSERT_NE(products.GetByCode(blue), nullptr);
    EXPECT_EQ(products.GetByCode(blue)->ProductNumberCode(), "A1");
    EXPECT_NE(products.GetByCode("A1_" + kSAFTPTController::TextCrc32Hex("Caneta")), nullptr);
    // A product with no code is keyed by the checksum alone, which also serves as its
    // ProductNumberCode. The service attribute makes its type S.
    const QString service = kSAFTPTController::TextCrc32Hex(QString::fromUtf8("Serviço"));
    ASSERT_NE(products.GetByCode(service), nullptr);
    EXPECT_EQ(products.GetByCode(service)->ProductNumberCode(), service);
    EXPECT_EQ(products.GetByCode(service)->ProductTypeToString(), "S");
}

TEST_F(ExportTest, HandWrittenAndRecoveredDocumentsNameTheirManualNumber)
{
    TRegistryFixture::tStored stored;
    stored.Xml = SimpleSale("1").Xml();
    stored.ReceiptNumber = "FR 2024A/1";
    // A stored source billing of D, together with a manual number, is exported as M. The hash
    // control then joins 1-, the FR type, D and the manual number 123.
    stored.SourceBilling = "D";
    stored.ManualDocumentNumber = "123";
    stored.DateTime = TDateTime::EncodeDate(2024, 3, 15);
    fRegistry.AddReceipt(stored);
    const kInvoice& invoice = *Export().Items(0);
    EXPECT_EQ(invoice.SourceBillingToString(), "M");
    EXPECT_EQ(invoice.HashControl(), "1-FRD 123");
    // The status source is Generic, while the document's own source is the operator OP1.
    EXPECT_EQ(invoice.StatusSourceId(), "Generic");
    EXPECT_EQ(invoice.SourceId(), "OP1");
}

TEST_F(ExportTest, ACreditNoteRefersToItsStoredOriginal)
{
    tReceiptDoc original = SimpleSale("1");
    original.InvoiceNumber = "FR 2024A/7";
    // The original is stored with 250 milliseconds, and the reference gives the same time with
    // .250, so the two times are equal to the millisecond.
    Store(original, TDateTime::EncodeDateTime(2024, 3, 1, 9, 30, 0, 250));
    tReceiptDoc refund = SimpleSale("1");
    refund.Type = "Refund";
    refund.InvoiceNumber = "NC 2024A/1";
    refund.Extra = "<References><OriginalReceipt><ReceiptDateTime>2024-03-01T09:30:00.250</ReceiptDateTime>"
                   "<ReceiptNumber>1</ReceiptNumber></OriginalReceipt></References>";
    Store(refund, TDateTime::EncodeDate(2024, 3, 15), "N", "NC");
    const kInvoiceList& invoices = Export();
    ASSERT_EQ(invoices.Count(), 2);
    const kInvoiceLine& line = *invoices.Items(1)->Lines().Items(0);
    // The line refers to the original's invoice number, not to the receipt number 1 written in the
    // reference.
    EXPECT_EQ(line.ReferenceInvoiceNumber(), "FR 2024A/7");

    // A reference that is not a plain number never reaches the database.
    fRegistry.Execute("update Receipts set Receipt = replace(Receipt, '<ReceiptNumber>1<', "
                      "'<ReceiptNumber>1 or 1=1<')");
    // The export stops with a message that names the credit note and repeats the reference exactly
    // as it is stored.
    EXPECT_EQ(ErrorOf([&] { Export(); }),
              "Document NC 2024A/1 refers to the receipt number \"1 or 1=1\", which is not a plain number");
    QString number;
    TDateTime date;
    // An eleven-digit receipt number raises an Exception instead of returning false.
    EXPECT_THROW(fController->GetInvoice("", "99999999999", TDateTime(), number, date), Exception);
    // A plain number that matches no stored receipt makes GetInvoice return false.
    EXPECT_FALSE(fController->GetInvoice("", "42", TDateTime(), number, date));
}

TEST_F(ExportTest, LinesTheFileCannotCarryAreReportedOrMadeSafe)
{
    tReceiptDoc noTax = SimpleSale("1");
    // The only tax line has code 1300, while the sale's line uses 2300. The export stops and names
    // the document, the code and the line, counting lines from 1.
    noTax.Taxes = TaxLine("1300", "IVA 13", "13");
    Store(noTax);
    EXPECT_EQ(ErrorOf([&] { Export(); }), "Document FR 2024A/1: tax code [2300] of line 1 has no tax line");
    // The rows are cleared so that the next export sees only the sale of zero.
    fRegistry.Execute("delete from Receipts");
    Store(SimpleSale("0", "0"));
    const kInvoiceLine& line = *Export().Items(0)->Lines().Items(0);
    // With both SimpleSale values at 0, the unit price comes out as the zero Currency and the
    // export goes through.
    EXPECT_EQ(line.UnitPrice(), Currency());
}

TEST_F(ExportTest, ACompanyIdWithAQuoteIsQuoted)
{
    tkRegistryCompany quoted;
    quoted.Id = "O'Brien";
    quoted.Name = "Quoted";
    fRegistry.Writer().AddCompany(quoted);
    // The quote is part of the id, and the company stored under that exact id is found.
    std::unique_ptr<kCompany> company = fController->GetCompanyById("O'Brien");
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(company->Name(), "Quoted");
    // An id whose quotes would close a string in a query finds nothing, because it is compared as
    // one whole value.
    EXPECT_EQ(fController->GetCompanyById("x' or '1'='1"), nullptr);
}

// The log names every document that loses characters, wherever the character stands in the stored text,
// and no other.
TEST_F(ExportTest, DocumentsLosingCharactersAreNamedInTheLog)
{
    QTemporaryDir logs;
    // The application object sends its log to the temporary folder, and the log is read only once
    // that object is gone.
    auto app = std::make_unique<tTK_Application>();
    app->ChangeLogDirectory(logs.path());

    QStringList expected;
    // storeWith stores a sale whose single line has the given description, plus any extra XML. It
    // records the invoice number only when that document is expected in the log.
    const auto storeWith = [&](const QString& aDescription, const QString& aExtra, bool aLoses) {
        tReceiptDoc doc = SimpleSale("1");
        doc.InvoiceNumber = QStringLiteral("FR 2024A/%1").arg(fNextNumber);
        doc.Lines = SaleLine("P1", aDescription, "1", "1", "2300");
        doc.Extra = aExtra;
        Store(doc);
        if (aLoses)
            expected << doc.InvoiceNumber;
    };
    // Tab and & are characters the file can carry, so this document is not named.
    storeWith(QStringLiteral("Plain & simple \t text"), {}, false);
    // The character walks across more than one stretch of 64 characters of the stored text.
    for (int pad = 0; pad <= 64; ++pad)
        storeWith(QString(pad, u'x') + QChar(pad % 2 ? 0x01 : 0x1F), {}, true);
    // A character given as the reference &#1; in extra stored XML is lost in the same way, so that
    // document is named too.
    storeWith(QStringLiteral("Referred to"), QStringLiteral("<Remark>by reference &#1;</Remark>"), true);
    // A character of the lead byte of U+FFFE and U+FFFF that the file carries, as "?".
    storeWith(QStringLiteral("Private ") + QChar(0xF8FF), {}, false);
    Export();

    app.reset();   // the log is complete once the application is gone
    const QString log = QString::fromUtf8(ReadFileBytes(logs.filePath(GetExeBaseName() + ".log")));
    // Each log entry ends with CR LF, and the captured group is the document's invoice number.
    const QRegularExpression named(QStringLiteral("Document (.*): characters the audit file cannot carry are left "
                                                  "out of its texts\r\n"));
    QStringList logged;
    for (const QRegularExpressionMatch& match : named.globalMatch(log))
        logged << match.captured(1);
    // Comparing the joined lists checks the order as well: the documents must be logged in the
    // order they were stored.
    EXPECT_EQ(logged.join(u' '), expected.join(u' '));
}

// Documents are read and parsed well ahead of their conversion: the one that cannot be exported is still
// the one the log names, wherever it stands and whichever step fails, and the rest come in their order.
TEST_F(ExportTest, TheDocumentThatFailsIsTheOneNamedAmongMany)
{
    constexpr int kDocuments = 300;
    for (int i = 1; i <= kDocuments; ++i) {
        tReceiptDoc doc = SimpleSale("1");
        doc.InvoiceNumber = QStringLiteral("FR 2024A/%1").arg(i);
        // Each document gets its own second after 10:00, with i / 60 minutes and i % 60 seconds.
        // For i = 300 that is 10:05:00, so the times rise with i.
        Store(doc, TDateTime::EncodeDateTime(2024, 3, 15, 10, i / 60, i % 60, 0));
    }
    const kInvoiceList& invoices = Export();
    ASSERT_EQ(invoices.Count(), kDocuments);
    for (int i = 0; i < kDocuments; ++i)
        EXPECT_EQ(invoices.Items(i)->InvoiceNo(), QStringLiteral("FR 2024A/%1").arg(i + 1));

    struct tCase
    {
        const char* fault;   // set on the failing row
        const char* mend;    // setting it right again
        const char* error;   // how the error begins
    };
    // Two ways to fail: an XML left ill-formed by a trailing <, and a status the export does not
    // manage. Each one is undone before the next case runs.
    const tCase faults[] = {
        {"Receipt = Receipt || '<'", "Receipt = substr(Receipt, 1, length(Receipt) - 1)", "Receipt XML not valid"},
        {"Status = 'C'", "Status = 'N'", "Status [C] not yet managed"}};
    for (const tCase& c : faults)
        for (int failing : {1, 129, kDocuments}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(c.fault)).arg(failing).toStdString());
            // Number picks the stored row, and FailedDocument shows that row number is the one in
            // the invoice number.
            const QString where = QStringLiteral(" where Number = %1").arg(failing);
            fRegistry.Execute(QStringLiteral("update Receipts set ") + QLatin1String(c.fault) + where);
            EXPECT_TRUE(ErrorOf([&] { Export(); }).startsWith(QLatin1String(c.error)));
            // Documents are read ahead of their conversion, yet FailedDocument names the failing
            // one and not one read later.
            EXPECT_EQ(fController->FailedDocument(),
                      QStringLiteral("The stored receipt FR 2024A/%1 cannot be exported").arg(failing));
            // Undoing the change leaves the next case with a single faulty row.
            fRegistry.Execute(QStringLiteral("update Receipts set ") + QLatin1String(c.mend) + where);
        }
    // Once every row is back to what it was, all 300 documents export again.
    EXPECT_EQ(Export().Count(), kDocuments);
}
