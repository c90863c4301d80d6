// Times the export of generated registries as the command line runs it: loading the receipts (each
// invoice written to the spool as it is converted), writing the audit file and saving it, with the
// receipts per second and the peak memory; beside it, in the same run, the time and
// peak memory of merely reading and parsing the same receipts, and the time of printing a document of the
// audit file's shape into a file with a general XML library: together the floor the export is held
// against. The time of merely writing as many bytes as the audit file holds is shown too.
// Times are given by the clock and as processor time, which a busy machine disturbs less. Each step
// starts with the file data of the ones before written out.
// Registries past 100 000 receipts are generated up to that and filled up by copying rows in SQL.
// Each step's peak memory is its own (where the system can start the peak over).
//
//   export-benchmark [--read-only] [receipt counts...]      (default: 10000 100000)

#include "Environment.h"
#include "Exception.h"
#include "TApplication.h"
#include "uBenchRegistry.h"
#include "uDocumentPrint.h"
#include "uSAFTPT_Controller.h"
#include "uSampleRegistry.h"
#include "uTK_Base.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <ctime>

namespace {
constexpr int kGeneratedMost = 100000;

struct tFigures
{
    int Receipts = 0;
    // Load: reading, converting and spooling the invoices; Write: header, master files, the spool copied in.
    // FileWrite: merely writing as many bytes as the audit file holds.
    double Make = 0, Read = 0, FileWrite = 0, Load = 0, Write = 0, Save = 0;
    // Processor time, which colleagues' builds on the same machine disturb far less than the clock's.
    double ReadCpu = 0, FileWriteCpu = 0, ExportCpu = 0;
    tkPrintTimes Print;
    qint64 FileBytes = 0;
    qint64 ReadPeakBytes = 0, PeakBytes = 0;
};

double Seconds(QElapsedTimer& aTimer)
{
    return double(aTimer.restart()) / 1000.0;
}

double CpuSecondsSince(std::clock_t aStart)
{
    return double(std::clock() - aStart) / CLOCKS_PER_SEC;
}

// The registry, generated and filled up by copying past kGeneratedMost receipts.
tkSampleRegistryOptions MakeRegistry(const QString& aFolder, int aReceipts, tFigures& aFigures)
{
    tkSampleRegistryOptions options;
    options.FileName = QDir(aFolder).filePath(QStringLiteral("registry.db"));
    options.ReceiptCount = std::min(aReceipts, kGeneratedMost);
    QElapsedTimer clock;
    clock.start();
    MakeSampleRegistry(options);
    if (aReceipts > options.ReceiptCount)
        FillRegistryByCopying(options.FileName, aReceipts);
    aFigures.Make = Seconds(clock);
    return options;
}

void MeasureRead(const tkSampleRegistryOptions& aRegistry, int aReceipts, tFigures& aFigures)
{
    Environment::ResetPeakMemory();
    const std::clock_t cpu = std::clock();
    QElapsedTimer clock;
    clock.start();
    if (ReadAndParseReceipts(aRegistry.FileName, aRegistry.FirstDay, aRegistry.LastDay) != aReceipts)
        throw Exception(QStringLiteral("The registry does not hold %1 receipts").arg(aReceipts));
    aFigures.Read = Seconds(clock);
    aFigures.ReadCpu = CpuSecondsSince(cpu);
    aFigures.ReadPeakBytes = Environment::PeakMemoryBytes();
}

void MeasureExport(const QString& aFolder, const tkSampleRegistryOptions& aRegistry, tFigures& aFigures)
{
    Environment::ResetPeakMemory();
    const std::clock_t cpu = std::clock();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(aFolder);   // where auditexport.ini names the registry
    {
        kSAFTPTController controller;
        std::unique_ptr<kBranchList> branches = controller.LoadBranches();
        QElapsedTimer clock;
        // The first progress of the writing phase after the loading's marks the end of the loading.
        bool loading = false, loaded = false;
        controller.SetOnProgress([&](tkProgressPhase aPhase, int, const QString&) {
            loading = loading || aPhase == pp_Loading;
            if (aPhase == pp_Processing && loading && !loaded) {
                aFigures.Load = Seconds(clock);
                loaded = true;
            }
        });
        const QString file = QDir(aFolder).filePath(QStringLiteral("audit.xml"));
        controller.SetOutputTarget(file);
        clock.start();
        controller.Process(branches->Items(0), aRegistry.FirstDay, aRegistry.LastDay);
        aFigures.Write = Seconds(clock);
        controller.SaveOutput(file);
        aFigures.Save = Seconds(clock);
        aFigures.FileBytes = QFileInfo(file).size();
    }
    aFigures.ExportCpu = CpuSecondsSince(cpu);
    QDir::setCurrent(previous);
    aFigures.PeakBytes = Environment::PeakMemoryBytes();
}

// Writes aBytes to a new file a megabyte at a time, as the export writes its spool, and removes it.
void MeasureFileWrite(const QString& aFolder, qint64 aBytes, tFigures& aFigures)
{
    const QByteArray chunk(1 << 20, 'x');
    QFile file(QDir(aFolder).filePath(QStringLiteral("written.bin")));
    const std::clock_t cpu = std::clock();
    QElapsedTimer clock;
    clock.start();
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Unable to write %1: %2").arg(file.fileName(), file.errorString()));
    for (qint64 left = aBytes; left > 0; left -= chunk.size()) {
        const qint64 size = std::min<qint64>(left, chunk.size());
        if (file.write(chunk.constData(), size) != size)
            throw Exception(QStringLiteral("Unable to write %1: %2").arg(file.fileName(), file.errorString()));
    }
    file.close();
    aFigures.FileWrite = Seconds(clock);
    aFigures.FileWriteCpu = CpuSecondsSince(cpu);
    file.remove();
}

QString Row(const tFigures& f)
{
    const QString read = QStringLiteral("%1  %2  %3  %4  %5")
                             .arg(f.Receipts, 8)
                             .arg(f.Make, 7, 'f', 2)
                             .arg(f.Read, 7, 'f', 2)
                             .arg(f.ReadCpu, 6, 'f', 2)
                             .arg(double(f.ReadPeakBytes) / 1e6, 8, 'f', 0);
    const double exportSeconds = f.Load + f.Write + f.Save;
    if (exportSeconds == 0)
        return read + QStringLiteral("  (export not run)\n");
    const QString floor = QStringLiteral("  %1  %2  %3  %4")
                              .arg(f.Print.Seconds, 8, 'f', 2)
                              .arg(f.Print.CpuSeconds, 6, 'f', 2)
                              .arg(f.FileWrite, 9, 'f', 2)
                              .arg(f.FileWriteCpu, 6, 'f', 2);
    const QString exported = QStringLiteral("  %1  %2  %3  %4  %5  %6")
                                 .arg(f.Load, 7, 'f', 2)
                                 .arg(f.Write, 8, 'f', 2)
                                 .arg(f.Save, 7, 'f', 2)
                                 .arg(exportSeconds, 9, 'f', 2)
                                 .arg(f.ExportCpu, 6, 'f', 2)
                                 .arg(f.Receipts / exportSeconds, 10, 'f', 0);
    return read + floor + exported
           + QStringLiteral("  %1  %2  %3  %4  %5\n")
                 .arg(f.ExportCpu / f.ReadCpu, 11, 'f', 2)
                 .arg(f.ExportCpu / (f.ReadCpu + f.Print.CpuSeconds), 18, 'f', 2)
                 .arg(f.ExportCpu / (f.ReadCpu + f.FileWriteCpu), 19, 'f', 2)
                 .arg(double(f.FileBytes) / 1e6, 8, 'f', 1)
                 .arg(double(f.PeakBytes) / 1e6, 8, 'f', 0);
}
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    tTK_Application framework;
    QTextStream out(stdout), err(stderr);
    QList<int> counts;
    bool readOnly = false;
    for (const QString& a : app.arguments().mid(1)) {
        bool ok = false;
        const int n = a.toInt(&ok);
        if (a == u"--read-only") {
            readOnly = true;
        } else if (ok && n > 0) {
            counts << n;
        } else {
            err << "Usage: export-benchmark [--read-only] [receipt counts...]   (default: 10000 100000)\n"
                   "  --read-only  make the registries and time the reading only, not the export\n";
            return 2;
        }
    }
    if (counts.isEmpty())
        counts = {10000, 100000};

