/*
 * Builds the text of a small windows-1252 SAF-T audit file, holding five documents in two series:
 * FR 2024A /1 to /4 and NC 2024A/1. Each document's Hash is signed with the demo private key and
 * chained to the previous Hash of its series, so the file verifies with the demo public key. The
 * MasterFiles part holds customers C1 and C2, products P1 and P2, and tax table entries NOR at
 * 23.00 and ISE at 0.00. The header totals agree with the documents. Helpers find the demo key
 * files, cut one invoice out of a text and write a text in windows-1252.
 */
#include "SmallAuditFile.h"

#include "Cp1252.h"
#include "TestSupport.h"
#include "uSAFTPT_Signature.h"

#include <QFile>
#include <QHash>
#include <vector>

namespace {
struct tLine
{
    // The quantity is always 1.00, so Amount serves as both the unit price and the line amount. A
    // Rate of "0" turns the line into an ISE line carrying exemption reason and code M07; any
    // other rate gives NOR.
    QString Product, Amount, Rate;   // rate 0 is exempt
    bool Debit = false;
};

struct tDoc
{
    // Number has the form "TT series/n": the first two characters become the InvoiceType, and n
    // becomes the ATCUD suffix. The totals are written exactly as given.
    QString Number, Status, Date, Customer, Net, Tax, Gross;
    std::vector<tLine> Lines;
};

QString LineXml(int aNumber, const QString& aDate, const tLine& aLine)
{
    const bool exempt = aLine.Rate == u"0";
    return QStringLiteral("<Line><LineNumber>%1</LineNumber><ProductCode>%2</ProductCode>"
                          "<ProductDescription>Artigo %2</ProductDescription><Quantity>1.00</Quantity>"
                          "<UnitOfMeasure>UN</UnitOfMeasure><UnitPrice>%3</UnitPrice><TaxPointDate>%4</TaxPointDate>"
                          "<Description>Artigo %2</Description><%5>%3</%5><Tax><TaxType>IVA</TaxType>"
                          "<TaxCountryRegion>PT</TaxCountryRegion><TaxCode>%6</TaxCode>"
                          "<TaxPercentage>%7.00</TaxPercentage></Tax>%8</Line>\r\n")
        .arg(aNumber)
        .arg(aLine.Product, aLine.Amount, aDate, aLine.Debit ? "DebitAmount" : "CreditAmount", exempt ? "ISE" : "NOR",
             aLine.Rate,
             exempt ? "<TaxExemptionReason>Isento artigo 9.º do CIVA</TaxExemptionReason>"
                      "<TaxExemptionCode>M07</TaxExemptionCode>"
                    : "");
}

QString InvoiceXml(const tDoc& aDoc, const QString& aHash)
{
    const QString type = aDoc.Number.left(2);
    const QString number = aDoc.Number.mid(aDoc.Number.indexOf(u'/') + 1);
    QString lines;
    for (size_t i = 0; i < aDoc.Lines.size(); ++i)
        lines += LineXml(int(i) + 1, aDoc.Date, aDoc.Lines[i]);
    // Only FR documents get a Payment, for the whole GrossTotal on the document date.
    const QString payment = type == u"FR" ? QStringLiteral("<Payment><PaymentMechanism>NU</PaymentMechanism>"
                                                           "<PaymentAmount>%1</PaymentAmount><PaymentDate>%2"
                                                           "</PaymentDate></Payment>")
                                                .arg(aDoc.Gross, aDoc.Date)
                                          : QString();
    // The first arg fills markers %1 to %9, and the second fills the lowest markers left, %10 to
    // %13. %5, the date, is used several times over. FR documents get ATCUD code AAJFJ4KQ and the
    // others AAJFJ5NC, so "FR 2024A/4" gives AAJFJ4KQ-4. Every element is followed by \r\n, which
    // is what the reported line numbers count.
    return QStringLiteral("<Invoice>\r\n<InvoiceNo>%1</InvoiceNo>\r\n<ATCUD>%2-%3</ATCUD>\r\n"
                          "<DocumentStatus><InvoiceStatus>%4</InvoiceStatus><InvoiceStatusDate>%5T10:00:00"
                          "</InvoiceStatusDate><SourceID>OP1</SourceID><SourceBilling>P</SourceBilling>"
                          "</DocumentStatus>\r\n<Hash>%6</Hash>\r\n<HashControl>1</HashControl>\r\n"
                          "<InvoiceDate>%5</InvoiceDate>\r\n<InvoiceType>%7</InvoiceType>\r\n<SpecialRegimes>"
                          "<SelfBillingIndicator>0</SelfBillingIndicator><CashVATSchemeIndicator>0"
                          "</CashVATSchemeIndicator><ThirdPartiesBillingIndicator>0</ThirdPartiesBillingIndicator>"
                          "</SpecialRegimes>\r\n<SourceID>OP1</SourceID>\r\n<SystemEntryDate>%5T10:00:00"
                          "</SystemEntryDate>\r\n<CustomerID>%8</CustomerID>\r\n%9<DocumentTotals><TaxPayable>%10"
                          "</TaxPayable><NetTotal>%11</NetTotal><GrossTotal>%12</GrossTotal>%13</DocumentTotals>\r\n"
                          "</Invoice>\r\n")
        .arg(aDoc.Number, type == u"FR" ? "AAJFJ4KQ" : "AAJFJ5NC", number, aDoc.Status, aDoc.Date, aHash, type,
             aDoc.Customer, lines)
        .arg(aDoc.Tax, aDoc.Net, aDoc.Gross, payment);
}

// The declared encoding matches the bytes that WriteCp1252 writes. The & in the company name is
// escaped as &amp;.
const QString kHeader = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
    "<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
    "<Header><AuditFileVersion>1.04_01</AuditFileVersion><CompanyID>500000000</CompanyID>"
    "<TaxRegistrationNumber>500000000</TaxRegistrationNumber><TaxAccountingBasis>F</TaxAccountingBasis>"
    "<CompanyName>Loja &amp; Filhos, Lda</CompanyName><BusinessName>Loja</BusinessName><CompanyAddress>"
    "<AddressDetail>Rua Augusta 1</AddressDetail><City>Lisboa</City><PostalCode>1100-053</PostalCode>"
    "<Country>PT</Country></CompanyAddress><FiscalYear>2024</FiscalYear><StartDate>2024-03-01</StartDate>"
    "<EndDate>2024-03-31</EndDate><CurrencyCode>EUR</CurrencyCode><DateCreated>2024-04-02</DateCreated>"
    "<TaxEntity>Global</TaxEntity><ProductCompanyTaxID>500000000</ProductCompanyTaxID>"
    "<SoftwareCertificateNumber>0</SoftwareCertificateNumber><ProductID>Loja/Caixa</ProductID>"
    "<ProductVersion>1.0</ProductVersion></Header>\r\n<MasterFiles>\r\n");

