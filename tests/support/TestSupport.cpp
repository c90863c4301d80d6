/*
 * Test helpers that change process-wide state for as long as a scope object lives and put it back
 * in its destructor: the message presenter, the command line, the current directory and the
 * file-size limit. They also run outside programs and check audit files with xmllint.
 * TRecordingPresenter hands ownership of a Recorder to the presenter slot and keeps only a raw
 * pointer to read it through. The slot's previous occupant comes back on destruction, so the
 * presenter must not outlive the scope it was made in.
 */
#include "TestSupport.h"

#include "Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <deque>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// The presenter actually installed. It appends every Show as a (kind, text) pair and every Confirm
// question in call order, and answers from the scripted queue.
struct TRecordingPresenter::Recorder : TMessagePresenter
{
    std::vector<Message> fMessages;
    std::vector<QString> fQuestions;
    // The front entry answers the next question; AnswerNext appends at the back.
    std::deque<bool> fAnswers;
    void Show(Kind aKind, const QString& aText) override { fMessages.emplace_back(aKind, aText); }
    bool Confirm(const QString& aText) override
    {
        fQuestions.push_back(aText);
        // An empty queue answers false. For example, with AnswerNext(true) called once, the first
        // question gets true and the second false.
        if (fAnswers.empty())
            return false;
        const bool yes = fAnswers.front();
        fAnswers.pop_front();
        return yes;
    }
};

TRecordingPresenter::TRecordingPresenter()
{
    auto recorder = std::make_unique<Recorder>();
    // The pointer is taken before the move, since recorder is empty afterwards; Messages,
    // Questions and AnswerNext all go through it.
    fRecorder = recorder.get();
    // Install's result, the presenter being replaced, is kept so the destructor can put it back.
    fPrevious = TMessagePresenter::Install(std::move(recorder));
}

TRecordingPresenter::~TRecordingPresenter()
{
    TMessagePresenter::Install(std::move(fPrevious));
}

const std::vector<TRecordingPresenter::Message>& TRecordingPresenter::Messages() const
{
    return fRecorder->fMessages;
}

void TRecordingPresenter::AnswerNext(bool aYes)
{
    fRecorder->fAnswers.push_back(aYes);
}

const std::vector<QString>& TRecordingPresenter::Questions() const
{
    return fRecorder->fQuestions;
}

TCommandLineScope::TCommandLineScope(const QStringList& aParameters)
{
    Environment::SetCommandLine(aParameters);
}

TCommandLineScope::~TCommandLineScope()
{
    // Sets an empty command line rather than a saved one, so an inner scope ending inside an outer
    // one leaves no command line at all.
    Environment::SetCommandLine({});
}

// The current path is captured in the initializer, before setCurrent changes it.
TCurrentDirScope::TCurrentDirScope(const QString& aDir) : fPrevious(QDir::currentPath())
{
    QDir::setCurrent(aDir);
}

TCurrentDirScope::~TCurrentDirScope()
{
    QDir::setCurrent(fPrevious);
}

QString SchemaFile()
{
    // The schema path is appended to SAFT_SOURCE_DIR as given, so the test run must set that
    // variable to the source tree.
    return qEnvironmentVariable("SAFT_SOURCE_DIR") + QStringLiteral("/saft/schema/SAFTPT_1_04_01_xsd10.xsd");
}

QByteArray ReadFileBytes(const QString& aFileName)
{
    QFile f(aFileName);
    // A file that cannot be opened gives the same empty array as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

tProgramRun RunProgram(const QString& aProgram, const QStringList& aArguments, const QString& aDir,
                       const QStringList& aEnvironment)
{
    QProcess process;
    // Starts from this process's environment, so the entries below only add or override variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : aEnvironment)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(aDir);
    process.start(aProgram, aArguments);
    // Exit code and output are read whatever this wait returns; both streams are decoded as UTF-8.
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void ExpectValidAuditFile(const QString& aFileName)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"),
               {QStringLiteral("--noout"), QStringLiteral("--schema"), SchemaFile(), aFileName});
    // Fails and leaves this function when xmllint could not start or did not finish within the
    // minute.
    ASSERT_TRUE(lint.waitForFinished(60000)) << "xmllint did not run: " << lint.errorString().toStdString();
    // A zero exit code means the file matched the schema; otherwise xmllint's diagnostics from
    // stderr are shown.
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

#ifdef Q_OS_UNIX
TFileSizeLimit::TFileSizeLimit(qint64 aBytes)
{
    rlimit limit = {};
    // If the current limit cannot be read, nothing changes and fActive stays false.
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    fPrevious = limit.rlim_cur;
    // SIGXFSZ is ignored before the limit is lowered, so a write past it returns an error instead
    // of the signal ending the process.
    fPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes; the hard limit read above is written back unchanged.
    limit.rlim_cur = rlim_t(aBytes);
    fActive = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!fActive)
        std::signal(SIGXFSZ, fPreviousHandler);
}

TFileSizeLimit::~TFileSizeLimit()
{
    if (!fActive)
        return;
    rlimit limit = {};
    // Re-read so that only the soft limit is restored, with the hard limit as it is now.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(fPrevious);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, fPreviousHandler);
}
#else
// Here fActive keeps its default of false, so tests relying on the limit skip.
TFileSizeLimit::TFileSizeLimit(qint64)
{
}

TFileSizeLimit::~TFileSizeLimit() = default;
#endif
