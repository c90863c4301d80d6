// The series a registered document goes to: named by its store's template, found or opened here.
#include "uRefFiscalDriver_Registry.h"

#include "Dataset.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

namespace {

// The characters a series code may hold.
const QRegularExpression kSerieCode(QStringLiteral("^[A-Z0-9._-]+$"));

// The lookup is by exact code and gives nullopt when no row matches. Any nonzero Serie_Closed
// counts as closed.
std::optional<tkRegistrySeries> FindSeries(TDbConnection& aConnection, const QString& aCode)
{
    TDataset row(aConnection);
    row.SetSQL(QStringLiteral("select * from Series where Serie_Code=:Code"));
    row.Open({RegistryText("Code", aCode)});
    if (row.Eof())
        return std::nullopt;
    tkRegistrySeries series;
    series.Id = row.FieldByName(QStringLiteral("Id")).AsString();
    series.Code = row.FieldByName(QStringLiteral("Serie_Code")).AsString();
    series.ValidationCode = row.FieldByName(QStringLiteral("Serie_Validation_Code")).AsString();
    series.Closed = row.FieldByName(QStringLiteral("Serie_Closed")).AsInteger() != 0;
    series.LastNumber = row.FieldByName(QStringLiteral("Serie_LastNumber")).AsInteger();
    series.LastDate = row.FieldByName(QStringLiteral("Serie_LastDate")).AsDateTime();
    series.LastHash = row.FieldByName(QStringLiteral("Serie_LastHash")).AsString();
    series.LastBranchCode = row.FieldByName(QStringLiteral("Serie_LastBranch_Code")).AsString();
    series.LastTillCode = row.FieldByName(QStringLiteral("Serie_LastTill_Code")).AsString();
    return series;
}

// Eight characters of the alphabet that no series of the registry has yet.
QString NewValidationCode(TDbConnection& aConnection)
{
    // Eight random characters are drawn, and the draw repeats until no Series row has that
    // validation code. The query uses the caller's connection, so within a transaction it sees
    // that transaction's own rows.
    for (;;) {
        QString code;
        for (int i = 0; i < 8; ++i)
            code += kSerieValidationAlphabet[QRandomGenerator::global()->bounded(int(kSerieValidationAlphabet.size()))];
        TDataset used(aConnection);
        used.SetSQL(QStringLiteral("select count(*) as Used from Series where Serie_Validation_Code=:Code"));
        used.Open({RegistryText("Code", code)});
        if (used.FieldByName(QStringLiteral("Used")).AsInteger() == 0)
            return code;
    }
}

}

QString ResolveSerieTemplate(const QString& aTemplate, TDateTime aDate, const QString& aStoreCode)
{
    // The match is lazy, so "{{yyyy}}-{{mm}}" gives two placeholders, not one spanning from the
    // first braces to the last.
    static const QRegularExpression placeholder(QStringLiteral(R"(\{\{(.*?)\}\})"));
    int year, month, day;
    aDate.DecodeDate(year, month, day);
    const auto twoDigits = [](int aValue) { return QStringLiteral("%1").arg(aValue, 2, 10, QLatin1Char('0')); };
    QString name;
    qsizetype from = 0;
    // For example, "{{YY}}A{{store}}" with 2024-03-05 and store 12 gives "24A12". Placeholder
    // names are lowercased first, so YY is read as yy.
    for (auto it = placeholder.globalMatch(aTemplate); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString part = m.captured(1).toLower();
        // This copies the literal text between the end of the previous placeholder and the start
        // of this one.
        name += aTemplate.mid(from, m.capturedStart() - from);
        if (part == u"yyyy")
            name += QString::number(year);
        else if (part == u"yy")
            name += twoDigits(year % 100);
        else if (part == u"mm")
            name += twoDigits(month);
        else if (part == u"dd")
            name += twoDigits(day);
        else if (part == u"store")
            name += aStoreCode;
        else
            RefuseRegistry(
                QStringLiteral("{{%1}} is not a valid placeholder in the series template %2").arg(part, aTemplate));
        // from moves past the placeholder just replaced; the text after the last one is appended
        // on return.
        from = m.capturedEnd();
    }
    return name + aTemplate.mid(from);
}

tkRefSeries ManualSeries(TDbConnection& aConnection, kRegistryWriter& aWriter, const tkRegistryBranch& aBranch,
                         const tkRefDocument& aDocument)
{
    // A refund takes the credit note template, anything else the invoice template. An empty
    // template refuses before any lookup.
    const QString serieTemplate = aDocument.Refund ? aBranch.CreditNoteSerieTemplate : aBranch.InvoiceSerieTemplate;
    if (serieTemplate.isEmpty())
        RefuseRegistry(
            QStringLiteral("store %1 has no %2 series template")
                .arg(aBranch.Code, aDocument.Refund ? QStringLiteral("credit note") : QStringLiteral("invoice")));
    // Documents integrated after the fact go to series of their own: M for hand-written, R for recovered.
    tkRefSeries series;
    // For example, the template "{{yyyy}}A" for a hand-written document of 2024 gives the name
    // 2024AM. With type FR, the code is FR2024AM.
    series.Name =
        ResolveSerieTemplate(serieTemplate, aDocument.Date, aBranch.Code) + (aDocument.HandWritten ? u'M' : u'R');
    const QString code = aDocument.Type + series.Name;
    // Only the type-prefixed code is checked: uppercase letters, digits, dot, underscore and
    // hyphen. A lowercase store code in the template therefore refuses.
    if (!kSerieCode.match(code).hasMatch())
        RefuseRegistry(QStringLiteral("the series template %1 of store %2 gives %3, which is no series code")
                           .arg(serieTemplate, aBranch.Code, code));
    // A series may be coded by its name alone, or with the document type in front as the tills code theirs.
    if (auto found = FindSeries(aConnection, series.Name); found || (found = FindSeries(aConnection, code))) {
        // Only the base part takes the found row. Name keeps the resolved name, which is what the
        // document number prints, whichever code matched.
        static_cast<tkRegistrySeries&>(series) = *found;
        return series;
    }
    // A missing series is added through the writer with a braced uppercase UUID, the type-prefixed
    // code and a fresh validation code. Its other fields keep their defaults.
    series.Id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    series.Code = code;
    series.ValidationCode = NewValidationCode(aConnection);
    aWriter.AddSeries(series);
    return series;
}
