#pragma once

// Reading and writing whole: a pipe hands over what it has at each read, and a full disk may cut a write
// short without telling why.

#include <QByteArray>

class QFileDevice;
class QIODevice;

// At most aMaxSize bytes of aDevice, fewer only at its end or on an error.
QByteArray ReadUpTo(QIODevice& aDevice, qint64 aMaxSize);

// Writes aBytes whole and flushes them to the file; false when that fails, with the reason in errorString().
bool WriteWhole(QFileDevice& aFile, const QByteArray& aBytes);
