/*
 * Prints saftcheck's version when only that is asked for; otherwise RunSaftCheck handles help,
 * checking and the report.
 */
#include "uSAFTCheck.h"
#include "uTK_Base.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList arguments = app.arguments().mid(1);
    // When help is asked for too, help wins, and RunSaftCheck prints the usage text.
    if (VersionRequested(arguments) && !HelpRequested(arguments)) {
        out << VersionText(QStringLiteral("saftcheck"));
        return sce_Valid;
    }
    return RunSaftCheck(arguments, out, err);
}
