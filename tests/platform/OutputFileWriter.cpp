// Writes its second argument to the file its first names, as the export saves its audit file, and says why
// when it cannot: the writer run by a test under the system-call shim.
#include "Exception.h"
#include "OutputFile.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    try {
        TOutputFile file(QString::fromLocal8Bit(argv[1]));
        file.Open();
        file.Write(QByteArray(argv[2]));
        file.Commit();
    } catch (const Exception& e) {
        std::fputs(e.what(), stderr);
        return 1;
    }
    return 0;
}
