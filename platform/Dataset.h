#pragma once

#include "Currency.h"
#include "DbConnection.h"
#include "TDateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class TDataset;

// One field of a dataset's current record. A null reads as empty text, 0 or the zero date.
class TField
{
public:
    const QString& FieldName() const;
    // The value as the engine gives it (date-times as TDateTime; a null is a typed null).
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    // AsString's text as UTF-8 bytes, read without a detour through UTF-16 where the engine keeps
    // text as UTF-8: the way to read a long text that goes on as UTF-8 (a stored receipt to parse).
    QByteArray AsUtf8() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    Currency AsCurrency() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;

private:
    friend class TDataset;
    TField(const TDataset& aDataset, int aIndex) : fDataset(&aDataset), fIndex(aIndex) {}
    const TDataset* fDataset;
    int fIndex;
};

// The rows of a query. Open runs the SQL text with its named parameters and stands on the first
// row; the dataset is then read with Next up to Eof, and First goes back. The record count is the
// size of the whole result, known from the start.
// How the engine keeps the rows: SQL Server results are read whole at Open (its session serves one
// pending result at a time) unless the dataset is forward-only; embedded results stream from the file
// one row at a time. A streamed result's count is asked of the database, and First after reading on
// runs the statement again.
class TDataset : private TDbClient
{
public:
    explicit TDataset(TDbConnection& aConnection);
    // Rows held in memory and belonging to no connection, standing on the first; Open raises.
    explicit TDataset(std::unique_ptr<TDbCursor> aRows);
    ~TDataset() override;

    const QString& SQL() const { return fSql; }
    void SetSQL(const QString& aSql);
    // Seconds a statement may run; 0 keeps the driver's default.
    int CommandTimeout() const { return fCommandTimeout; }
    void SetCommandTimeout(int aSeconds) { fCommandTimeout = aSeconds; }
    // Rows read once from first to last, while other statements may run on the connection: SQL Server
    // then streams them on a session of their own instead of reading them whole at Open. Set before Open.
    // That session sees what the connection has committed only; the record count of a query with an
    // "order by" cannot be asked of SQL Server, which refuses one in the count's derived table.
    bool ForwardOnly() const { return fForwardOnly; }
    void SetForwardOnly(bool aValue) { fForwardOnly = aValue; }

    // Raises an Exception with the driver's message when the statement fails.
    void Open(const TDbParams& aParams = {});
    void Close();
    bool Active() const { return fCursor != nullptr; }

    bool Eof() const;
    bool IsEmpty();
    void First();
    void Next();
    int RecordCount();
    // 1 for the first record; 0 at the end.
    int RecNo() const;
    // Stands on record aRecNo, 1 for the first; going back reads again from the first record.
    // Raises "Record <n> not found" for a number outside 1 to RecordCount, and then stays put.
    void SetRecNo(int aRecNo);

    int FieldCount() const;
    const QStringList& FieldNames() const;
    // Names compare ignoring case. FieldByName raises "Field '<name>' not found".
    TField FieldByName(const QString& aName) const;
    std::optional<TField> FindField(const QString& aName) const;
    TField Fields(int aIndex) const;

private:
    friend class TField;
    void ConnectionClosing() override { Close(); }
    void CheckActive() const;
    // The cursor standing on a row; raises on a closed dataset or past the end.
    const TDbCursor& CurrentRow() const;

    QString fSql;
    int fCommandTimeout = 0;
    bool fForwardOnly = false;
    std::unique_ptr<TDbCursor> fCursor;
    bool fEof = true;
    int fRecNo = 0;
};
