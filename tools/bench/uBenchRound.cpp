/*
 * Times one round of the export benchmark in a fixed order (read, then export, then printing the
 * exported file, then a plain file write of the same size), collecting every figure into one
 * tkRoundFigures. Before each step the file data of the steps before is written out. The export
 * leaves audit.xml in the folder, the print step reads it, and it is removed before the file write
 * so that step has the room. BestOfRounds then folds several rounds into one row of figures.
 */
#include "uBenchRound.h"

#include "Environment.h"
#include "Exception.h"
#include "uBenchRegistry.h"
#include "uSAFTPT_Controller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <ctime>

namespace {
// Restarting the timer makes consecutive calls return back-to-back spans, which is how Load, Write
// and Save split one export.
double Seconds(QElapsedTimer& aTimer)
{
    return double(aTimer.restart()) / 1000.0;
}

double CpuSecondsSince(std::clock_t aStart)
{
    return double(std::clock() - aStart) / CLOCKS_PER_SEC;
}

void MeasureRead(const tkSampleRegistryOptions& aRegistry, int aReceipts, tkRoundFigures& aFigures)
{
    // The peak is started over before each measured step so that ReadPeakBytes and ExportPeakBytes
    // belong to their own step.
    Environment::ResetPeakMemory();
    const std::clock_t cpu = std::clock();
    QElapsedTimer clock;
    clock.start();
    // A count differing from aReceipts raises, so figures are never reported for a registry of the
    // wrong size.
    if (ReadAndParseReceipts(aRegistry.FileName, aRegistry.FirstDay, aRegistry.LastDay) != aReceipts)
        throw Exception(QStringLiteral("The registry does not hold %1 receipts").arg(aReceipts));
    aFigures.Read = Seconds(clock);
    aFigures.ReadCpu = CpuSecondsSince(cpu);
    aFigures.ReadPeakBytes = Environment::PeakMemoryBytes();
}

void MeasureExport(const QString& aFolder, const tkSampleRegistryOptions& aRegistry, tkRoundFigures& aFigures)
{
    Environment::ResetPeakMemory();
    const std::clock_t cpu = std::clock();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(aFolder);   // where auditexport.ini names the registry
    // The clock spans what the processor time does: from connecting to the controller's end.
    QElapsedTimer clock;
    clock.start();
    {
        kSAFTPTController controller;
        std::unique_ptr<kBranchList> branches = controller.LoadBranches();
        // The first progress of the writing phase after the loading's marks the end of the loading.
        bool loading = false, loaded = false;
        // Load is taken at the first pp_Processing after any pp_Loading; if no loading progress
        // ever arrives, Load stays 0 and Write covers the whole of Process.
        controller.SetOnProgress([&](tkProgressPhase aPhase, int, const QString&) {
            loading = loading || aPhase == pp_Loading;
            if (aPhase == pp_Processing && loading && !loaded) {
                aFigures.Load = Seconds(clock);
                loaded = true;
            }
        });
        const QString file = QDir(aFolder).filePath(QStringLiteral("audit.xml"));
        controller.SetOutputTarget(file);
        // The export runs for the first branch the controller loads.
        controller.Process(branches->Items(0), aRegistry.FirstDay, aRegistry.LastDay);
        aFigures.Write = Seconds(clock);
        controller.SaveOutput(file);
        aFigures.FileBytes = QFileInfo(file).size();
    }
    // Taken after the block closes, so Save includes destroying the controller as well as saving
    // the file.
    aFigures.Save = Seconds(clock);
    aFigures.ExportCpu = CpuSecondsSince(cpu);
    QDir::setCurrent(previous);
    aFigures.ExportPeakBytes = Environment::PeakMemoryBytes();
}

// Writes aBytes to a new file a megabyte at a time, as the export writes its spool, and removes it.
void MeasureFileWrite(const QString& aFolder, qint64 aBytes, tkRoundFigures& aFigures)
{
    // One megabyte buffer reused for every write; the last write is partial, e.g. 2.5 MB goes out
    // as 1, 1 and 0.5 MB.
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
    // Closing happens inside the timed span, so flushing to the system is counted.
    file.close();
    aFigures.FileWrite = Seconds(clock);
    aFigures.FileWriteCpu = CpuSecondsSince(cpu);
    file.remove();
}
}

tkRoundFigures MeasureRound(const QString& aFolder, const tkSampleRegistryOptions& aRegistry, int aReceipts,
                            bool aReadOnly)
{
    tkRoundFigures figures;
    Environment::WriteOutFileData();
    MeasureRead(aRegistry, aReceipts, figures);
    if (aReadOnly)
        return figures;
    Environment::WriteOutFileData();
    MeasureExport(aFolder, aRegistry, figures);
    const QString audit = QDir(aFolder).filePath(QStringLiteral("audit.xml"));
    Environment::WriteOutFileData();
    figures.Print = TimeDocumentPrint(audit, QDir(aFolder).filePath(QStringLiteral("printed.xml")));
    QFile::remove(audit);   // room for the file write's
    Environment::WriteOutFileData();
    MeasureFileWrite(aFolder, figures.FileBytes, figures);
    return figures;
}

// Takes Load, Write, Save, FileBytes and Print.Bytes from the round with the least ExportSeconds,
// then lowers each other time to its least over all rounds and raises each peak to its highest.
// Example: Read 2.0 s and 1.5 s with exports of 10 s and 12 s give the first round's load, write
// and save with Read 1.5 s.
tkRoundFigures BestOfRounds(const std::vector<tkRoundFigures>& aRounds)
{
    tkRoundFigures best = *std::min_element(aRounds.begin(), aRounds.end(), [](const auto& a, const auto& b) {
        return a.ExportSeconds() < b.ExportSeconds();
    });
    for (const tkRoundFigures& r : aRounds) {
        best.Read = std::min(best.Read, r.Read);
        best.ReadCpu = std::min(best.ReadCpu, r.ReadCpu);
        best.ExportCpu = std::min(best.ExportCpu, r.ExportCpu);
        best.Print.Seconds = std::min(best.Print.Seconds, r.Print.Seconds);
        best.Print.CpuSeconds = std::min(best.Print.CpuSeconds, r.Print.CpuSeconds);
        best.FileWrite = std::min(best.FileWrite, r.FileWrite);
        best.FileWriteCpu = std::min(best.FileWriteCpu, r.FileWriteCpu);
        best.ReadPeakBytes = std::max(best.ReadPeakBytes, r.ReadPeakBytes);
        best.ExportPeakBytes = std::max(best.ExportPeakBytes, r.ExportPeakBytes);
    }
    return best;
}
