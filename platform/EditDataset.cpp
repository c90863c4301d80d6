/*
 * Open reads the whole result into fRows and fFieldNames. Edit copies the current row into
 * fBuffer, Insert and Append add an empty row, and SetFieldValue changes only the buffer. Post
 * writes the buffer to fTableName as parameterised SQL, and WhereAsRead ties updates and deletes
 * to the values as read. fCurrent, fState, fBuffer and fStale form the shared state, and leaving a
 * row goes through CheckBrowseMode, which posts or cancels first. The grid reads the buffer for
 * the row being edited.
 */
#include "EditDataset.h"

#include "DbValues.h"
#include "Exception.h"
#include "TDateTime.h"

#include <algorithm>

namespace {

// Two nulls are equal and a null never equals a value. Other values compare by their ToString
// text, so int 1 and qlonglong 1 match.
bool SameValue(const QVariant& aA, const QVariant& aB)
{
    const bool nullA = DbValues::IsNull(aA), nullB = DbValues::IsNull(aB);
    if (nullA || nullB)
        return nullA == nullB;
    // A bit column reads as a flag on SQL Server and as a number elsewhere; the grid stores 1 or 0.
    if (aA.metaType() == QMetaType::fromType<bool>() || aB.metaType() == QMetaType::fromType<bool>())
        return DbValues::ToBoolean(aA) == DbValues::ToBoolean(aB);
    return DbValues::ToString(aA) == DbValues::ToString(aB);
}

// The type a null is sent with: that of the value the column held, text when it held none.
TFieldType ParamType(const QVariant& aLike)
{
    // Only these exact types map to their kind; any other, QDateTime included, is sent as wide
    // string.
    const QMetaType type = aLike.metaType();
    if (type == QMetaType::fromType<int>())
        return ftInteger;
    if (type == QMetaType::fromType<qlonglong>())
        return ftLargeint;
    if (type == QMetaType::fromType<bool>())
        return ftBoolean;
    if (type == QMetaType::fromType<double>())
        return ftFloat;
    if (type == QMetaType::fromType<TDateTime>())
        return ftDateTime;
    return ftWideString;
}

QString Column(const QString& aName)
{
    // The name is bracket-quoted with any ']' doubled: "a]b" becomes "[a]]b]".
    return u'[' + QString(aName).replace(u']', QStringLiteral("]]")) + u']';
}

}

TEditDataset::TEditDataset(TDbConnection& aConnection) : TDbClient(aConnection)
{
}

TEditDataset::~TEditDataset() = default;

void TEditDataset::Open()
{
    // Close clears the old rows and state first, so a reopen never mixes old and new rows.
    Close();
    TDbStatement statement;
    statement.fText = TDbSqlText(fSql);
    {
        // The cursor goes out of scope at once: the statement holds nothing once the rows are read.
        std::unique_ptr<TDbCursor> cursor = Engine().OpenCursor(statement);
        fFieldNames = cursor->FieldNames();
        while (cursor->Next()) {
            // Each row holds one slot per field, in field order.
            TRow row(size_t(fFieldNames.size()));
            for (int i = 0; i < fFieldNames.size(); ++i)
                row[size_t(i)] = cursor->Value(i);
            fRows.push_back(std::move(row));
        }
    }
    fActive = true;
    // With no rows nothing is current (-1).
    fCurrent = fRows.empty() ? -1 : 0;
    NotifyRows();
    Scrolled();
}

void TEditDataset::Close()
{
    // The old flag is kept so that closing a closed dataset notifies nothing.
    const bool wasActive = fActive;
    fActive = false;
    fRows.clear();
    fBuffer.clear();
    fCurrent = -1;
    fState = dsBrowse;
    fStale = false;
    if (wasActive)
        NotifyRows();
}

void TEditDataset::Refresh()
{
    CheckActive();
    // Leaving edit or insert first (posting or cancelling) means the copy below is the row as
    // posted.
    CheckBrowseMode();
    // The row is copied because Open clears fRows.
    const std::optional<TRow> current = fCurrent >= 0 ? std::optional<TRow>(fRows[size_t(fCurrent)]) : std::nullopt;
    Open();
    if (!current)
        return;
    for (int i = 0; i < RecordCount(); ++i) {
        bool same = true;
        // Only the key fields are compared; with no key fields the first row matches. When no row
        // matches, the position Open chose (the first row) stays.
        for (const QString& key : fKeyFields)
            same = same && SameValue(fRows[size_t(i)][size_t(FieldIndex(key))], (*current)[size_t(FieldIndex(key))]);
        if (same) {
            fCurrent = i;
            NotifyRows();
            Scrolled();
            return;
        }
    }
}

