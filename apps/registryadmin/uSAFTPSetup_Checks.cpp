/*
 * Checks the texts an administrator types for a series: a store's series template, a series code
 * and a validation code. Each check stops at the first rule broken and returns that rule's
 * message, so the user fixes one problem at a time.
 */
#include "uSAFTPSetup_Checks.h"

#include "uSAFTPT_Registry.h"
#include "uTK_Base.h"

#include <QStringList>

namespace {
const QString kSeparators = QStringLiteral("._-");

// The message with the character put in place of %s.
QString CharacterMessage(const char* aFormat, QChar aChar)
{
    // FormatText fills the %s of the message with the one character that broke the rule.
    return FormatText(QString::fromUtf8(aFormat), {QString(aChar)});
}
}

bool ValidateSerieTemplate(const QString& aTemplate, QString& aMessage)
{
    // Placeholder names are compared after lowering, so {{YYYY}} and {{yyyy}} both pass, and the
    // error message shows the lowered name.
    static const QStringList kPlaceholders = {QStringLiteral("yy"), QStringLiteral("yyyy"), QStringLiteral("mm"),
                                              QStringLiteral("dd"), QStringLiteral("store")};
    static const QString kAllowed = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890-.");
    aMessage.clear();
    QString t = aTemplate;
    qsizetype a = t.indexOf(QLatin1String("{{")), b = t.indexOf(QLatin1String("}}"));
    // Each pass takes the first "{{" and the first "}}" and removes them with the name between.
    // For example, "FT{{yyyy}}A" becomes "FTA" and passes. A "}}" that comes before every "{{"
    // ends the loop, and its braces then fail the character check below, since braces are not
    // allowed.
    while (a >= 0 && b >= 0 && a < b) {
        const QString name = t.mid(a + 2, b - a - 2).toLower();
        if (!kPlaceholders.contains(name)) {
            aMessage =
                QStringLiteral("{{") + name + QStringLiteral("}}") + QStringLiteral(" is not a valid placeholder");
            return false;
        }
        t.remove(a, b + 2 - a);
        a = t.indexOf(QLatin1String("{{"));
        b = t.indexOf(QLatin1String("}}"));
    }
    // What is left after the placeholders are removed must be capitals, digits, "-" or ".", so
    // lowercase letters and "_" are refused here.
    for (QChar c : t)
        if (!kAllowed.contains(c)) {
            aMessage = QStringLiteral("Character ") + c + QStringLiteral(" is not valid in a Serie");
            return false;
        }
    return true;
}

QString SerieCodeProblem(const QString& aCode)
{
    static const QString kAllowed = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");
    // The empty case is tested first so that front() and back() below always have a character to
    // read.
    if (aCode.isEmpty())
        return QStringLiteral("Serie Code is mandatory");
    for (QChar c : aCode)
        if (!kAllowed.contains(c))
            return CharacterMessage("Character %s is not allowed in Serie Code", c);
    if (kSeparators.contains(aCode.front()))
        return QStringLiteral("Serie Code cannot start with a separator char");
    if (kSeparators.contains(aCode.back()))
        return QStringLiteral("Serie Code cannot end with a separator char");
    // Looks at each pair of neighbours. For example, "A..B" fails here, while "A.B" passes.
    for (qsizetype i = 1; i < aCode.size(); ++i)
        if (kSeparators.contains(aCode[i - 1]) && kSeparators.contains(aCode[i]))
            return QStringLiteral("Serie Code cannot have 2 consecutive separator chars");
    if (aCode.startsWith(QLatin1String("AT")))
        return QStringLiteral("Serie Code cannot start with \"AT\" chars");
    // The length is tested last, so a long code with a bad character reports the character
    // instead.
    if (aCode.size() > 35)
        return QStringLiteral("Serie Code cannot exceed 35 chars");
    return {};
}

QString ValidationCodeProblem(const QString& aCode)
{
    if (aCode.isEmpty())
        return QStringLiteral("Serie Validation Code is mandatory");
    // The length is checked before the characters, so "AB" reports the length even if its
    // characters are also wrong.
    if (aCode.size() < 7 || aCode.size() > 9)
        return QStringLiteral("Serie Validation Code must be between 7 and 9 characters");
    for (QChar c : aCode)
        if (!kSerieValidationAlphabet.contains(c))
            return CharacterMessage("Character %s is not allowed in Validation Code", c);
    return {};
}
