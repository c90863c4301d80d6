// Times the export of generated registries as the command line runs it: loading the receipts (each
// invoice written to the spool as it is converted), writing the audit file and saving it, with the
// receipts per second and the peak memory; beside it, in the same run, the time and
// peak memory of merely reading and parsing the same receipts, and the time of printing a document of the
// audit file's shape into a file with a general XML library: together the floor the export is held
// against. The time of merely writing as many bytes as the audit file holds is shown too.
// Each registry is made once and measured in several rounds (3 unless --rounds says otherwise): every time
// shown is the best of the rounds, clock and processor time each on its own (the export's load, write and
// save from the round whose export took least by the clock), and every peak memory the highest. Each step
// starts with the file data of the ones before written out, and its peak memory is its own (where the
// system can start the peak over).
// The export is held against its floor twice: by the clock, how long it takes (which is what counts, and
// may be less than its processor time once it works on more than one thread), and by processor time, the
// work done, which a busy machine disturbs less. Both ratios are those of the best times.
// Registries past 100 000 receipts are generated up to that and filled up by copying rows in SQL.
//
//   export-benchmark [--rounds N] [--read-only] [receipt counts...]      (default: 10000 100000)

#include "Exception.h"
#include "TApplication.h"
#include "uBenchRegistry.h"
#include "uBenchRound.h"
#include "uSampleRegistry.h"
#include "uTK_Base.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstring>

namespace {
constexpr int kGeneratedMost = 100000;

const char* const kUsage =
    "Usage: export-benchmark [--rounds N] [--read-only] [receipt counts...]   (default: 10000 100000)\n"
    "  --rounds N   measure each count N times on the same registry (default 3): every time shown is the\n"
    "               best of the N rounds, every peak memory the highest\n"
    "  --read-only  make the registries and time the reading only, not the export\n"
    "  --help       show this text\n";

struct tOptions
{
    QList<int> Counts;
    int Rounds = 3;
    bool ReadOnly = false;
};

struct tFigures
{
    int Receipts = 0;
    double Make = 0;
    tkRoundFigures Best;
};

// A column of the table: its label gives its width.
struct tColumn
{
    const char* Label;
    int Decimals;
    double (*Value)(const tFigures&);
};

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
    aFigures.Make = double(clock.elapsed()) / 1000.0;
    return options;
}

double Megabytes(qint64 aBytes)
{
    return double(aBytes) / 1e6;
}

// Shown for every count.
const tColumn kReadColumns[] = {
    {"receipts", 0, [](const tFigures& f) { return double(f.Receipts); }},
    {"make[s]", 2, [](const tFigures& f) { return f.Make; }},
    {"read[s]", 2, [](const tFigures& f) { return f.Best.Read; }},
    {"cpu[s]", 2, [](const tFigures& f) { return f.Best.ReadCpu; }},
    {"peak[MB]", 0, [](const tFigures& f) { return Megabytes(f.Best.ReadPeakBytes); }},
};

// Shown unless the export is left out.
const tColumn kExportColumns[] = {
    {"print[s]", 2, [](const tFigures& f) { return f.Best.Print.Seconds; }},
    {"cpu[s]", 2, [](const tFigures& f) { return f.Best.Print.CpuSeconds; }},
    {"fwrite[s]", 2, [](const tFigures& f) { return f.Best.FileWrite; }},
    {"cpu[s]", 2, [](const tFigures& f) { return f.Best.FileWriteCpu; }},
    {"load[s]", 2, [](const tFigures& f) { return f.Best.Load; }},
    {"write[s]", 2, [](const tFigures& f) { return f.Best.Write; }},
    {"save[s]", 2, [](const tFigures& f) { return f.Best.Save; }},
    {"export[s]", 2, [](const tFigures& f) { return f.Best.ExportSeconds(); }},
    {"cpu[s]", 2, [](const tFigures& f) { return f.Best.ExportCpu; }},
    {"receipts/s", 0, [](const tFigures& f) { return f.Receipts / f.Best.ExportSeconds(); }},
    {"cpu:export/read", 2, [](const tFigures& f) { return f.Best.ExportCpu / f.Best.ReadCpu; }},
    {"clock:export/(read+print)", 2,
     [](const tFigures& f) { return f.Best.ExportSeconds() / (f.Best.Read + f.Best.Print.Seconds); }},
    {"cpu:export/(read+print)", 2,
     [](const tFigures& f) { return f.Best.ExportCpu / (f.Best.ReadCpu + f.Best.Print.CpuSeconds); }},
    {"clock:export/(read+fwrite)", 2,
     [](const tFigures& f) { return f.Best.ExportSeconds() / (f.Best.Read + f.Best.FileWrite); }},
    {"cpu:export/(read+fwrite)", 2,
     [](const tFigures& f) { return f.Best.ExportCpu / (f.Best.ReadCpu + f.Best.FileWriteCpu); }},
    {"file[MB]", 1, [](const tFigures& f) { return Megabytes(f.Best.FileBytes); }},
    {"peak[MB]", 0, [](const tFigures& f) { return Megabytes(f.Best.ExportPeakBytes); }},
};

