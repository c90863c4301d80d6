// The sample documents: what waits for registration, and what the selection passes over.
#include "uSampleBackOffice.h"

#include "Currency.h"
#include "DbCommand.h"
#include "DbConnection.h"
#include "DbValues.h"
#include "uSampleBackOffice_Internal.h"
#include "uSampleRegistry_Internal.h"

#include <vector>

namespace {

// One document line. Quantity and discount are decimal texts parsed into Currency, so "0.50" keeps
// its exact value.
struct TLine
{
    tkSampleArticleId fArticle;
    const char* fQuantity;
    const char* fDiscount;   // taken off the line's amount
};

// One document header with its lines. fStatus "00" together with an empty fDeleted makes it
// selectable. A non-empty fDeleted goes into the annullato column as is.
struct TDocument
{
    const char* fType;
    int fNumber;
    QString fReference;
    // Passed to EncodeDate with month 6, so it must be 1 to 30.
    int fDay;   // of June 2024
    const char* fStatus;
    const char* fDeleted;   // annullato
    int fCustomer;          // index into the sample customers; -1 for none
    std::vector<TLine> fLines;
    const char* fTotalOffset;   // added to the lines' sum: a faulty total
};

// The codes match the keys of the ALIV coded list written in the schema ("23", "13", "06", "E7"),
// so each line's rate can be looked up there. A tax id outside the switch gives an empty code.
QString VatCode(tkSampleTaxId aTax)
{
    switch (aTax) {
    case tx_Normal: return QStringLiteral("23");
    case tx_Intermediate: return QStringLiteral("13");
    case tx_Reduced: return QStringLiteral("06");
    case tx_Exempt: return QStringLiteral("E7");
    }
    return {};
}

Currency Money(const char* aText)
{
    return Currency::Parse(QString::fromUtf8(aText));
}

// A customer as the back office keeps it: the country code apart from the number.
void AddCustomer(TDbConnection& aConnection, const QVariantList& aKey, const tkSampleCustomer& aCustomer)
{
    // A tax code such as "PT" followed by digits is stored as the digits alone.
    QString number = aCustomer.TaxCode;
    QString country = aCustomer.Country;
    if (number.startsWith(QLatin1String("PT")))
        number = number.mid(2);
    // These kinds keep no number and no country code. The country itself is still written, in the
    // column before them.
    if (aCustomer.Kind == ck_NoTaxNumber || aCustomer.Kind == ck_Consumer) {
        number.clear();
        country.clear();
    }
    // The row takes the header's four-part key, then name, address, zip code, city, an empty
    // field, country, country code, number and a null annullato.
    InsertRow(aConnection, QStringLiteral("doana00f"),
              aKey
                  + QVariantList{aCustomer.Name, aCustomer.Address, aCustomer.ZipCode, aCustomer.City, QString(),
                                 aCustomer.Country, country, number, QVariant()});
}

// Key is shop "001", the type, period "2024" and the number. The same key heads the lines, the
// header and the customer row.
void AddDocument(TDbConnection& aConnection, const TDocument& aDocument)
{
    const QVariantList key = {QStringLiteral("001"), QString::fromUtf8(aDocument.fType), QStringLiteral("2024"),
                              aDocument.fNumber};
    Currency total;
    // Lines are numbered from 1 in the order given.
    int row = 0;
    for (const TLine& line : aDocument.fLines) {
        const tkSampleArticle& article = kSampleCatalogue::Article(line.fArticle);
        const Currency quantity = Money(line.fQuantity);
        const Currency gross = article.Price * quantity;
        // For a quantity of "3" and a discount of "0.50", the amount is 3 times the article's
        // price less 0.50.
        const Currency amount = gross - Money(line.fDiscount);
        total += amount;
        // Columns after the key: empty row type, row number, empty subtype, subnumber 0, quantity,
        // VAT code, article code, description, unit (KG when weighed, else UN), unit price, line
        // amount and a null annullato.
        InsertRow(aConnection, QStringLiteral("dorig00f"),
                  key
                      + QVariantList{QString(), ++row, QString(), 0, quantity.ToString(), VatCode(article.Tax),
                                     article.Code, article.Description,
                                     article.Weighted ? QStringLiteral("KG") : QStringLiteral("UN"),
                                     article.Price.ToString(), amount.ToString(), QVariant()});
    }
    // A non-zero offset makes the header total differ from the sum of the lines. The faulty
    // documents use this with "1.00".
    total += Money(aDocument.fTotalOffset);
    const TDateTime date = TDateTime::EncodeDate(2024, 6, aDocument.fDay);
    InsertRow(aConnection, QStringLiteral("dotes00f"),
              key
                  + QVariantList{DbValues::IsoDateTime(date), total.ToString(), aDocument.fReference,
                                 QStringLiteral("OP11"), QStringLiteral("EUR"), QString::fromUtf8(aDocument.fStatus),
                                 *aDocument.fDeleted ? QVariant(QString::fromUtf8(aDocument.fDeleted)) : QVariant()});
    // -1 writes no customer row for the document.
    if (aDocument.fCustomer >= 0)
        AddCustomer(aConnection, key, kSampleCatalogue::Customers()[size_t(aDocument.fCustomer)]);
}

// Counts what docregister is taken to list: a three-letter type, status "00" and not deleted. FT
// fails on its two letters, FRM 2 on status "01" and FRM 3 on its "S".
bool Waiting(const TDocument& aDocument)
{
    const QString type = QString::fromUtf8(aDocument.fType);
    return type.size() == 3 && QString::fromUtf8(aDocument.fStatus) == u"00" && !*aDocument.fDeleted;
}

}

