/*
 * Runs saftcheck: it parses the command line, opens the audit file (or standard input) and an
 * optional public key, and streams the file through ReadAuditFile into kAuditFileChecks. Every
 * problem, a bad command line included, becomes a finding in one kFindings. The report, a summary
 * line followed by the findings, then goes to standard output or to the --output file. The exit
 * code comes from Check unless writing the report fails or findings were lost, which both give
 * sce_Usage.
 */
#include "uSAFTCheck.h"

#include "Exception.h"
#include "OutputFile.h"
#include "RsaSha1.h"
#include "uSAFTCheck_Checks.h"
#include "uSAFTCheck_Files.h"
#include "uSAFTCheck_Findings.h"
#include "uSAFTCheck_Reader.h"

#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <optional>

namespace {
// Files past this size report their progress.
constexpr qint64 kProgressFrom = 50 * 1024 * 1024;
// A PEM public key takes a few kilobytes: a larger file is no key, and is not read further.
constexpr qint64 kMaxKeySize = 64 * 1024;
// The audit file's name that stands for standard input.
const QString kStandardInput = QStringLiteral("-");

struct tArguments
{
    QString Saft, PublicKey, Output;
    bool Help = false;
    // Only the first problem is kept; the parse goes on after it.
    QString Error;   // what is wrong with the command line
};

tArguments ParseArguments(const QStringList& aArguments)
{
    tArguments result;
    for (qsizetype i = 0; i < aArguments.size(); ++i) {
        QString name = aArguments[i];
        std::optional<QString> value;
        // Only "--" options may carry their value after "=". For example, "--output=r.txt" gives
        // name "--output" and value "r.txt", while "-h=x" stays one unknown name.
        if (const qsizetype equals = name.indexOf(u'='); name.startsWith(QStringLiteral("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        // "--help=x" still asks for help; the value is ignored.
        if (name == u"--help" || name == u"-h" || name == u"/?") {
            result.Help = true;
            continue;
        }
        QString* target = name == u"--saft"        ? &result.Saft
                          : name == u"--publicKey" ? &result.PublicKey
                          : name == u"--output"    ? &result.Output
                                                   : nullptr;
        // The first fault is the one told; the rest is still read, so that --output is known.
        if (!target) {
            if (result.Error.isEmpty())
                result.Error = QStringLiteral("Unknown option \"%1\"").arg(aArguments[i]);
            continue;
        }
        // Without "=", the next argument is the value and is skipped by the loop. A last option
        // with nothing after it falls into the error below.
        if (!value && i + 1 < aArguments.size())
            value = aArguments[++i];
        if (!value || value->isEmpty()) {
            if (result.Error.isEmpty())
                result.Error = QStringLiteral("The option %1 needs a value").arg(name);
            continue;
        }
        *target = *value;
    }
    // The missing --saft is reported only when nothing else is wrong and help was not asked for.
    if (result.Saft.isEmpty() && !result.Help && result.Error.isEmpty())
        result.Error = QStringLiteral("No audit file given: use --saft <file>");
    return result;
}

std::optional<TRsaSha1Key> ReadPublicKey(const QString& aFileName, kFindings& aFindings)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        aFindings.Error(
            0, {}, QStringLiteral("the public key \"%1\" cannot be opened: %2").arg(aFileName, file.errorString()));
        return std::nullopt;
    }
    // One byte more than the limit is read, so a size above kMaxKeySize proves the file too large
    // without reading all of it.
    const QByteArray pem = ReadUpTo(file, kMaxKeySize + 1);
    if (pem.size() > kMaxKeySize) {
        aFindings.Error(0, {},
                        QStringLiteral("the public key \"%1\" is larger than 64 KB: a PEM public key takes a few "
                                       "kilobytes")
                            .arg(aFileName));
        return std::nullopt;
    }
    try {
        // A failed key is a finding with no line and no document; the caller carries on without a
        // key.
        return TRsaSha1Key::FromPublicPem(pem);
    } catch (const Exception&) {
        aFindings.Error(0, {},
                        QStringLiteral("the public key \"%1\" is not an RSA public key in PEM form "
                                       "(\"-----BEGIN PUBLIC KEY-----\")")
                            .arg(aFileName));
        return std::nullopt;
    }
}

// The audit file's name in the report.
QString AuditFileName(const tArguments& aArguments)
{
    if (aArguments.Saft.isEmpty())
        return QStringLiteral("(no file)");
    return aArguments.Saft == kStandardInput ? QStringLiteral("(standard input)") : aArguments.Saft;
}

// The report goes beside its final name first, so that no one reads half of it, and is put in place only
// once it is whole on the disk.
bool WriteReport(const tArguments& aArguments, kFindings& aFindings, qint64 aDocuments, QTextStream& aOut,
                 QTextStream& aErr)
{
    const QString name = AuditFileName(aArguments);
    if (aArguments.Output.isEmpty()) {
        // The status is checked after each line so that kFindings stops writing once standard
        // output fails.
        const auto write = [&](const QByteArray& aLine) {
            aOut << QString::fromUtf8(aLine);
            return aOut.status() == QTextStream::Ok;
        };
        const bool written = aFindings.WriteReport(write, name, aDocuments);
        aOut.flush();
        if (written && aOut.status() == QTextStream::Ok)
            return true;
        aErr << QStringLiteral("saftcheck: the report cannot be written to standard output: %1\n")
                    .arg(aOut.device() ? aOut.device()->errorString() : QString());
        return false;
    }
    try {
        TOutputFile report(aArguments.Output);
        report.Open();
        aFindings.WriteReport(
            [&report](const QByteArray& aLine) {
                report.Write(aLine);
                return true;
            },
            name, aDocuments);
        report.Commit();
        return true;
    } catch (const Exception& e) {
        aErr << QStringLiteral("saftcheck: the report cannot be written: %1\n").arg(e.Message());
        return false;
    }
}

int Check(const tArguments& aArguments, kFindings& aFindings, qint64& aDocuments, QTextStream& aErr)
{
    // A bad command line is recorded as a finding so that an --output report still says why, and
    // the audit file is not opened.
    if (!aArguments.Error.isEmpty()) {
        aFindings.Error(0, {}, aArguments.Error);
        return sce_Usage;
    }
    // Opened once and read once, from its beginning to its end, so that a pipe works as well as a file.
    QFile file(aArguments.Saft);
    const bool opened =
        aArguments.Saft == kStandardInput ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        aFindings.Error(
            0, {},
            QStringLiteral("the audit file \"%1\" cannot be opened: %2").arg(aArguments.Saft, file.errorString()));
        return sce_Usage;
    }
    // A pipe has no known size, so its size stays 0 and it never reports progress.
    const qint64 size = file.isSequential() ? 0 : file.size();
    // A key that cannot be read ends in exit code 2, but the rest of the file is still checked.
    std::optional<TRsaSha1Key> key;
    // The assignment fills key only when the read succeeds, so after a failure key stays empty and
    // the checks get nullptr.
    const bool keyFailed = !aArguments.PublicKey.isEmpty() && !(key = ReadPublicKey(aArguments.PublicKey, aFindings));

    kAuditFileChecks checks(aFindings, key ? &*key : nullptr);
    tkReadProgress progress;
    if (size >= kProgressFrom)
        progress = [&](int aPercent) {
            aErr << QStringLiteral("saftcheck: %1% read, %2 documents\n").arg(aPercent).arg(checks.Documents());
            aErr.flush();
        };
    ReadAuditFile(file, AuditFileName(aArguments), checks, aFindings, progress);
    // The count is passed back whatever the result, so the report's summary can show it.
    aDocuments = checks.Documents();
    // An unreadable key gives exit code 2 even when the rest of the file is valid.
    if (keyFailed)
        return sce_Usage;
    return aFindings.Valid() ? sce_Valid : sce_NotValid;
}
}