QString Customer(const QString& aId, const QString& aTaxId, const QString& aName)
{
    return QStringLiteral("<Customer><CustomerID>%1</CustomerID><AccountID>Desconhecido</AccountID>"
                          "<CustomerTaxID>%2</CustomerTaxID><CompanyName>%3</CompanyName><BillingAddress>"
                          "<AddressDetail>Rua 1</AddressDetail><City>Lisboa</City><PostalCode>1000-001</PostalCode>"
                          "<Country>PT</Country></BillingAddress><SelfBillingIndicator>0</SelfBillingIndicator>"
                          "</Customer>\r\n")
        .arg(aId, aTaxId, aName);
}

QString Product(const QString& aCode)
{
    return QStringLiteral("<Product><ProductType>P</ProductType><ProductCode>%1</ProductCode>"
                          "<ProductDescription>Artigo %1</ProductDescription><ProductNumberCode>%1"
                          "</ProductNumberCode></Product>\r\n")
        .arg(aCode);
}

QString TaxEntry(const QString& aCode, const QString& aDescription, const QString& aRate)
{
    return QStringLiteral("<TaxTableEntry><TaxType>IVA</TaxType><TaxCountryRegion>PT</TaxCountryRegion>"
                          "<TaxCode>%1</TaxCode><Description>%2</Description><TaxPercentage>%3</TaxPercentage>"
                          "</TaxTableEntry>\r\n")
        .arg(aCode, aDescription, aRate);
}
}