    out << "receipts  make[s]  read[s]  cpu[s]  peak[MB]  print[s]  cpu[s]  fwrite[s]  cpu[s]  load[s]  write[s]  "
           "save[s]  export[s]  cpu[s]  receipts/s  export/read  export/(read+print)  export/(read+fwrite)  "
           "file[MB]  peak[MB]\n"
           "(print: a document of the audit file's shape printed into a file by a general XML library; fwrite:\n"
           " merely writing as many bytes; the ratios compare processor times, which the machine's other work\n"
           " moves less than the clock's)\n";
    try {
        for (int n : counts) {
            tFigures f;
            f.Receipts = n;
            QTemporaryDir dir;
            const tkSampleRegistryOptions registry = MakeRegistry(dir.path(), n, f);
            // Each step starts with no file data of the one before left to write out.
            Environment::WriteOutFileData();
            MeasureRead(registry, n, f);
            if (!readOnly) {
                Environment::WriteOutFileData();
                MeasureExport(dir.path(), registry, f);
                const QString audit = QDir(dir.path()).filePath(QStringLiteral("audit.xml"));
                Environment::WriteOutFileData();
                f.Print = TimeDocumentPrint(audit, QDir(dir.path()).filePath(QStringLiteral("printed.xml")));
                QFile::remove(audit);   // room for the file write's
                Environment::WriteOutFileData();
                MeasureFileWrite(dir.path(), f.FileBytes, f);
            }
            out << Row(f);
            out.flush();
        }
    } catch (const Exception& e) {
        err << "export-benchmark: " << e.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
