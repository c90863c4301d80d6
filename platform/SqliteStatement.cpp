/*
 * Wraps one prepared SQLite statement and turns SQLite's result codes into this program's
 * exceptions. The constructor prepares the text and refuses a second statement in it. BindAll
 * fills the parameters through Bind, Step moves through the rows and resets the statement when it
 * is done or fails, and Value and StoredUtf8 read columns of the current row. Every failure goes
 * through Raise, which first lets RaiseSqliteFailure throw its clearer message for a busy file or
 * a WAL folder, and otherwise throws SQLite's own message for the connection.
 */
#include "SqliteStatement.h"

#include "DbEngine.h"
#include "DbValues.h"
#include "Exception.h"

#include <QByteArrayView>
#include <sqlite3.h>

namespace {

// Besides what DbValues::IsNull reports, a string or byte array whose own isNull holds binds as
// null, so an empty but non-null string still binds as empty text.
bool BindsAsNull(const QVariant& aValue)
{
    if (DbValues::IsNull(aValue))
        return true;
    if (aValue.typeId() == QMetaType::QString)
        return aValue.toString().isNull();
    if (aValue.typeId() == QMetaType::QByteArray)
        return aValue.toByteArray().isNull();
    return false;
}

// Returns SQLite's result code instead of raising it, so BindAll decides how the failure is
// reported.
int Bind(sqlite3_stmt* aStatement, int aPosition, const QVariant& aValue)
{
    if (BindsAsNull(aValue))
        return sqlite3_bind_null(aStatement, aPosition);
    switch (aValue.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = aValue.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because bytes is a local
        // that is destroyed when this function returns.
        return sqlite3_bind_blob64(aStatement, aPosition, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool: return sqlite3_bind_int(aStatement, aPosition, aValue.toInt());
    case QMetaType::UInt:
    // UInt goes through the 64-bit call, so a value above the int range, such as 3000000000, is
    // not stored as a negative number.
    case QMetaType::LongLong: return sqlite3_bind_int64(aStatement, aPosition, aValue.toLongLong());
    case QMetaType::Double: return sqlite3_bind_double(aStatement, aPosition, aValue.toDouble());
    default: {
        const QString text = aValue.toString();
        // The length is given in bytes, so a 5-character string passes 10; any type not listed
        // above binds as the text that toString gives for it.
        return sqlite3_bind_text16(aStatement, aPosition, text.utf16(), int(text.size() * sizeof(char16_t)),
                                   SQLITE_TRANSIENT);
    }
    }
}

// SQLite turns stored UTF-8 into UTF-16 unchanged when it is well-formed and holds neither U+FFFE nor
// U+FFFF, which it reads as U+FFFD.
bool ReadsUnchanged(QByteArrayView aUtf8)
{
    if (!aUtf8.isValidUtf8())
        return false;
    // Found by the byte (the library's search for a longer run is much slower).
    for (qsizetype at = aUtf8.indexOf('\xEF'); at >= 0; at = aUtf8.indexOf('\xEF', at + 1))
        if (at + 2 < aUtf8.size() && uchar(aUtf8[at + 1]) == 0xBF && (uchar(aUtf8[at + 2]) & 0xFE) == 0xBE)
            return false;
    // No EF BF BE or EF BF BF run was found; these are the UTF-8 forms of U+FFFE and U+FFFF, and
    // masking the third byte with 0xFE catches both.
    return true;
}

}

void RaiseSqliteFailure(sqlite3* aDatabase, int aResult)
{
    const QString file = QString::fromUtf8(sqlite3_db_filename(aDatabase, "main"));
    // Only the low byte, the primary code, is compared, so extended busy codes also take this
    // branch.
    if ((aResult & 0xff) == SQLITE_BUSY) {
        // The wait is the connection's own, which a session may have changed.
        int waited = 0;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(aDatabase, "PRAGMA busy_timeout", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            waited = sqlite3_column_int(statement, 0);
        // Finalising a null statement does nothing, so this line runs whether or not prepare
        // succeeded.
        sqlite3_finalize(statement);
        throw EDbBusy(
            QStringLiteral(
                "Database file \"%1\" is busy: another connection kept it locked for the %2 s this one waited")
                .arg(file, QString::number(waited / 1000.0)));
    }
    // SQLite says "attempt to write a readonly database", also to a connection that only reads.
    if (aResult == SQLITE_READONLY_DIRECTORY)
        throw Exception(QStringLiteral("Database file \"%1\" cannot be used from its folder: it is kept in WAL mode, "
                                       "whose connections share the files \"%1-shm\" and \"%1-wal\" beside it, and "
                                       "this user may not create them there")
                            .arg(file));
}

// The deleter of fStatement, so the statement is finalised when its TSqliteStatement is destroyed.
void TSqliteStatement::TFinalize::operator()(sqlite3_stmt* aStatement) const
{
    sqlite3_finalize(aStatement);
}

TSqliteStatement::TSqliteStatement(sqlite3* aDatabase, const QString& aSql) : fDatabase(aDatabase)
{
    const QByteArray sql = aSql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // The byte length is passed, so no terminator is needed; tail is set to the first byte after
    // the first statement.
    if (const int result = sqlite3_prepare_v2(fDatabase, sql.constData(), int(sql.size()), &statement, &tail);
        result != SQLITE_OK)
        Raise(result);
    // The statement is owned before the check below, so when the exception leaves the constructor,
    // the already constructed member finalises it.
    fStatement.reset(statement);
    if (!QByteArrayView(tail, sql.constData() + sql.size()).trimmed().isEmpty())
        throw Exception(QStringLiteral("Unable to execute multiple statements at a time"));
}

int TSqliteStatement::ColumnCount() const
{
    return sqlite3_column_count(fStatement.get());
}

QStringList TSqliteStatement::ColumnNames() const
{
    QStringList names;
    // remove drops every double quote in the name, including any inside it, not only quotes at its
    // ends.
    for (int i = 0; i < ColumnCount(); ++i)
        names << QString::fromUtf8(sqlite3_column_name(fStatement.get(), i)).remove(u'"');
    return names;
}

void TSqliteStatement::BindAll(const std::vector<QVariant>& aValues)
{
    // SQLite numbers its parameters from 1, which is why the loop below binds value i at position
    // i + 1.
    if (sqlite3_bind_parameter_count(fStatement.get()) != int(aValues.size()))
        throw Exception(QStringLiteral("Parameter count mismatch"));
    for (size_t i = 0; i < aValues.size(); ++i)
        if (const int result = Bind(fStatement.get(), int(i + 1), aValues[i]); result != SQLITE_OK)
            Raise(result);
}

bool TSqliteStatement::Step()
{
    const int result = sqlite3_step(fStatement.get());
    if (result == SQLITE_ROW)
        return true;
    // Done or failed, the statement is reset at once, which lets go of its locks.
    if (result != SQLITE_DONE) {
        try {
            // The reset in the catch releases the statement's locks even while the error
            // propagates to the caller.
            Raise(result);
        } catch (...) {
            Reset();
            throw;
        }
    }
    // After a reset, a further Step runs the statement again from its first row.
    Reset();
    return false;
}

void TSqliteStatement::Reset()
{
    // A failed step's error comes back here too: it was raised already.
    sqlite3_reset(fStatement.get());
}

QVariant TSqliteStatement::Value(int aColumn) const
{
    sqlite3_stmt* statement = fStatement.get();
    // The type is that of the value in this row, not of the declared column, so a single column
    // can yield different types from one row to the next.
    switch (sqlite3_column_type(statement, aColumn)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(statement, aColumn));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, aColumn);
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, aColumn));
        return QByteArray(bytes, sqlite3_column_bytes(statement, aColumn));
    }
    // A null is returned as a null QString, to match the Qt driver.
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
    default: {
        const auto* text = static_cast<const QChar*>(sqlite3_column_text16(statement, aColumn));
        // column_text16 is called before column_bytes16, so the length is that of the converted
        // UTF-16 text; dividing it by 2 gives the character count.
        return QString(text, sqlite3_column_bytes16(statement, aColumn) / qsizetype(sizeof(QChar)));
    }
    }
}

std::optional<QByteArray> TSqliteStatement::StoredUtf8(int aColumn) const
{
    sqlite3_stmt* statement = fStatement.get();
    if (sqlite3_column_type(statement, aColumn) != SQLITE_TEXT)
        return std::nullopt;
    const QByteArrayView text(reinterpret_cast<const char*>(sqlite3_column_text(statement, aColumn)),
                              sqlite3_column_bytes(statement, aColumn));
    // Bytes are returned only when Value would decode them to the same text.
    if (!ReadsUnchanged(text))
        return std::nullopt;
    // The bytes are copied, because SQLite's pointer stays valid only until the statement steps or
    // resets.
    return text.toByteArray();
}

void TSqliteStatement::Raise(int aResult) const
{
    // Throws for busy and folder failures; for any other failure it returns, and the connection's
    // own message is used.
    RaiseSqliteFailure(fDatabase, aResult);
    const QString message = QString::fromUtf8(sqlite3_errmsg(fDatabase)).trimmed();
    throw Exception(message.isEmpty() ? QStringLiteral("Unknown database error") : message);
}
