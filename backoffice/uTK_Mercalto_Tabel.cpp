// Coded tables: the lists packed into tabel00f, described field by field in pgupr01f.
#include "uTK_Mercalto.h"

#include "Exception.h"
#include "uTK_Base.h"

#include <QRegularExpression>

namespace {

// The description rows of a coded list.
std::unique_ptr<tTK_MercaltoDataset> DescriptionRows(tTK_MercaltoProxy& aProxy, const QString& aTbTab)
{
    // Keyed by the table name TABEL00F and the list's code.
    return aProxy.Get(nt_pgupr, {QStringLiteral("TABEL00F"), aTbTab});
}

// A field name of the description, which goes into the SQL text as it is: only a plain identifier
// is taken from a table anyone with the back office's rights can edit.
QString FieldName(const tTK_MercaltoDataset& aRow, const QString& aColumn, const QString& aTbTab)
{
    static const QRegularExpression kIdentifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString name = aRow.FieldByName(aColumn).AsString();
    if (!kIdentifier.match(name).hasMatch())
        throw Exception(
            QStringLiteral(
                "Coded table %1: the field name [%2] read from pgupr01f is not made of letters, digits and _")
                .arg(aTbTab, name));
    return name;
}

// The column expression that unpacks one described field, empty for a type that is not decoded.
QString FieldExpression(const tTK_MercaltoDataset& aRow, const QString& aTbTab)
{
    const QString type = aRow.FieldByName(QStringLiteral("P4Tip")).AsString();
    // Only types C, N and D are decoded; each expression ends in a comma, and DecodeTabel drops
    // the one after the last expression.
    if (type != u"C" && type != u"N" && type != u"D")
        return {};
    const QString target = FieldName(aRow, QStringLiteral("P4FiR"), aTbTab);
    // P4Pos and P4Len go in as numbers, so only the two field names come from checked text.
    const QString substring = QStringLiteral("SUBSTRING(%1,%2,%3)")
                                  .arg(FieldName(aRow, QStringLiteral("P4Fie"), aTbTab))
                                  .arg(aRow.FieldByName(QStringLiteral("P4Pos")).AsLargeInt())
                                  .arg(aRow.FieldByName(QStringLiteral("P4Len")).AsLargeInt());
    if (type == u"C")
        return target + u'=' + substring + u',';
    if (type == u"N") {
        const qint64 length = aRow.FieldByName(QStringLiteral("P4Len")).AsLargeInt();
        const qint64 decimals = aRow.FieldByName(QStringLiteral("P4Dec")).AsLargeInt();
        // 10 to the power of the decimals, as digits: exact for any number of decimals.
        const QString divisor = u'1' + QString(std::max<qint64>(decimals, 0), u'0');
        // With P4Fie TBDAT, P4Pos 11, P4Len 7, P4Dec 2 and P4FiR X this gives
        // X=convert(decimal(12,2),'0'+SUBSTRING(TBDAT,11,7))/100, and the leading '0' turns an
        // empty substring into 0.
        return target + QStringLiteral("=convert(decimal(%1,%2),'0'+").arg(length + 5).arg(decimals) + substring
               + QStringLiteral(")/") + divisor + u',';
    }
    // A substring of eight zeros and an empty one both map to the same fixed value; any other text
    // is converted as it stands.
    return target + QStringLiteral("=Case ") + substring
           + QStringLiteral(" WHEN '00000000' THEN Convert(DateTime,'18991230')")
           + QStringLiteral(" WHEN ''         THEN Convert(DateTime,'18991230')")
           + QStringLiteral("                   ELSE Convert(DateTime,") + substring + QStringLiteral(") END,");
}

}

// Unpacks the non-deleted TABEL00F rows of one list into the temporary table #aTbTab, with Pkey,
// an empty ANNULLATO and one column for each described field whose P4Seq is above 0; an older
// table of that name is dropped first.
QString tTK_MercaltoProxy::DecodeTabel(const QString& aTbTab)
{
    const QString table = u'#' + aTbTab;
    auto rows = DescriptionRows(*this, aTbTab);
    QString sql = QStringLiteral("SELECT Pkey,CONVERT(VARCHAR(1),'') AS ANNULLATO,");
    for (; !rows->Eof(); rows->Next())
        if (rows->FieldByName(QStringLiteral("P4Seq")).AsLargeInt() > 0)
            sql += FieldExpression(*rows, aTbTab);
    // The description rows are released before the new table is built.
    rows.reset();
    // Removes the last comma: the one after the last field expression, or the one after ANNULLATO
    // when no field is decoded.
    sql.chop(1);
    sql += QStringLiteral(" into ") + table
           + QStringLiteral(" from TABEL00F where ISNULL(ANNULLATO,'')<>'S' and tbtab=") + SqlStr(aTbTab);
    DropTable(table);
    ExecuteSQLCommand(sql);
    return table;
}

// Key fields are the P4FiR names of description rows whose P4Fie is tbkey in any case. They are
// kept in fTabelParameters as TBTAB=K1,K2 and looked up case-insensitively, so pgupr01f is read
// once per list; a list with no key is cached as TBTAB= and gives an empty list.
QStringList tTK_MercaltoProxy::TabelKeyFields(const QString& aTbTab)
{
    for (const QString& line : fTabelParameters) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).compare(aTbTab, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).split(u',', Qt::SkipEmptyParts);
    }
    QStringList keys;
    for (auto rows = DescriptionRows(*this, aTbTab); !rows->Eof(); rows->Next())
        if (rows->FieldByName(QStringLiteral("P4Fie")).AsString().toLower() == u"tbkey")
            keys << FieldName(*rows, QStringLiteral("P4FiR"), aTbTab);
    fTabelParameters << aTbTab + u'=' + keys.join(u',');
    return keys;
}

std::unique_ptr<tTK_MercaltoDataset> tTK_MercaltoProxy::GetTabel(const QString& aTbTab, const QVariantList& aKeyValues)
{
    // The list is decoded on first use, when its temporary table does not exist yet.
    if (!TableExists(u'#' + aTbTab))
        DecodeTabel(aTbTab);
    const QStringList keys = TabelKeyFields(aTbTab);
    // Values match key fields by position, so fewer values filter on the leading keys only: two
    // values on the keys K1,K2,K3 give where K1=:K1 and K2=:K2.
    if (aKeyValues.size() > keys.size())
        throw Exception(QStringLiteral("%1 key values given for the coded table %2, which has %3 key fields")
                            .arg(aKeyValues.size())
                            .arg(aTbTab)
                            .arg(keys.size()));
    QString sql = QStringLiteral("select * from #") + aTbTab + QStringLiteral(" where ");
    tTK_SQLParams params;
    for (qsizetype i = 0; i < aKeyValues.size(); ++i) {
        sql += keys[i] + QStringLiteral("=:") + keys[i] + QStringLiteral(" and ");
        params.push_back(MakeSQLParam(keys[i], aKeyValues[i]));
    }
    // Drops the trailing "and " and keeps the last condition.
    sql.chop(4);
    auto ds = std::make_unique<tTK_MercaltoDataset>(Connection());
    ds->SetSQL(sql);
    ds->Open(params);
    return ds;
}

bool tTK_MercaltoProxy::ExistsTabel(const QString& aTbTab, const QVariantList& aKeyValues)
{
    // True when at least one row of the list matches the given leading keys.
    return !GetTabel(aTbTab, aKeyValues)->Eof();
}
