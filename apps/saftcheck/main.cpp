#include "uSAFTCheck.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return RunSaftCheck(app.arguments().mid(1), out, err);
}
