#pragma once

#include "DbConnection.h"
#include "GridSource.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class TEditDataset;

enum TDataSetState { dsBrowse, dsEdit, dsInsert };

// One field of an editable dataset's current row.
class TEditField
{
public:
    const QString& FieldName() const;
    // The value being edited; a null reads as empty text, 0 or false.
    QVariant Value() const;
    // The value as read from the database (null on a new row).
    QVariant OldValue() const;
    bool IsNull() const;
    QString AsString() const;
    int AsInteger() const;
    bool AsBoolean() const;
    // The row must be in edit or insert state. An empty text is stored as null.
    void SetValue(const QVariant& aValue);

private:
    friend class TEditDataset;
    TEditField(TEditDataset& aDataset, int aIndex) : fDataset(&aDataset), fIndex(aIndex) {}
    TEditDataset* fDataset;
    int fIndex;
};

// The rows of one table, read whole into memory and edited there; each change is written back a row
// at a time. Open reads every row and lets go of the statement, so nothing stays locked. Post writes
// the current row with parameters: an insert names only the columns given a value (the others take
// their defaults), an update sets only the changed columns. Updates and deletes find the row by its
// key, by the guard fields as read and by the old values of the changed columns: when another program
// changed those meanwhile, no row matches and the write is refused. The written row is then read
// again, so defaults and the database's own values show.
//
// Any error (a handler's, EAbort included, or the database's) leaves the state and the values the
// user typed as they were, and reaches the caller.
class TEditDataset : public TGridSource, private TDbClient
{
public:
    using THandler = std::function<void(TEditDataset&)>;
    static inline const QString RecordChangedMessage =
        QStringLiteral("The record was changed or deleted by another program since it was read");

    explicit TEditDataset(TDbConnection& aConnection);
    ~TEditDataset() override;

    void SetSQL(const QString& aSql) { fSql = aSql; }
    // The table that posts and deletes write to.
    void SetTableName(const QString& aName) { fTableName = aName; }
    void SetKeyFields(const QStringList& aFields) { fKeyFields = aFields; }
    // Fields that other programs advance; every update and delete requires them as read. A field the
    // table lacks is left out.
    void SetGuardFields(const QStringList& aFields) { fGuardFields = aFields; }

    void Open();
    void Close();
    bool Active() const { return fActive; }
    // Reads every row again and stays on the row with the same key when it is still there.
    void Refresh();

    TDataSetState State() const { return fState; }
    bool Modified() const;
    // The fields of the row being edited whose values differ from the row as read.
    QStringList ChangedFieldNames() const;
    int RecordCount() const { return int(fRows.size()); }
    bool IsEmpty() const { return fRows.empty(); }
    // 0 for the first row; -1 when there is none.
    int RecNo() const { return fCurrent; }
    // Leaves the current row (CheckBrowseMode) and makes aRow current.
    void MoveTo(int aRow);

    const QStringList& FieldNames() const { return fFieldNames; }
    std::optional<TEditField> FindField(const QString& aName);
    // Raises "Field '<name>' not found".
    TEditField FieldByName(const QString& aName);

    void Edit();
    // A new empty row before the current one (Insert) or after the last (Append).
    void Insert();
    void Append();
    void Post();
    void Cancel();
    // Deleting a new row cancels it.
    void Delete();
    // Posts a changed row; leaves an unchanged row or an untouched new row silently.
    void CheckBrowseMode();

    THandler BeforePost;
    THandler BeforeDelete;
    THandler AfterPost;
    THandler AfterScroll;

    // --- TGridSource
    const QStringList& GridFieldNames() const override { return fFieldNames; }
    int GridRowCount() const override { return RecordCount(); }
    QVariant GridValue(int aRow, int aField) const override;
    int GridCurrentRow() const override { return fCurrent; }
    TRowState GridRowState() const override;
    void GridMoveTo(int aRow) override { MoveTo(aRow); }
    void GridSetValue(int aField, const QVariant& aValue) override;
    void GridCancel() override { Cancel(); }

private:
    friend class TEditField;
    using TRow = std::vector<QVariant>;

    void ConnectionClosing() override { Close(); }
    void CheckActive() const;
    void CheckCurrent() const;
    int FieldIndex(const QString& aName) const;
    void AddRow(int aAt);
    void SetFieldValue(int aIndex, const QVariant& aValue);
    std::vector<int> ChangedFields() const;
    void InsertRow();
    void UpdateRow();
    void DeleteRow();
    // The row with the key of aRow as the database holds it now; nothing when it is gone.
    std::optional<TRow> ReadRow(const TRow& aRow);
    // " where ..." matching aRow by key, guards and the old values of aFields.
    QString WhereAsRead(const std::vector<int>& aFields, TDbParams& aParams) const;
    // Removes the current row from memory; the next one (or the last) becomes current.
    void DropCurrentRow();
    void Scrolled();

    QString fSql;
    QString fTableName;
    QStringList fKeyFields;
    QStringList fGuardFields;
    bool fActive = false;
    QStringList fFieldNames;
    std::vector<TRow> fRows;   // as read
    TRow fBuffer;              // the current row as being edited
    int fCurrent = -1;
    TDataSetState fState = dsBrowse;
    // A write was refused: a cancel then reads the row again.
    bool fStale = false;
};
