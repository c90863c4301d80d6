#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class Exception;
struct sqlite3;
struct sqlite3_stmt;

// How long a connection waits for a lock that another connection holds on the file.
inline constexpr int kSqliteBusyTimeoutMs = 30000;

// Raises the failures of SQLite that its own message leaves unclear, for the result aResult (plain or
// extended) of a statement on aDatabase; returns for any other. A file that another connection kept
// locked for all of the wait is EDbBusy, naming the file and the wait. A file in WAL mode in a folder
// where this user may not create the files its connections share is said to be so.
void RaiseSqliteFailure(sqlite3* aDatabase, int aResult);

// One statement on an open SQLite connection, run through SQLite's own interface and finalised with
// the object. Its values read as the Qt driver reads them: integers as qlonglong, reals as double,
// text as QString, blobs as QByteArray, a null as a null QString. Errors raise an Exception with
// SQLite's message, or as RaiseSqliteFailure words them.
class TSqliteStatement
{
public:
    // Prepares the one statement of aSql; text after it other than blanks is refused.
    TSqliteStatement(sqlite3* aDatabase, const QString& aSql);

    int ColumnCount() const;
    // The columns' names, double quotes left out.
    QStringList ColumnNames() const;
    // Binds one value per parameter position: a null (a null string or byte array too) as null,
    // integers and booleans as integers, doubles as reals, byte arrays as blobs, anything else as
    // its text. Raises "Parameter count mismatch" when the statement has another number of them.
    void BindAll(const std::vector<QVariant>& aValues);
    // Moves to the next row. Past the last one it returns false and lets go of the statement's read lock.
    bool Step();
    // Back to before the first row, with the same bindings.
    void Reset();

    // A value of the row the statement stands on.
    QVariant Value(int aColumn) const;
    // A text value's bytes as stored, when they read back as the same text (well-formed UTF-8 that
    // SQLite turns into UTF-16 unchanged); nothing for other values and other bytes.
    std::optional<QByteArray> StoredUtf8(int aColumn) const;

private:
    // Raises the failure aResult with the message SQLite holds for the connection.
    [[noreturn]] void Raise(int aResult) const;

    struct TFinalize
    {
        void operator()(sqlite3_stmt* aStatement) const;
    };
    sqlite3* fDatabase;
    std::unique_ptr<sqlite3_stmt, TFinalize> fStatement;
};
