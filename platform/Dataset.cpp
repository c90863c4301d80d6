/*
 * Wraps one engine cursor and keeps its own position on it in fEof and fRecNo, where fRecNo counts
 * records from 1 and is 0 when the dataset stands on no row. Open builds a statement from the SQL
 * text, the bound parameters, the time-out and the forward-only flag, asks the connection's engine
 * for a cursor and steps onto the first row. A TField holds its dataset and a field index and
 * reads the current row on each call, so a field taken once follows the dataset as it moves.
 */
#include "Dataset.h"

#include "DbValues.h"
#include "Exception.h"

TDataset::TDataset(TDbConnection& aConnection) : TDbClient(aConnection)
{
}

TDataset::TDataset(std::unique_ptr<TDbCursor> aRows) : fCursor(std::move(aRows))
{
    // The memory cursor starts before its first row; this step stands on that row, or at Eof when
    // there are no rows.
    Next();
}

TDataset::~TDataset() = default;

void TDataset::SetSQL(const QString& aSql)
{
    // The open cursor belongs to the old text, so it is dropped before the text changes.
    Close();
    fSql = aSql;
}

void TDataset::Open(const TDbParams& aParams)
{
    Close();
    TDbStatement statement;
    statement.fText = TDbSqlText(fSql);
    statement.fBindings = TDbStatement::Bind(statement.fText, aParams);
    statement.fTimeout = fCommandTimeout;
    statement.fForwardOnly = fForwardOnly;
    // If OpenCursor raises, the Close above leaves the dataset closed.
    fCursor = Engine().OpenCursor(statement);
    fRecNo = 0;
    Next();
}

void TDataset::Close()
{
    fCursor.reset();
    fEof = true;
    fRecNo = 0;
}

void TDataset::CheckActive() const
{
    if (!fCursor)
        throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

bool TDataset::Eof() const
{
    return fEof;
}

bool TDataset::IsEmpty()
{
    CheckActive();
    return fEof && RecordCount() == 0;
}

void TDataset::First()
{
    CheckActive();
    // Already on the first record, so Rewind is not called.
    if (fRecNo == 1)
        return;
    fCursor->Rewind();
    fRecNo = 0;
    Next();
}

void TDataset::Next()
{
    CheckActive();
    fEof = !fCursor->Next();
    // Each step that lands on a row adds 1; stepping past the last row sets 0.
    fRecNo = fEof ? 0 : fRecNo + 1;
}

int TDataset::RecordCount()
{
    CheckActive();
    return fCursor->RecordCount();
}

int TDataset::RecNo() const
{
    return fRecNo;
}

void TDataset::SetRecNo(int aRecNo)
{
    CheckActive();
    // The number is checked against the count before moving, so a bad number leaves the position
    // unchanged.
    if (aRecNo < 1 || aRecNo > RecordCount())
        throw Exception(QStringLiteral("Record %1 not found").arg(aRecNo));
    // Going back, or starting from RecNo 0, restarts at record 1. Going from record 2 to record 5
    // calls Next three times.
    if (aRecNo < fRecNo || fRecNo == 0)
        First();
    while (fRecNo < aRecNo && !fEof)
        Next();
}

int TDataset::FieldCount() const
{
    CheckActive();
    return int(fCursor->FieldNames().size());
}

const QStringList& TDataset::FieldNames() const
{
    CheckActive();
    return fCursor->FieldNames();
}

std::optional<TField> TDataset::FindField(const QString& aName) const
{
    CheckActive();
    const QStringList& names = fCursor->FieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(aName, Qt::CaseInsensitive) == 0)
            return TField(*this, i);
    return std::nullopt;
}

TField TDataset::FieldByName(const QString& aName) const
{
    if (auto field = FindField(aName))
        return *field;
    throw Exception(QStringLiteral("Field '%1' not found").arg(aName));
}

TField TDataset::Fields(int aIndex) const
{
    if (aIndex < 0 || aIndex >= FieldCount())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    return TField(*this, aIndex);
}

const TDbCursor& TDataset::CurrentRow() const
{
    CheckActive();
    // A TField read at Eof raises here instead of reading the cursor past its rows.
    if (fEof)
        throw Exception(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted"));
    return *fCursor;
}

const QString& TField::FieldName() const
{
    return fDataset->FieldNames()[fIndex];
}
QVariant TField::Value() const
{
    return fDataset->CurrentRow().Value(fIndex);
}
bool TField::IsNull() const
{
    return DbValues::IsNull(Value());
}
QString TField::AsString() const
{
    return DbValues::ToString(Value());
}
QByteArray TField::AsUtf8() const
{
    return fDataset->CurrentRow().Utf8(fIndex);
}
int TField::AsInteger() const
{
    return int(DbValues::ToLargeInt(Value()));
}
qint64 TField::AsLargeInt() const
{
    return DbValues::ToLargeInt(Value());
}
Currency TField::AsCurrency() const
{
    return DbValues::ToCurrency(Value());
}
double TField::AsFloat() const
{
    return DbValues::ToFloat(Value());
}
TDateTime TField::AsDateTime() const
{
    return DbValues::ToDateTime(Value());
}
bool TField::AsBoolean() const
{
    return DbValues::ToBoolean(Value());
}
