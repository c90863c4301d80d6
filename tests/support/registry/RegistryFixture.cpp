/*
 * Builds a throwaway registry database in a temporary directory, with auditexport.ini beside it,
 * and makes that directory current for the fixture's life. It also assembles receipt XML documents
 * from string pieces. The constructor's order matters: the files are created first, then the
 * directory is switched, and only then is the connection opened by its relative name. The schema,
 * then one company and its branch, are written through kRegistryWriter. The destructor closes the
 * connection before the old directory returns. The XML builders escape free-text fields and insert
 * codes, amounts and nested fragments as given.
 */
#include "RegistryFixture.h"

#include "DbCommand.h"

#include <QDir>
#include <QFile>

namespace {
// HTML escaping turns &, < and > into entities, so a name such as "Loja & Filhos" stays
// well-formed inside an element.
QString Escaped(const QString& aText)
{
    return aText.toHtmlEscaped();
}
}

TRegistryFixture::TRegistryFixture() : fPreviousDir(QDir::currentPath())
{
    const QString db = fDir.filePath(QStringLiteral("registry.db"));
    // Creates an empty registry.db before any connection touches it.
    QFile(db).open(QIODevice::WriteOnly);
    QFile ini(fDir.filePath(QStringLiteral("auditexport.ini")));
    ini.open(QIODevice::WriteOnly);
    // DBName is relative, so it resolves against the current directory set below.
    ini.write("[Registry]\r\nDataSource=sqlite\r\nDBName=registry.db\r\n");
    ini.close();
    // From here the relative names in the ini file and in the connection string both point into
    // the temporary directory.
    QDir::setCurrent(fDir.path());

    fConnection = std::make_unique<TDbConnection>();
    fConnection->SetConnectionString(QStringLiteral("Data Source=sqlite;Initial Catalog=registry.db"));
    fConnection->Open();
    // The tables are created before the writer is built and before any row is added.
    CreateRegistrySchema(*fConnection);
    fWriter = std::make_unique<kRegistryWriter>(*fConnection);
    // One address serves both the company and its branch.
    const kAddress augusta{QStringLiteral("Rua Augusta 1"), QStringLiteral("Lisboa"), QStringLiteral("1100-053"),
                           QString(), QStringLiteral("PT")};
    fWriter->AddCompany({.Id = QStringLiteral("C1"),
                         .VATId = QStringLiteral("500000000"),
                         .TaxRegistrationNumber = QStringLiteral("500000000"),
                         .Name = QStringLiteral("Loja & Filhos, Lda"),
                         .BusinessName = QStringLiteral("Loja"),
                         .Address = augusta});
    // The branch belongs to C1 through CompanyId. Invoices use type FR and credit notes NC, each
    // with its own series template.
    fWriter->AddBranch({.Id = QStringLiteral("B1"),
                        .Code = QStringLiteral("001"),
                        .Name = QStringLiteral("Baixa"),
                        .Address = augusta,
                        .CompanyId = QStringLiteral("C1"),
                        .InvoiceDocumentType = QStringLiteral("FR"),
                        .CreditNoteDocumentType = QStringLiteral("NC"),
                        .InvoiceSerieTemplate = QStringLiteral("FR %"),
                        .CreditNoteSerieTemplate = QStringLiteral("NC %"),
                        .TaxCountryRegion = QStringLiteral("PT")});
}

TRegistryFixture::~TRegistryFixture()
{
    // Closing the connection here, while the temporary directory still exists, matters: fDir
    // removes the directory when it is destroyed after this body.
    fConnection.reset();
    QDir::setCurrent(fPreviousDir);
}

void TRegistryFixture::Execute(const QString& aSql, const TDbParams& aParams)
{
    // A one-off statement on the fixture's connection, with parameters bound by name.
    TDbCommand(*fConnection, aSql).Execute(aParams);
}

void TRegistryFixture::AddReceipt(const tStored& aReceipt)
{
    // Every stored receipt goes in series "A". Its one DateTime serves as receipt, system-entry
    // and last-status time, and the last-status operator is left empty.
    fWriter->AddReceipt({.ReceiptDateTime = aReceipt.DateTime,
                         .ReceiptNumber = aReceipt.ReceiptNumber,
                         .Serie = QStringLiteral("A"),
                         .Number = aReceipt.Number,
                         .Status = aReceipt.Status,
                         .SystemEntryDateTime = aReceipt.DateTime,
                         .LastReceiptStatusOperator = QString(),
                         .LastStatusDateTime = aReceipt.DateTime,
                         .DocumentType = aReceipt.DocumentType,
                         .SourceBilling = aReceipt.SourceBilling,
                         .ManualDocumentNumber = aReceipt.ManualDocumentNumber,
                         .FiscalId = aReceipt.FiscalId,
                         .Hash = aReceipt.Hash,
                         .Receipt = aReceipt.Xml});
}

QString tReceiptDoc::Xml() const
{
    // %1 appears twice, so BusinessDate and DateTime both take Date. The nine-argument arg fills
    // %1 to %9 in order: Date, Type, InvoiceNumber, Total, CustomerName, CustomerTaxCode, Extra,
    // Lines, Taxes. %10 is left for the second call, which fills it with Payments.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Receipt><BusinessDate>%1</BusinessDate>"
                          "<Type>%2</Type><DateTime>%1</DateTime><InvoiceNumber>%3</InvoiceNumber>"
                          "<TotalAmount>%4</TotalAmount><OperatorCode>OP1</OperatorCode>"
                          "<CustomerBusinessName>%5</CustomerBusinessName><CustomerAddress>Rua 1</CustomerAddress>"
                          "<CustomerZIPCode>1000-001</CustomerZIPCode><CustomerCity>Lisboa</CustomerCity>"
                          "<CustomerCountry>PT</CustomerCountry><CustomerTaxCode>%6</CustomerTaxCode>%7"
                          "<Lines>%8</Lines><Taxes>%9</Taxes><Payments>%10</Payments></Receipt>")
        .arg(Date, Type, Escaped(InvoiceNumber), Total, Escaped(CustomerName), Escaped(CustomerTaxCode), Extra, Lines,
             Taxes)
        .arg(Payments);
}

QString SaleLine(const QString& aCode, const QString& aDescription, const QString& aQuantity, const QString& aAmount,
                 const QString& aTaxCode, const QString& aAttribute)
{
    // Price and Amount share %5, both filled from aAmount. For example, SaleLine("1", "Vinho",
    // "2", "12.3", "NOR") gives Price 12.3 and Amount 12.3. Only code and description are escaped.
    return QStringLiteral("<productsale><Code>%1</Code><Description>%2</Description><Quantity>%3</Quantity>"
                          "<UOM>UN</UOM><TaxCode>%4</TaxCode><Price>%5</Price><Amount>%5</Amount>"
                          "<Attribute>%6</Attribute></productsale>")
        .arg(Escaped(aCode), Escaped(aDescription), aQuantity, aTaxCode, aAmount, aAttribute);
}

QString TaxLine(const QString& aCode, const QString& aDescription, const QString& aRate)
{
    // The tax code and rate go in as given; only the description is escaped.
    return QStringLiteral("<Tax><Type>VAT</Type><Code>%1</Code><Description>%2</Description><Rate>%3</Rate></Tax>")
        .arg(aCode, Escaped(aDescription), aRate);
}

QString PaymentLine(const QString& aType, const QString& aAmount)
{
    // Both values go in unescaped, so they must be plain codes and numbers.
    return QStringLiteral("<Payment><Type>%1</Type><Amount>%2</Amount></Payment>").arg(aType, aAmount);
}
