// Takes the single-instance lock named on its command line, says "held" and keeps the lock until it is
// killed, or for a minute at most, so that a test can leave a lock behind as a crashed program does.
#include "SingleInstanceLock.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    TSingleInstanceLock lock(QString::fromLocal8Bit(argv[1]));
    if (!lock.TryAcquire())
        return 1;
    std::puts("held");
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}
