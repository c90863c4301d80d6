/*
 * Wraps one named Qt SQL connection. The constructor registers the connection under a name of its
 * own, and every method looks the connection up again by that name. A failure to open, run a
 * transaction step, prepare or execute becomes an Exception through Raise. ReadValue turns date
 * and time values read from a row into TDateTime, and BindAll binds parameters by position through
 * the converter it is given.
 */
#include "QtSqlEngine.h"

#include "Exception.h"
#include "TDateTime.h"

#include <QAtomicInteger>
#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QTime>

namespace {
// Qt keeps one list of connection names for the whole process, and a library loaded at run time (the
// reference fiscal driver) carries a copy of this code with a counter of its own: the counter's address
// tells the copies apart, so that neither ever takes over a connection of the other.
QString NewConnectionName()
{
    static QAtomicInteger<int> counter;
    // The static counter starts at zero, so the first engine of a copy gets the suffix 1 and the
    // next gets 2. The counter's address, in hex, comes before it.
    return QStringLiteral("saft-db-%1-%2").arg(quintptr(&counter), 0, 16).arg(++counter);
}
}

TQtSqlEngine::TQtSqlEngine(const QString& aDriver) : fName(NewConnectionName())
{
    QSqlDatabase db = QSqlDatabase::addDatabase(aDriver, fName);
    if (!db.isValid())
        throw Exception(QStringLiteral("Database driver %1 is not available").arg(aDriver));
}

TQtSqlEngine::~TQtSqlEngine()
{
    // The connection is closed before its name is removed, so that no open connection remains
    // behind the removed name.
    Close();
    QSqlDatabase::removeDatabase(fName);
}

QSqlDatabase TQtSqlEngine::Database() const
{
    // The false argument fetches the connection without opening it; only OpenDatabase opens it.
    return QSqlDatabase::database(fName, false);
}

void TQtSqlEngine::OpenDatabase()
{
    QSqlDatabase db = Database();
    if (!db.open())
        Raise(db.lastError());
}

void TQtSqlEngine::Close()
{
    QSqlDatabase db = Database();
    if (db.isOpen())
        db.close();
}

bool TQtSqlEngine::IsOpen() const
{
    return Database().isOpen();
}

void TQtSqlEngine::BeginTransaction()
{
    QSqlDatabase db = Database();
    if (!db.transaction())
        Raise(db.lastError());
}

void TQtSqlEngine::CommitTransaction()
{
    QSqlDatabase db = Database();
    if (!db.commit())
        Raise(db.lastError());
}

void TQtSqlEngine::RollbackTransaction()
{
    QSqlDatabase db = Database();
    if (!db.rollback())
        Raise(db.lastError());
}

void TQtSqlEngine::Raise(const QSqlError& aError)
{
    // The database's own text is preferred, then Qt's text, then a fixed message, so an Exception
    // never has an empty message.
    QString message = aError.databaseText().trimmed();
    if (message.isEmpty())
        message = aError.text().trimmed();
    if (message.isEmpty())
        message = QStringLiteral("Unknown database error");
    throw Exception(message);
}

QVariant TQtSqlEngine::ReadValue(const QVariant& aValue)
{
    const int id = aValue.metaType().id();
    // Any type other than QDateTime, QDate or QTime passes through untouched.
    if (id != QMetaType::QDateTime && id != QMetaType::QDate && id != QMetaType::QTime)
        return aValue;
    if (aValue.isNull())
        return QVariant(QMetaType::fromType<TDateTime>());
    if (id == QMetaType::QDate)
        return QVariant::fromValue(TDateTime::FromQDate(aValue.toDate()));
    if (id == QMetaType::QTime) {
        QTime t = aValue.toTime();
        // A bare time is encoded from its hour, minute, second and millisecond alone, with no date
        // part.
        return QVariant::fromValue(TDateTime::EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
    }
    return QVariant::fromValue(TDateTime::FromQDateTime(aValue.toDateTime()));
}

void TQtSqlEngine::BindAll(QSqlQuery& aQuery, const std::vector<TDbParam>& aBindings,
                           QVariant (*aConvert)(const QVariant&))
{
    // Parameters are bound by position i, and each value goes through aConvert first; TDbParam's
    // name is not used here.
    for (size_t i = 0; i < aBindings.size(); ++i)
        aQuery.bindValue(int(i), aConvert(aBindings[i].value));
}

void TQtSqlEngine::ExecPrepared(QSqlQuery& aQuery)
{
    if (!aQuery.exec())
        Raise(aQuery.lastError());
}

void TQtSqlEngine::ExecDirect(QSqlQuery& aQuery, const QString& aSql)
{
    if (!aQuery.exec(aSql))
        Raise(aQuery.lastError());
}

void TQtSqlEngine::Prepare(QSqlQuery& aQuery, const QString& aSql)
{
    if (!aQuery.prepare(aSql))
        Raise(aQuery.lastError());
}
