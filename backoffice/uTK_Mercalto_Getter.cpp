// Keyed records of the mapped tables.
#include "uTK_Mercalto.h"

// Looks up rows of the table a tTK_MerTable maps to, filtered by the key condition MerKeyCondition
// builds from the map and the key values. Get returns the rows ordered by the key fields, Exists
// counts them, and Decode evaluates the map's decode expression.
std::unique_ptr<tTK_MercaltoDataset> tTK_MercaltoRecordGetter::Get(tTK_MerTable aTable, const QVariantList& aKeyValues)
{
    const tTK_MerDecodeMap& map = GetMerDecodeMap(aTable);
    return fProxy->CreateDataset(QStringLiteral("select * from ") + map.tablename + QStringLiteral(" where ")
                                 + MerKeyCondition(map, aKeyValues) + QStringLiteral("order by ")
                                 + map.keyFields.join(u','));
}

bool tTK_MercaltoRecordGetter::Exists(tTK_MerTable aTable, const QVariantList& aKeyValues)
{
    const tTK_MerDecodeMap& map = GetMerDecodeMap(aTable);
    auto ds = fProxy->CreateDataset(QStringLiteral("select count(*) as Num from ") + map.tablename
                                    + QStringLiteral(" where ") + MerKeyCondition(map, aKeyValues));
    // Any count above zero is true, so several matching rows still count as existing.
    return ds->FieldByName(QStringLiteral("Num")).AsInteger() > 0;
}

QString tTK_MercaltoRecordGetter::Decode(tTK_MerTable aTable, const QVariantList& aKeyValues)
{
    const tTK_MerDecodeMap& map = GetMerDecodeMap(aTable);
    auto ds =
        fProxy->CreateDataset(QStringLiteral("select ") + map.decodeexpression + QStringLiteral(" as Decoded from ")
                              + map.tablename + QStringLiteral(" where ") + MerKeyCondition(map, aKeyValues));
    // No match gives an empty string rather than an error; several matches give the first row's
    // text.
    return ds->Eof() ? QString() : ds->FieldByName(QStringLiteral("Decoded")).AsString();
}
