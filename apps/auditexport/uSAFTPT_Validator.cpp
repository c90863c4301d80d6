/*
 * Runs the outside validator in test mode. ReadValidatorSettings takes the program and the
 * time-out from the export's settings, falling back to DefaultValidator and 120 seconds.
 * ValidateWithValidator saves the audit file under ../../Output and deletes any old report. It
 * then starts the program and polls every half second until the report appears or the time-out
 * passes.
 */
#include "uSAFTPT_Validator.h"

#include "Exception.h"
#include "IniFile.h"
#include "uSAFTPT_Controller.h"
#include "uSAFTPT_Settings.h"
#include "uTK_Base.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace {
#ifdef Q_OS_WIN
const QString kOutsideValidator = QStringLiteral("Validador.exe");
const QString kSaftCheck = QStringLiteral("saftcheck.exe");
#else
const QString kOutsideValidator = QStringLiteral("Validador");
const QString kSaftCheck = QStringLiteral("saftcheck");
#endif
constexpr int kPollMs = 500;

QString OutputPath(const QString& aName)
{
    // Relative to the current directory, not to the executable's.
    return QDir::toNativeSeparators(QStringLiteral("../../Output/") + aName);
}
}

QString DefaultValidator(const QString& aExeDir)
{
    const QFileInfo saftcheck(QDir(aExeDir).filePath(kSaftCheck));
    // saftcheck beside the executable is used only when it is a regular, executable file;
    // otherwise the bare name is returned for the system to find.
    return saftcheck.isFile() && saftcheck.isExecutable() ? saftcheck.absoluteFilePath() : kOutsideValidator;
}

tkValidatorSettings ReadValidatorSettings()
{
    tkAuditExportSettings ini;
    tkValidatorSettings settings;
    settings.Program = ini.Value(QStringLiteral("Validator"));
    if (settings.Program.isEmpty())
        settings.Program = DefaultValidator(GetExeDir());
    bool ok = false;
    // A missing, non-numeric, zero or negative value keeps the default.
    int timeout = ini.Value(QStringLiteral("ValidatorTimeout")).toInt(&ok);
    if (ok && timeout > 0)
        settings.TimeoutSeconds = timeout;
    return settings;
}

QString ValidateWithValidator(const kSAFTPTController& aController, const tkValidatorSettings& aSettings)
{
    const QString saft = OutputPath(QStringLiteral("SAFT-PT_Test.xml"));
    const QString check = OutputPath(QStringLiteral("SAFT-PT_Check.txt"));
    const QString key = OutputPath(QStringLiteral("_PTPublicKey.pem"));
    QDir().mkpath(QFileInfo(saft).path());
    aController.SaveToFile(saft);
    // The old report is removed first, because the report file appearing is what ends the wait
    // below.
    QFile::remove(check);
    const QString parameters = QStringLiteral("--publicKey \"%1\" --saft \"%2\" --output \"%3\"").arg(key, saft, check);
    // Follows the shell-execute rule that results of 32 or less mean the program did not start.
    if (ShellExec(aSettings.Program, QStringLiteral("open"), parameters) <= 32)
        throw Exception(QStringLiteral("Unable to start the validator \"%1\"").arg(aSettings.Program));

    QDeadlineTimer deadline(qint64(aSettings.TimeoutSeconds) * 1000);
    while (!QFile::exists(check)) {
        if (deadline.hasExpired())
            throw Exception(QStringLiteral("The validator \"%1\" wrote no report \"%2\" within %3 seconds")
                                .arg(aSettings.Program, check)
                                .arg(aSettings.TimeoutSeconds));
        // Events are pumped between polls so the window keeps repainting during the wait.
        QCoreApplication::processEvents();
        QThread::msleep(kPollMs);
    }
    return ReadTextFile(check);
}
