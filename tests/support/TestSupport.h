#pragma once

#include "Exception.h"
#include "MessagePresenter.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// Readable text in test failures.
inline void PrintTo(const QString& aText, std::ostream* aStream)
{
    *aStream << '"' << aText.toStdString() << '"';
}

// Records the messages that would have been shown, for as long as it lives, and answers questions
// as the test scripts them: each AnswerNext answers one question, in order; an unscripted question
// gets the default answer, Cancel.
class TRecordingPresenter
{
public:
    using Message = std::pair<TMessagePresenter::Kind, QString>;
    TRecordingPresenter();
    ~TRecordingPresenter();
    const std::vector<Message>& Messages() const;
    void AnswerNext(bool aYes);
    const std::vector<QString>& Questions() const;

private:
    struct Recorder;
    Recorder* fRecorder;   // owned by the presenter slot while installed
    std::unique_ptr<TMessagePresenter> fPrevious;
};

// Replaces the command line for as long as it lives.
class TCommandLineScope
{
public:
    explicit TCommandLineScope(const QStringList& aParameters);
    ~TCommandLineScope();
};

// Makes aDir the current directory for as long as it lives.
class TCurrentDirScope
{
public:
    explicit TCurrentDirScope(const QString& aDir);
    ~TCurrentDirScope();

private:
    QString fPrevious;
};

// The project's copy of the audit file's schema in its XML Schema 1.0 form, for xmllint.
QString SchemaFile();
// Validates an audit file against the official schema with xmllint.
void ExpectValidAuditFile(const QString& aFileName);
// Reads a whole file as bytes; empty when missing.
QByteArray ReadFileBytes(const QString& aFileName);

// What a program run by a test gave back.
struct tProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};
// Runs aProgram in aDir (the current directory when empty) and waits up to a minute for it; aEnvironment
// holds further NAME=value variables.
tProgramRun RunProgram(const QString& aProgram, const QStringList& aArguments, const QString& aDir = {},
                       const QStringList& aEnvironment = {});

// The message of the error that aAction raises; "(no error)" when it raises none.
template <class F>
QString ErrorOf(F aAction)
{
    try {
        aAction();
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no error)");
}

// Makes every file this process writes fail past aBytes, as on a full disk, for as long as it lives: the
// system's file-size limit, with its signal ignored so that a write past the limit fails instead of ending
// the process. Active() is false where the system has no such limit (the test then skips).
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(qint64 aBytes);
    ~TFileSizeLimit();
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

    bool Active() const { return fActive; }

private:
    bool fActive = false;
    quint64 fPrevious = 0;
    void (*fPreviousHandler)(int) = nullptr;
};