// The lines under the column labels that say what the figures are.
QString Notes(const tOptions& aOptions)
{
    QString notes =
        aOptions.Rounds == 1
            ? QStringLiteral("(one round")
            : QStringLiteral("(every time the best of %1 rounds, every peak memory the highest").arg(aOptions.Rounds);
    if (!aOptions.ReadOnly)
        notes += QStringLiteral(
            ";\n"
            " print: a document of the audit file's shape printed into a file by a general XML library;\n"
            " fwrite: merely writing as many bytes as the audit file holds;\n"
            " clock: ratios of the best clock times, how long the export takes, which is what counts;\n"
            " cpu: ratios of the best processor times, the work done, which the machine's other work moves less");
    return notes + QStringLiteral(")\n");
}

QString Header(const tOptions& aOptions)
{
    QStringList labels;
    for (const tColumn& c : kReadColumns)
        labels << QString::fromLatin1(c.Label);
    if (!aOptions.ReadOnly)
        for (const tColumn& c : kExportColumns)
            labels << QString::fromLatin1(c.Label);
    return labels.join(QStringLiteral("  ")) + u'\n' + Notes(aOptions);
}

QString Row(const tFigures& aFigures, bool aReadOnly)
{
    QStringList cells;
    const auto add = [&](const tColumn& c) {
        cells << QStringLiteral("%1").arg(c.Value(aFigures), int(std::strlen(c.Label)), 'f', c.Decimals);
    };
    std::for_each(std::begin(kReadColumns), std::end(kReadColumns), add);
    if (!aReadOnly)
        std::for_each(std::begin(kExportColumns), std::end(kExportColumns), add);
    return cells.join(QStringLiteral("  ")) + u'\n';
}

int PositiveNumber(const QString& aText, const QString& aWhat)
{
    bool ok = false;
    const int n = aText.toInt(&ok);
    if (!ok || n < 1)
        throw Exception(QStringLiteral("%1 must be a whole number of at least 1, not \"%2\"").arg(aWhat, aText));
    return n;
}

// Raises with what is wrong on a bad argument.
tOptions ParseArguments(const QStringList& aArguments)
{
    tOptions options;
    for (qsizetype i = 0; i < aArguments.size(); ++i) {
        const QString& a = aArguments[i];
        if (a == u"--read-only") {
            options.ReadOnly = true;
        } else if (a == u"--rounds") {
            if (++i == aArguments.size())
                throw Exception(QStringLiteral("--rounds needs the number of rounds"));
            options.Rounds = PositiveNumber(aArguments[i], QStringLiteral("The number of rounds"));
        } else if (a.startsWith(u"--")) {
            throw Exception(QStringLiteral("Unknown option \"%1\"").arg(a));
        } else {
            options.Counts << PositiveNumber(a, QStringLiteral("A receipt count"));
        }
    }
    if (options.Counts.isEmpty())
        options.Counts = {10000, 100000};
    return options;
}

// Makes each count's registry once and measures it in the options' rounds.
void Run(const tOptions& aOptions, QTextStream& aOut)
{
    aOut << Header(aOptions);
    aOut.flush();
    for (int n : aOptions.Counts) {
        tFigures f;
        f.Receipts = n;
        QTemporaryDir dir;
        const tkSampleRegistryOptions registry = MakeRegistry(dir.path(), n, f);
        std::vector<tkRoundFigures> rounds;
        for (int round = 0; round < aOptions.Rounds; ++round)
            rounds.push_back(MeasureRound(dir.path(), registry, n, aOptions.ReadOnly));
        f.Best = BestOfRounds(rounds);
        aOut << Row(f, aOptions.ReadOnly);
        aOut.flush();
    }
}
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    tTK_Application framework;
    QTextStream out(stdout), err(stderr);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(u"--help") || arguments.contains(u"-h")) {
        out << kUsage;
        return 0;
    }
    tOptions options;
    try {
        options = ParseArguments(arguments);
    } catch (const Exception& e) {
        err << "export-benchmark: " << e.Message() << '\n' << kUsage;
        return 2;
    }
    try {
        Run(options, out);
    } catch (const Exception& e) {
        err << "export-benchmark: " << e.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