// The seven fixed documents give 7 headers, 4 of them waiting. Each faulty one adds a header that
// also counts as waiting, so --faulty 3 gives 10 and 7.
tkSampleDocumentCount AddSampleDocuments(TDbConnection& aConnection, int aFaulty)
{
    // Indices into the catalogue's customers; -1 elsewhere means none.
    const int named = kSampleCatalogue::CustomerOf(ck_TaxNumber);
    const int company = kSampleCatalogue::CustomerOf(ck_TaxNumber, 1);
    const int foreign = kSampleCatalogue::CustomerOf(ck_NoTaxNumber);
    std::vector<TDocument> documents = {
        // Two rates, a discounted line.
        {"FRM",
         1,
         QStringLiteral("MAN2024/1"),
         3,
         "00",
         "",
         named,
         {{ar_Wine, "2", "0"}, {ar_Milk, "3", "0.50"}, {ar_Detergent, "1", "0"}},
         "0"},
        // A credit note with a discount.
        {"NCM", 1, QStringLiteral("NC MAN2024/1"), 4, "00", "", company, {{ar_Wine, "1", "1.00"}}, "0"},
        // No customer; exempt and a line of quantity 0.
        {"FRD",
         1,
         QStringLiteral("FR REC2024/1"),
         5,
         "00",
         "",
         -1,
         {{ar_Workshop, "1", "0"}, {ar_Rice, "0", "0"}, {ar_OliveOil, "2", "0"}},
         "0"},
        // A customer without a tax number.
        {"NCD", 1, QStringLiteral("NC REC2024/1"), 6, "00", "", foreign, {{ar_Coffee, "2", "0"}}, "0"},
        // Passed over: registered already, deleted, of an ordinary type.
        {"FRM", 2, QStringLiteral("MAN2024/2"), 7, "01", "", named, {{ar_Beer, "1", "0"}}, "0"},
        {"FRM", 3, QStringLiteral("MAN2024/3"), 7, "00", "S", named, {{ar_Beer, "1", "0"}}, "0"},
        {"FT", 1, QStringLiteral(""), 8, "00", "", named, {{ar_Beer, "1", "0"}}, "0"},
    };
    // Refused by a driver that checks them: a total off by a euro, a reference in no manual form.
    for (int i = 0; i < aFaulty; ++i)
        documents.push_back(i % 2 == 0 ? TDocument{"FRM",
                                                   100 + i,
                                                   QStringLiteral("MAN2024/%1").arg(100 + i),
                                                   10,
                                                   "00",
                                                   "",
                                                   named,
                                                   {{ar_Coffee, "1", "0"}},
                                                   "1.00"}
                                       : TDocument{"FRD",
                                                   100 + i,
                                                   QStringLiteral("recovered %1").arg(i),
                                                   10,
                                                   "00",
                                                   "",
                                                   -1,
                                                   {{ar_Coffee, "1", "0"}},
                                                   "0"});
    // Each document is written in list order. Faulty ones are numbered from 100, so e.g. aFaulty 3
    // adds FRM 100, FRD 101 and FRM 102 without clashing with the fixed numbers 1 to 3.
    tkSampleDocumentCount count;
    for (const TDocument& d : documents) {
        AddDocument(aConnection, d);
        ++count.Documents;
        count.Waiting += Waiting(d) ? 1 : 0;
    }
    return count;
}
