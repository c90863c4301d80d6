#pragma once

// saftcheck run in this process, with what it wrote to standard output and standard error.

#include <QString>
#include <QStringList>

struct tRun
{
    int exitCode = -1;
    QString report, err;
};

tRun RunCheck(const QStringList& aArguments);