void TEditDataset::CheckActive() const
{
    if (!fActive)
        throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TEditDataset::CheckCurrent() const
{
    CheckActive();
    if (fCurrent < 0)
        throw Exception(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted"));
}

bool TEditDataset::Modified() const
{
    // A new row counts as modified as soon as any field holds a non-null value.
    if (fState == dsInsert)
        return std::any_of(fBuffer.begin(), fBuffer.end(), [](const QVariant& v) { return !DbValues::IsNull(v); });
    return fState == dsEdit && !ChangedFields().empty();
}

QStringList TEditDataset::ChangedFieldNames() const
{
    QStringList names;
    if (fState == dsEdit)
        for (int i : ChangedFields())
            names << fFieldNames[i];
    return names;
}

void TEditDataset::MoveTo(int aRow)
{
    CheckActive();
    if (aRow == fCurrent)
        return;
    if (aRow < 0 || aRow >= RecordCount())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(aRow));
    // An untouched new row is dropped on leaving it, and the rows after it move up.
    const int target = (fState == dsInsert && !Modified() && fCurrent < aRow) ? aRow - 1 : aRow;
    CheckBrowseMode();
    const int previous = fCurrent;
    fCurrent = target;
    // Both the old and the new position are repainted.
    NotifyRow(previous);
    NotifyRow(fCurrent);
    Scrolled();
}

int TEditDataset::FieldIndex(const QString& aName) const
{
    // The match ignores case and the first one wins; -1 when there is none.
    for (int i = 0; i < fFieldNames.size(); ++i)
        if (fFieldNames[i].compare(aName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::optional<TEditField> TEditDataset::FindField(const QString& aName)
{
    CheckActive();
    const int index = FieldIndex(aName);
    // The field keeps a pointer to this dataset and an index into fFieldNames, which the next Open
    // replaces.
    return index < 0 ? std::nullopt : std::optional<TEditField>(TEditField(*this, index));
}

TEditField TEditDataset::FieldByName(const QString& aName)
{
    if (auto field = FindField(aName))
        return *field;
    throw Exception(QStringLiteral("Field '%1' not found").arg(aName));
}

void TEditDataset::Edit()
{
    CheckCurrent();
    // Calling Edit while already editing or inserting keeps the buffer as typed.
    if (fState != dsBrowse)
        return;
    fBuffer = fRows[size_t(fCurrent)];
    fState = dsEdit;
    NotifyRow(fCurrent);
}

void TEditDataset::Insert()
{
    CheckActive();
    CheckBrowseMode();
    // The new row goes at the current position, or at 0 when empty, and the current row moves
    // down.
    AddRow(std::max(fCurrent, 0));
}

void TEditDataset::Append()
{
    CheckActive();
    CheckBrowseMode();
    AddRow(RecordCount());
}

void TEditDataset::AddRow(int aAt)
{
    // The empty row is also put in fRows, so fRows[fCurrent] exists for ChangedFields and Cancel.
    fRows.insert(fRows.begin() + aAt, TRow(size_t(fFieldNames.size())));
    fCurrent = aAt;
    fBuffer = fRows[size_t(aAt)];
    fState = dsInsert;
    NotifyRows();
    Scrolled();
}

void TEditDataset::SetFieldValue(int aIndex, const QVariant& aValue)
{
    CheckCurrent();
    if (fState == dsBrowse)
        throw Exception(QStringLiteral("Dataset not in edit or insert mode"));
    // Empty text is stored as null, so Modified and InsertRow treat it as unset.
    const bool emptyText = aValue.metaType() == QMetaType::fromType<QString>() && aValue.toString().isEmpty();
    fBuffer[size_t(aIndex)] = emptyText ? QVariant() : aValue;
    NotifyRow(fCurrent);
}

std::vector<int> TEditDataset::ChangedFields() const
{
    std::vector<int> changed;
    // Compares against fRows[fCurrent], so a current row must exist.
    const TRow& read = fRows[size_t(fCurrent)];
    for (size_t i = 0; i < fBuffer.size(); ++i)
        if (!SameValue(fBuffer[i], read[i]))
            changed.push_back(int(i));
    return changed;
}

void TEditDataset::Post()
{
    CheckActive();
    if (fState == dsBrowse)
        return;
    // A throwing handler stops the post before any SQL runs.
    if (BeforePost)
        BeforePost(*this);
    if (fState == dsInsert)
        InsertRow();
    else
        UpdateRow();
    // The state is reset only after the write succeeds; a throw leaves edit or insert state and
    // the buffer as typed.
    fState = dsBrowse;
    fStale = false;
    NotifyRow(fCurrent);
    if (AfterPost)
        AfterPost(*this);
}

void TEditDataset::InsertRow()
{
    QStringList columns, values;
    TDbParams params;
    for (int i = 0; i < fFieldNames.size(); ++i) {
        const QVariant& value = fBuffer[size_t(i)];
        // Null fields are left out, so their columns take the table's defaults.
        if (DbValues::IsNull(value))
            continue;
        columns << Column(fFieldNames[i]);
        values << QStringLiteral(":v%1").arg(i);
        params.push_back({QStringLiteral("v%1").arg(i), value, ParamType(value)});
    }
    // An all-null buffer inserts with "default values".
    const QString sql =
        columns.isEmpty() ? QStringLiteral("insert into %1 default values").arg(fTableName)
                          : QStringLiteral("insert into %1 (%2) values (%3)")
                                .arg(fTableName, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    const TDbSqlText text(sql);
    Engine().PrepareCommand(text, 0)->Execute(TDbStatement::Bind(text, params));
    // When ReadRow finds nothing, because a key is missing or null, the buffer stands as the row.
    fRows[size_t(fCurrent)] = ReadRow(fBuffer).value_or(fBuffer);
}

void TEditDataset::UpdateRow()
{
    // An unchanged row sends no SQL.
    const std::vector<int> changed = ChangedFields();
    if (changed.empty())
        return;
    QStringList assignments;
    TDbParams params;
    for (int i : changed) {
        assignments << QStringLiteral("%1=:v%2").arg(Column(fFieldNames[i])).arg(i);
        // The type comes from the value as read, so clearing an int column sends a null of
        // ftInteger.
        params.push_back(
            {QStringLiteral("v%1").arg(i), fBuffer[size_t(i)], ParamType(fRows[size_t(fCurrent)][size_t(i)])});
    }
    const QString where = WhereAsRead(changed, params);
    const TDbSqlText text(QStringLiteral("update %1 set %2").arg(fTableName, assignments.join(QStringLiteral(", ")))
                          + where);
    // Zero rows affected means the row no longer matches as read. fStale lets a later Cancel read
    // it again.
    if (Engine().PrepareCommand(text, 0)->Execute(TDbStatement::Bind(text, params)) == 0) {
        fStale = true;
        throw Exception(RecordChangedMessage);
    }
    fRows[size_t(fCurrent)] = ReadRow(fBuffer).value_or(fBuffer);
}

void TEditDataset::DeleteRow()
{
    TDbParams params;
    // Passing no changed fields makes the delete match only key and guard fields.
    const TDbSqlText text(QStringLiteral("delete from %1").arg(fTableName) + WhereAsRead({}, params));
    if (Engine().PrepareCommand(text, 0)->Execute(TDbStatement::Bind(text, params)) == 0) {
        fStale = true;
        throw Exception(RecordChangedMessage);
    }
}

QString TEditDataset::WhereAsRead(const std::vector<int>& aFields, TDbParams& aParams) const
{
    // With no keys this raises, so no update or delete is ever sent without a where clause.
    if (fKeyFields.isEmpty())
        throw Exception(QStringLiteral("No key fields are set for table %1").arg(fTableName));
    std::vector<int> matched;
    // The match uses key fields, then guards, then the changed fields; names the table lacks are
    // skipped.
    for (const QStringList* names : {&fKeyFields, &fGuardFields})
        for (const QString& name : *names)
            if (int index = FieldIndex(name); index >= 0)
                matched.push_back(index);
    matched.insert(matched.end(), aFields.begin(), aFields.end());
    QStringList conditions;
    const TRow& read = fRows[size_t(fCurrent)];
    for (size_t n = 0; n < matched.size(); ++n) {
        const int i = matched[n];
        // A field listed twice, such as a changed key field, is matched only once.
        if (std::find(matched.begin(), matched.begin() + qsizetype(n), i) != matched.begin() + qsizetype(n))
            continue;
        const QVariant& old = read[size_t(i)];
        // A null as read needs "is null", since "=" never matches null.
        if (DbValues::IsNull(old)) {
            conditions << Column(fFieldNames[i]) + QStringLiteral(" is null");
            continue;
        }
        conditions << QStringLiteral("%1=:o%2").arg(Column(fFieldNames[i])).arg(i);
        // The "o" parameters hold old values and stay apart from the "v" parameters that hold new
        // ones.
        aParams.push_back({QStringLiteral("o%1").arg(i), old, ParamType(old)});
    }
    return QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
}

std::optional<TEditDataset::TRow> TEditDataset::ReadRow(const TRow& aRow)
{
    QStringList conditions;
    TDbParams params;
    for (const QString& key : fKeyFields) {
        const int i = FieldIndex(key);
        // When any key is missing or null, no query is sent.
        if (i < 0 || DbValues::IsNull(aRow[size_t(i)]))
            return std::nullopt;
        conditions << QStringLiteral("%1=:k%2").arg(Column(fFieldNames[i])).arg(i);
        params.push_back({QStringLiteral("k%1").arg(i), aRow[size_t(i)], ParamType(aRow[size_t(i)])});
    }
    TDbStatement statement;
    statement.fText = TDbSqlText(
        QStringLiteral("select * from %1 where %2").arg(fTableName, conditions.join(QStringLiteral(" and "))));
    statement.fBindings = TDbStatement::Bind(statement.fText, params);
    std::unique_ptr<TDbCursor> cursor = Engine().OpenCursor(statement);
    if (!cursor->Next())
        return std::nullopt;
    // The row starts from aRow, so fields the select does not return keep their values; columns
    // are matched by name.
    TRow row = aRow;
    const QStringList& names = cursor->FieldNames();
    for (int c = 0; c < names.size(); ++c)
        if (int i = FieldIndex(names[c]); i >= 0)
            row[size_t(i)] = cursor->Value(c);
    return row;
}

void TEditDataset::Cancel()
{
    CheckActive();
    const bool inserting = fState == dsInsert;
    // Reads and clears the stale flag in one step.
    const bool stale = std::exchange(fStale, false);
    fState = dsBrowse;
    if (inserting) {
        DropCurrentRow();
        return;
    }
    // After a refused write the row is read again, and it is dropped when it is gone.
    if (stale && fCurrent >= 0) {
        std::optional<TRow> now = ReadRow(fRows[size_t(fCurrent)]);
        if (!now) {
            DropCurrentRow();
            return;
        }
        fRows[size_t(fCurrent)] = *now;
    }
    NotifyRow(fCurrent);
}

void TEditDataset::Delete()
{
    // A new row exists only in memory, so deleting it just cancels it.
    if (fState == dsInsert) {
        Cancel();
        return;
    }
    CheckCurrent();
    if (BeforeDelete)
        BeforeDelete(*this);
    DeleteRow();
    // The state is reset only after the delete succeeded; if DeleteRow throws, the row stays.
    fState = dsBrowse;
    fStale = false;
    DropCurrentRow();
}

void TEditDataset::DropCurrentRow()
{
    // Needs a current row. With 3 rows, deleting row 2 makes row 1 current; deleting the only row
    // leaves -1.
    fRows.erase(fRows.begin() + fCurrent);
    fCurrent = std::min(fCurrent, RecordCount() - 1);
    NotifyRows();
    Scrolled();
}

void TEditDataset::CheckBrowseMode()
{
    if (fState == dsBrowse)
        return;
    if (Modified())
        Post();
    else
        Cancel();
}

void TEditDataset::Scrolled()
{
    if (AfterScroll)
        AfterScroll(*this);
}

QVariant TEditDataset::GridValue(int aRow, int aField) const
{
    // The row being edited shows the buffer, not the values as read.
    const TRow& row = (aRow == fCurrent && fState != dsBrowse) ? fBuffer : fRows[size_t(aRow)];
    return row[size_t(aField)];
}

TGridSource::TRowState TEditDataset::GridRowState() const
{
    return fState == dsInsert ? rsInsert : fState == dsEdit ? rsEdit : rsBrowse;
}

void TEditDataset::GridSetValue(int aField, const QVariant& aValue)
{
    // Edit does nothing when already editing, so successive grid edits add up in one buffer.
    Edit();
    SetFieldValue(aField, aValue);
}

const QString& TEditField::FieldName() const
{
    return fDataset->fFieldNames[fIndex];
}

QVariant TEditField::Value() const
{
    fDataset->CheckCurrent();
    return fDataset->GridValue(fDataset->fCurrent, fIndex);
}

QVariant TEditField::OldValue() const
{
    fDataset->CheckCurrent();
    return fDataset->fState == dsInsert ? QVariant() : fDataset->fRows[size_t(fDataset->fCurrent)][size_t(fIndex)];
}

bool TEditField::IsNull() const
{
    return DbValues::IsNull(Value());
}

QString TEditField::AsString() const
{
    return DbValues::ToString(Value());
}

int TEditField::AsInteger() const
{
    return int(DbValues::ToLargeInt(Value()));
}

bool TEditField::AsBoolean() const
{
    return DbValues::ToBoolean(Value());
}

void TEditField::SetValue(const QVariant& aValue)
{
    fDataset->SetFieldValue(fIndex, aValue);
}
