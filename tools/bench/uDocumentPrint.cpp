#include "uDocumentPrint.h"

#include "Exception.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <ctime>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace {
// Invoices are parsed and printed some megabytes at a time: a document of a million invoices would not
// fit in memory, and printing is linear in the bytes, whatever the pieces.
constexpr size_t kPieceBytes = 8 << 20;

struct tFileCloser
{
    void operator()(std::FILE* aFile) const { std::fclose(aFile); }
};

// Hands what the library prints to the file and counts it.
class tCountingWriter : public pugi::xml_writer
{
public:
    explicit tCountingWriter(std::FILE* aFile) : fFile(aFile) {}
    void write(const void* aData, size_t aSize) override
    {
        if (std::fwrite(aData, 1, aSize, fFile) != aSize)
            throw Exception(QStringLiteral("Unable to write the printed document"));
        fBytes += qint64(aSize);
    }
    qint64 Bytes() const { return fBytes; }

private:
    std::FILE* fFile;
    qint64 fBytes = 0;
};

class tPrinter
{
public:
    explicit tPrinter(const QString& aTarget) : fFile(std::fopen(QFile::encodeName(aTarget).constData(), "wb"))
    {
        if (!fFile)
            throw Exception(QStringLiteral("Unable to write %1").arg(aTarget));
        // A megabyte at a time, as the export writes its spool.
        std::setvbuf(fFile.get(), fBuffer.data(), _IOFBF, fBuffer.size());
    }

    // Parses the elements of aPiece, untimed, nested aDepth levels deep as in the audit file, and prints
    // them, timed.
    void Print(std::string_view aPiece, int aDepth)
    {
        std::string text;
        for (int k = 0; k < aDepth; ++k)
            text += "<e>";
        text += aPiece;
        for (int k = 0; k < aDepth; ++k)
            text += "</e>";
        pugi::xml_document document;
        const pugi::xml_parse_result parsed =
            document.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_latin1);
        if (!parsed)
            throw Exception(QStringLiteral("A piece of the audit file does not parse: %1").arg(parsed.description()));
        Time([&] {
            document.save(fWriter, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_latin1);
        });
    }

    tkPrintTimes Finish()
    {
        Time([&] { fFile.reset(); });
        fTimes.Bytes = fWriter.Bytes();
        return fTimes;
    }

private:
    template <typename F>
    void Time(F aStep)
    {
        const std::clock_t cpu = std::clock();
        QElapsedTimer clock;
        clock.start();
        aStep();
        fTimes.Seconds += double(clock.nsecsElapsed()) / 1e9;
        fTimes.CpuSeconds += double(std::clock() - cpu) / CLOCKS_PER_SEC;
    }

    std::vector<char> fBuffer = std::vector<char>(size_t(1) << 20);   // outlives the file
    std::unique_ptr<std::FILE, tFileCloser> fFile;
    tCountingWriter fWriter{fFile.get()};
    tkPrintTimes fTimes;
};

// The offset of aTag in aText at or after aFrom; raises when it is missing.
size_t Find(std::string_view aText, std::string_view aTag, size_t aFrom = 0)
{
    const size_t at = aText.find(aTag, aFrom);
    if (at == std::string_view::npos)
        throw Exception(QStringLiteral("The audit file has no %1").arg(QLatin1String(aTag)));
    return at;
}

// The invoices from aFirst to aEnd, whole invoices a piece.
void PrintInvoices(tPrinter& aPrinter, std::string_view aText, size_t aFirst, size_t aEnd)
{
    constexpr std::string_view kClose = "</Invoice>";
    while (aFirst < aEnd) {
        size_t last = aFirst + kPieceBytes < aEnd ? Find(aText, kClose, aFirst + kPieceBytes) + kClose.size() : aEnd;
        aPrinter.Print(aText.substr(aFirst, last - aFirst), 3);
        aFirst = last;
    }
}
}

tkPrintTimes TimeDocumentPrint(const QString& aAuditFile, const QString& aTarget)
{
    QFile file(aAuditFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Unable to read %1: %2").arg(aAuditFile, file.errorString()));
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        throw Exception(QStringLiteral("Unable to map %1: %2").arg(aAuditFile, file.errorString()));
    const std::string_view text(reinterpret_cast<const char*>(mapped), size_t(file.size()));

    tPrinter printer(aTarget);
    const size_t header = Find(text, "<Header>"), sourceDocuments = Find(text, "<SourceDocuments>", header);
    printer.Print(text.substr(header, sourceDocuments - header), 1);
    const size_t totals = Find(text, "<NumberOfEntries>", sourceDocuments), invoices = Find(text, "<Invoice>", totals),
                 end = Find(text, "</SalesInvoices>", invoices);
    printer.Print(text.substr(totals, invoices - totals), 3);
    PrintInvoices(printer, text, invoices, end);
    const tkPrintTimes times = printer.Finish();
    QFile::remove(aTarget);
    return times;
}
