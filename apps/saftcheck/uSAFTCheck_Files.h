#pragma once

// Reading whole: a pipe hands over what it has at each read.

#include <QByteArray>

class QIODevice;

// At most aMaxSize bytes of aDevice, fewer only at its end or on an error.
QByteArray ReadUpTo(QIODevice& aDevice, qint64 aMaxSize);
