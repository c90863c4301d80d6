#pragma once

// Walks a tool's command line one option at a time: "-o file", "--output file" or "--output=file".

#include "Exception.h"

#include <QString>
#include <QStringList>
#include <optional>

class kSampleOptions
{
public:
    explicit kSampleOptions(const QStringList& aArguments) : fArguments(aArguments) {}

    // Moves to the next option; false past the last one.
    bool Next()
    {
        if (fNext >= fArguments.size())
            return false;
        fOption = fArguments[fNext++];
        fInlineValue.reset();
        if (const qsizetype eq = fOption.indexOf(u'='); fOption.startsWith(QLatin1String("--")) && eq > 0) {
            fInlineValue = fOption.mid(eq + 1);
            fOption.truncate(eq);
        }
        return true;
    }

    const QString& Option() const { return fOption; }

    // The option's value, after "=" or as the next argument.
    QString Value()
    {
        if (fInlineValue)
            return *fInlineValue;
        if (fNext >= fArguments.size())
            throw Exception(QStringLiteral("%1 wants a value").arg(fOption));
        return fArguments[fNext++];
    }

    // A switch: true, and refused with a value.
    bool Flag() const
    {
        if (fInlineValue)
            throw Exception(QStringLiteral("%1 takes no value").arg(fOption));
        return true;
    }

private:
    const QStringList& fArguments;
    qsizetype fNext = 0;
    QString fOption;
    std::optional<QString> fInlineValue;
};
