// Times saftcheck on a generated audit file of many documents, signatures included, with the process's
// peak memory: the check streams, so memory must not grow with the number of documents.
//
//   saftcheck-benchmark [--reversed] [document counts...]      (default: 1000000)
//
// --reversed lists the series from its last document to its first: the check puts it in number order in
// temporary space.

#include "Environment.h"
#include "uSAFTCheck.h"
#include "uSAFTPT_Signature.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <vector>

namespace {
const QByteArray kHead =
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
    "<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">\r\n<Header><AuditFileVersion>1.04_01"
    "</AuditFileVersion><CompanyID>500000000</CompanyID><TaxRegistrationNumber>500000000</TaxRegistrationNumber>"
    "<TaxAccountingBasis>F</TaxAccountingBasis><CompanyName>Loja</CompanyName><CompanyAddress><AddressDetail>Rua 1"
    "</AddressDetail><City>Lisboa</City><PostalCode>1100-053</PostalCode><Country>PT</Country></CompanyAddress>"
    "<FiscalYear>2024</FiscalYear><StartDate>2024-01-01</StartDate><EndDate>2024-12-31</EndDate><CurrencyCode>EUR"
    "</CurrencyCode><DateCreated>2025-01-02</DateCreated><TaxEntity>Global</TaxEntity><ProductCompanyTaxID>500000000"
    "</ProductCompanyTaxID><SoftwareCertificateNumber>0</SoftwareCertificateNumber><ProductID>Loja/Caixa</ProductID>"
    "<ProductVersion>1.0</ProductVersion></Header>\r\n<MasterFiles><Customer><CustomerID>C1</CustomerID><AccountID>"
    "Desconhecido</AccountID><CustomerTaxID>999999990</CustomerTaxID><CompanyName>Consumidor final</CompanyName>"
    "<BillingAddress><AddressDetail>Desconhecido</AddressDetail><City>Desconhecido</City><PostalCode>Desconhecido"
    "</PostalCode><Country>Desconhecido</Country></BillingAddress><SelfBillingIndicator>0</SelfBillingIndicator>"
    "</Customer><Product><ProductType>P</ProductType><ProductCode>P1</ProductCode><ProductDescription>Artigo"
    "</ProductDescription><ProductNumberCode>P1</ProductNumberCode></Product><TaxTable><TaxTableEntry><TaxType>IVA"
    "</TaxType><TaxCountryRegion>PT</TaxCountryRegion><TaxCode>NOR</TaxCode><Description>Taxa Normal</Description>"
    "<TaxPercentage>23.00</TaxPercentage></TaxTableEntry></TaxTable></MasterFiles>\r\n<SourceDocuments>"
    "<SalesInvoices>";

// One row of the table main prints: Generate and Check in seconds, Summary taken from the check's
// report.
struct tFigures
{
    // PeakBytes is read once, after the check; this file never calls Environment::ResetPeakMemory
    // before it.
    qint64 Documents = 0, FileBytes = 0, PeakBytes = 0;
    double Generate = 0, Check = 0;
    QString Summary;
};

// One document a minute from 1 January, 1.00 to 100.00 at 23 %, each signing the one before. Reversed, they
// are written beside the file first, then copied into it from the last to the first.
void Generate(const QString& aFileName, qint64 aDocuments, const TRsaSha1Key& aKey, bool aReversed)
{
    // The beside file is opened only when reversed; forward runs write the documents straight into
    // the audit file after the header.
    QFile file(aFileName), beside(aFileName + QStringLiteral(".documents"));
    file.open(QIODevice::WriteOnly);
    if (aReversed)
        beside.open(QIODevice::ReadWrite);
    QFile& documents = aReversed ? beside : file;
    std::vector<qint64> starts;
    // The totals come before the invoices in the file, so the credit of all nets is summed first.
    // Nets run n % 100 + 1: n = 1 gives 2, n = 99 gives 100, n = 100 gives 1; three documents
    // total 2 + 3 + 4 = 9.00.
    Currency credit;
    for (qint64 n = 1; n <= aDocuments; ++n)
        credit += Currency(int(n % 100) + 1);
    file.write(kHead);
    file.write(QStringLiteral("<NumberOfEntries>%1</NumberOfEntries><TotalDebit>0.00</TotalDebit><TotalCredit>%2"
                              "</TotalCredit>\r\n")
                   .arg(aDocuments)
                   .arg(credit.ToFixed(2))
                   .toLatin1());
    // Document n is dated n minutes after midnight of 1 January 2024, e.g. n = 61 gives 01:01:00.
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    // Carries each document's signature into the next one's signature text, so signing always
    // follows number order, even when the documents are written reversed.
    QString hash;
    for (qint64 n = 1; n <= aDocuments; ++n) {
        const QDateTime time = start.addSecs(n * 60);
        const QString date = time.toString(QStringLiteral("yyyy-MM-dd"));
        const QString entry = time.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
        // Example: n = 49 gives net 50.00, tax 23 % of it 11.50 and a gross of 61.50.
        const Currency net(int(n % 100) + 1), tax = Currency::MulDiv(net, Currency(23), Currency(100));
        const QString number = QStringLiteral("FR 2024A/%1").arg(n);
        // The gross is formatted once and used both in the signed text and as GrossTotal, so the
        // two cannot differ.
        const QString gross = (net + tax).ToFixed(2);
        hash = SignDocument(aKey, DocumentSignatureText(date, entry, number, gross, hash));
        // Each document's byte offset in the beside file, recorded so it can later be copied on
        // its own.
        if (aReversed)
            starts.push_back(documents.pos());
        // Placeholders repeat: %3 is the entry time for the status and system entry dates, %5 the
        // date for the invoice and tax point dates, and %6 the net as unit price, credit and net
        // total; net and tax use four decimals.
        documents.write(
            QStringLiteral(
                "<Invoice><InvoiceNo>%1</InvoiceNo><ATCUD>AAJFJ4KQ-%2</ATCUD><DocumentStatus><InvoiceStatus>N"
                "</InvoiceStatus><InvoiceStatusDate>%3</InvoiceStatusDate><SourceID>OP1</SourceID><SourceBilling>"
                "P</SourceBilling></DocumentStatus><Hash>%4</Hash><HashControl>1</HashControl><InvoiceDate>%5"
                "</InvoiceDate><InvoiceType>FR</InvoiceType><SpecialRegimes><SelfBillingIndicator>0"
                "</SelfBillingIndicator><CashVATSchemeIndicator>0</CashVATSchemeIndicator>"
                "<ThirdPartiesBillingIndicator>0</ThirdPartiesBillingIndicator></SpecialRegimes><SourceID>OP1"
                "</SourceID><SystemEntryDate>%3</SystemEntryDate><CustomerID>C1</CustomerID>\r\n<Line>"
                "<LineNumber>1</LineNumber><ProductCode>P1</ProductCode><ProductDescription>Artigo"
                "</ProductDescription><Quantity>1.00</Quantity><UnitOfMeasure>UN</UnitOfMeasure><UnitPrice>%6"
                "</UnitPrice><TaxPointDate>%5</TaxPointDate><Description>Artigo</Description><CreditAmount>%6"
                "</CreditAmount><Tax><TaxType>IVA</TaxType><TaxCountryRegion>PT</TaxCountryRegion><TaxCode>NOR"
                "</TaxCode><TaxPercentage>23.00</TaxPercentage></Tax></Line>\r\n<DocumentTotals><TaxPayable>%7"
                "</TaxPayable><NetTotal>%6</NetTotal><GrossTotal>%8</GrossTotal></DocumentTotals></Invoice>\r\n")
                .arg(number)
                .arg(n)
                .arg(entry, hash, date, net.ToFixed(4), tax.ToFixed(4), gross)
                .toLatin1());
    }
    // The closing offset lets document n span starts[n] to starts[n + 1]; in forward runs this
    // lone entry goes unread.
    starts.push_back(documents.pos());
    // Copies from the last document to the first and does nothing unless reversed. With three
    // documents it copies n = 2, 1, then 0.
    for (qint64 n = aDocuments - 1; aReversed && n >= 0; --n) {
        beside.seek(starts[size_t(n)]);
        file.write(beside.read(starts[size_t(n) + 1] - starts[size_t(n)]));
    }
    beside.remove();
    // The file ends after the invoices, whichever order they were written in.
    file.write("</SalesInvoices></SourceDocuments>\r\n</AuditFile>\r\n");
}

// Generates the audit file in a temporary folder, then checks it, timing both with one timer; the
// folder and its file are removed when dir goes out of scope.
tFigures Measure(qint64 aDocuments, bool aReversed)
{
    tFigures figures;
    figures.Documents = aDocuments;
    QTemporaryDir dir;
    const QString audit = dir.filePath(QStringLiteral("audit.xml"));
    const QString key = QStringLiteral(SAFT_DEMO_KEY_DIR "/demo-public-key.pem");
    // The check is given the public key file from the same folder.
    QFile privateKey(QStringLiteral(SAFT_DEMO_KEY_DIR "/demo-private-key.pem"));
    privateKey.open(QIODevice::ReadOnly);
    QElapsedTimer timer;
    timer.start();
    Generate(audit, aDocuments, TRsaSha1Key::FromPrivatePem(privateKey.readAll()), aReversed);
    // restart returns the elapsed milliseconds and starts over, so the check's time excludes
    // generation.
    figures.Generate = double(timer.restart()) / 1000.0;
    figures.FileBytes = QFileInfo(audit).size();
    QTextStream err(stderr);
    QString report;
    QTextStream out(&report);
    // The report is captured in a string while errors go straight to standard error.
    RunSaftCheck({QStringLiteral("--saft"), audit, QStringLiteral("--publicKey"), key}, out, err);
    out.flush();
    figures.Check = double(timer.restart()) / 1000.0;
    figures.PeakBytes = Environment::PeakMemoryBytes();
    // Summary is the first line of the report after its first ": ", e.g. "Result: OK" gives "OK".
    figures.Summary = report.section(u'\n', 0, 0).section(QStringLiteral(": "), 1);
    return figures;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<qint64> counts;
    bool reversed = false;
    // Any argument other than --reversed is read as a count; one that is not a number becomes 0.
    for (const QString& argument : app.arguments().mid(1)) {
        if (argument == u"--reversed")
            reversed = true;
        else
            counts << argument.toLongLong();
    }
    // With no counts given, a single run of 1000000 documents.
    if (counts.isEmpty())
        counts << 1000000;
    QTextStream out(stdout);
    // The header of a Markdown table, one row added per count.
    out << "| documents | generate and sign | check | documents/s | file | peak memory | result |\n"
           "|---:|---:|---:|---:|---:|---:|---|\n";
    for (qint64 count : counts) {
        const tFigures f = Measure(count, reversed);
        // Documents per second is truncated to a whole number, and sizes are in millions of bytes
        // by integer division: 1,499,999 bytes shows as 1 MB.
        out << QStringLiteral("| %1 | %2 s | %3 s | %4 | %5 MB | %6 MB | %7 |\n")
                   .arg(f.Documents)
                   .arg(f.Generate, 0, 'f', 2)
                   .arg(f.Check, 0, 'f', 2)
                   .arg(qint64(double(f.Documents) / f.Check))
                   .arg(f.FileBytes / 1000000)
                   .arg(f.PeakBytes / 1000000)
                   .arg(f.Summary);
        // Flushed after each row, so each count's figures appear as soon as it finishes.
        out.flush();
    }
    return 0;
}