QString SaftCheckUsage()
{
    return QStringLiteral(
        "Usage: saftcheck --saft <file> [--publicKey <pem>] [--output <report>]\n"
        "\n"
        "Checks a SAF-T (PT) 1.04_01 audit file of sales invoices: encoding, XML, schema, the schema's\n"
        "assertions, the documents' arithmetic and the file's totals, references to the master files,\n"
        "the numbering of each series and, with --publicKey, the signature chain of each series.\n"
        "\n"
        "  --saft <file>         the audit file; - reads it from standard input\n"
        "  --publicKey <pem>     the public key (PEM) whose private key signed the documents\n"
        "  --output <report>     write the report there (also when the check cannot run), not to standard output\n"
        "  --help                this text\n"
        "  --version             the program's name and version\n"
        "\n"
        "The report's first line sums up; then one line per finding. Exit code: 0 valid, 1 not valid,\n"
        "2 bad command line or a file or key that cannot be read.\n");
}

int RunSaftCheck(const QStringList& aArguments, QTextStream& aOut, QTextStream& aErr)
{
    const tArguments arguments = ParseArguments(aArguments);
    // Help prints the usage text and returns 0 without writing any report.
    if (arguments.Help) {
        aOut << SaftCheckUsage();
        return sce_Valid;
    }
    kFindings findings;
    qint64 documents = 0;
    int exit = sce_Usage;
    try {
        // If Check throws, exit stays sce_Usage and the exception's text becomes a finding, so the
        // report still explains the failure.
        exit = Check(arguments, findings, documents, aErr);
    } catch (const std::exception& e) {
        findings.Error(0, {}, QString::fromUtf8(e.what()));
    }
    // The usage text goes to aErr only for a command-line fault, not for an unreadable file or
    // key.
    if (exit == sce_Usage && !arguments.Error.isEmpty())
        aErr << QStringLiteral("saftcheck: %1\n\n%2").arg(arguments.Error, SaftCheckUsage());
    if (!WriteReport(arguments, findings, documents, aOut, aErr))
        return sce_Usage;
    // Findings that kFindings could not keep make the report incomplete, and that alone gives exit
    // code 2.
    if (!findings.Complete()) {
        aErr << QStringLiteral("saftcheck: %1\n").arg(findings.LostMessage());
        return sce_Usage;
    }
    return exit;
}
