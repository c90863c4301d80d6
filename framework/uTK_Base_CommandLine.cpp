// Help, version and unknown switches: answered before a program starts its application objects.
#include "uTK_Base.h"

#include <QTextStream>
#include <algorithm>

// Starts at index 1 so that argv[0], the program path, is left out; each argument is converted
// from the local 8-bit encoding.
QStringList CommandLineArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

bool HelpRequested(const QStringList& aArguments)
{
    // Only these exact, case-sensitive spellings count, so "/h" or "-H" does not ask for help.
    return std::any_of(aArguments.begin(), aArguments.end(),
                       [](const QString& a) { return a == u"/?" || a == u"-h" || a == u"--help"; });
}

bool VersionRequested(const QStringList& aArguments)
{
    return std::any_of(aArguments.begin(), aArguments.end(), [](const QString& a) {
        // "--version" must match exactly, while "/VERSION" is accepted in any letter case, e.g.
        // "/version".
        return a == u"--version" || a.compare(QLatin1String("/VERSION"), Qt::CaseInsensitive) == 0;
    });
}

QString VersionText(const QString& aProgram)
{
    // Builds and loads its own tTK_ApplicationInfo instead of going through TKApplication().
    tTK_ApplicationInfo info;
    info.Load();
    QString text = aProgram + u' ' + info.Version() + u'\n';
    if (!info.Copyright().isEmpty())
        text += info.Copyright() + u'\n';
    return text;
}

bool AnswerHelpOrVersion(const QStringList& aArguments, const QString& aProgram, const QString& aUsage)
{
    const bool help = HelpRequested(aArguments);
    // When both help and version are asked for, only the usage is printed; false means neither was
    // asked, and the caller carries on with a normal start.
    if (!help && !VersionRequested(aArguments))
        return false;
    QTextStream(stdout) << (help ? aUsage : VersionText(aProgram));
    return true;
}

void UseOffscreenWithoutDisplay(bool aWindowless)
{
    // Qt reads QT_QPA_PLATFORM when QApplication is built, so this must run before that; a
    // platform the user set is never overridden, and neither X11 nor Wayland may be present.
    if (aWindowless && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool SwitchGiven(const QStringList& aArguments, const QString& aSwitch)
{
    return std::any_of(aArguments.begin(), aArguments.end(), [&](const QString& a) { return IsSwitch(a, aSwitch); });
}

QString UnknownSwitch(const QStringList& aArguments, const QStringList& aSwitches)
{
    // Returns the first argument that matches none of the known switches, using IsSwitch so
    // "/ENV:x" counts as "/ENV"; a plain word such as a file name is reported too, and an empty
    // result means every argument is known.
    for (const QString& argument : aArguments)
        if (std::none_of(aSwitches.begin(), aSwitches.end(),
                         [&](const QString& aSwitch) { return IsSwitch(argument, aSwitch); }))
            return argument;
    return {};
}