QString DemoKeyFile(const char* aName)
{
    // The demo keys are found under the source directory that the SAFT_SOURCE_DIR environment
    // variable names.
    return qEnvironmentVariable("SAFT_SOURCE_DIR") + QStringLiteral("/tools/demo-key/") + QLatin1String(aName);
}

QString SmallAuditFile()
{
    // Totals check out: FR /1 has 10 at 23% plus 5 exempt, so net 15.00, tax 2.30 and gross 17.30.
    // FR /3 is cancelled (A). The credit note NC /1 is a debit line of 10, which gives TotalDebit
    // 10.00. TotalCredit is 15 + 20 + 1 = 36.00.
    const std::vector<tDoc> docs{
        {"FR 2024A/1",
         "N",
         "2024-03-01",
         "C1",
         "15.0000",
         "2.3000",
         "17.30",
         {{"P1", "10.0000", "23"}, {"P2", "5.0000", "0"}}},
        {"FR 2024A/2", "N", "2024-03-02", "C2", "20.0000", "4.6000", "24.60", {{"P1", "20.0000", "23"}}},
        {"FR 2024A/3", "A", "2024-03-05", "C1", "3.0000", "0.0000", "3.00", {{"P2", "3.0000", "0"}}},
        {"FR 2024A/4", "N", "2024-03-07", "C1", "1.0000", "0.2300", "1.23", {{"P1", "1.0000", "23"}}},
        {"NC 2024A/1", "N", "2024-03-08", "C2", "10.0000", "2.3000", "12.30", {{"P1", "10.0000", "23", true}}}};
    const TRsaSha1Key key = TRsaSha1Key::FromPrivatePem(ReadFileBytes(DemoKeyFile("demo-private-key.pem")));
    // FR 2024A and NC 2024A are separate chains. The first document of each is signed with no
    // previous hash.
    QHash<QString, QString> lastHash;   // by series
    QString invoices;
    for (const tDoc& doc : docs) {
        const QString series = doc.Number.left(doc.Number.indexOf(u'/'));
        // The signed text takes the InvoiceDate, the same date and time written as
        // SystemEntryDate, the number, the GrossTotal and the previous Hash. Changing any of these
        // breaks this document's Hash, and removing a document breaks the Hash of the one after
        // it.
        const QString hash = SignDocument(key, DocumentSignatureText(doc.Date, doc.Date + "T10:00:00", doc.Number,
                                                                     doc.Gross, lastHash.value(series)));
        lastHash[series] = hash;
        invoices += InvoiceXml(doc, hash);
    }
    return kHeader + Customer("C1", "999999990", "Consumidor final") + Customer("C2", "123456789", "Ana Lopes")
           + Product("P1") + Product("P2") + "<TaxTable>\r\n" + TaxEntry("NOR", "Taxa Normal", "23.00")
           + TaxEntry("ISE", "Isenta", "0.00") + "</TaxTable>\r\n</MasterFiles>\r\n<SourceDocuments>\r\n<SalesInvoices>"
           + "<NumberOfEntries>5</NumberOfEntries><TotalDebit>10.00</TotalDebit><TotalCredit>36.00</TotalCredit>\r\n"
           + invoices + "</SalesInvoices>\r\n</SourceDocuments>\r\n</AuditFile>\r\n";
}

QString InvoiceOf(const QString& aText, const QString& aNumber)
{
    // The invoice runs from the nearest <Invoice> before the number to just past "</Invoice>\r\n",
    // whose 12 characters account for the + 12. Removing the result leaves no empty line behind.
    const qsizetype at = aText.indexOf("<InvoiceNo>" + aNumber + "</InvoiceNo>");
    const qsizetype start = aText.lastIndexOf("<Invoice>", at);
    const qsizetype end = aText.indexOf("</Invoice>\r\n", at) + 12;
    return aText.mid(start, end - start);
}

void WriteCp1252(const QString& aFileName, const QString& aText)
{
    // The file is closed when QFile goes out of scope, so the bytes are on disk once the call
    // returns.
    QFile file(aFileName);
    file.open(QIODevice::WriteOnly);
    file.write(Cp1252::Encode(aText));
}
