// Helpers for the program's environment, text and numbers, SQL and XML literals.
#include "uTK_Base.h"

#include "Environment.h"
#include "Exception.h"
#include "IniFile.h"

#include <QLocale>
#include <algorithm>

QString GetWindowsDir()
{
    return Environment::WindowsDir();
}
QString GetExeDir()
{
    return Environment::ExeDir();
}
QString GetExeBaseName()
{
    return Environment::ExeBaseName();
}
QString GetComputerNameEnv()
{
    return Environment::ComputerName();
}
QString GetUserNameEnv()
{
    return Environment::UserName();
}
QString GetLocalIP()
{
    return Environment::LocalIP();
}

QString GetIniFileName(bool aPlain)
{
    // For program "till" on computer "POS1" this gives "till_POS1.ini", or "till.ini" when aPlain
    // is set.
    QString name = GetExeBaseName();
    if (!aPlain)
        name += u'_' + GetComputerNameEnv();
    return name + QStringLiteral(".ini");
}

bool IsSwitch(const QString& aArgument, const QString& aSwitch)
{
    // Case-insensitive; the switch may stand alone or be followed by ":" or "=", so "/env:x" and
    // "/ENV=x" match "/ENV" but "/ENVX" does not.
    const QString lower = aArgument.toLower();
    const QString sw = aSwitch.toLower();
    return lower == sw
           || (lower.startsWith(sw) && (lower.mid(sw.size(), 1) == u":" || lower.mid(sw.size(), 1) == u"="));
}

QString FindSwitch(const QString& aSwitch, bool aWholeParameter)
{
    const auto parameters = Environment::CommandLine();
    // The first match wins; its value is everything after the switch and its one separator, so
    // "/ENV:prod|a" gives "prod|a", and a bare "/ENV" gives the same empty value as no switch at
    // all.
    for (const QString& p : parameters)
        if (IsSwitch(p, aSwitch))
            return aWholeParameter ? p : p.mid(aSwitch.size() + 1);
    return {};
}

QString GetSwitchValue(const QString& aSwitch)
{
    return FindSwitch(aSwitch, false);
}

QString GetEnvironmentName(const QString& aIniFileName)
{
    // The first "|" field of /ENV wins over anything in the ini file.
    QString name = GetToken(GetSwitchValue(QStringLiteral("/ENV")), 1, u'|');
    if (!name.isEmpty())
        return name;
    static const QStringList kGeneral = {QStringLiteral("[velmora]"), QStringLiteral("[tessaron]"),
                                         QStringLiteral("[parametri generali]")};
    const auto lines = ReadTextFile(aIniFileName).split(u'\n');
    // Otherwise the first section header outside the general list names the environment, with
    // brackets removed: "[Store12]" gives "Store12".
    for (const QString& raw : lines) {
        QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']') && !kGeneral.contains(line, Qt::CaseInsensitive))
            return line.mid(1, line.size() - 2);
    }
    return {};
}

int ShellExec(const QString& aFile, const QString& aVerb, const QString& aParameters)
{
    return Environment::ShellExecute(aFile, aVerb, aParameters);
}

QString GetToken(const QString& aText, int aIndex, QChar aSeparator, bool aToEnd)
{
    // Fields are counted from 1: GetToken("a:b:c", 2, ':') gives "b", or "b:c" with aToEnd; an
    // index below 1 or past the last field gives an empty string.
    if (aIndex < 1)
        return {};
    qsizetype start = 0;
    for (int field = 1; field < aIndex; ++field) {
        qsizetype sep = aText.indexOf(aSeparator, start);
        if (sep < 0)
            return {};
        start = sep + 1;
    }
    if (aToEnd)
        return aText.mid(start);
    qsizetype end = aText.indexOf(aSeparator, start);
    return aText.mid(start, end < 0 ? -1 : end - start);
}

namespace {
// Steps 2 to 4 of the zero-padded format, from the fixed-point text of step 1.
QString PadFixedText(QString aFixed, bool aNegative, int aWidth, const QString& aDecimalSeparator, bool aWithSign)
{
    // For 3.5, width 6, "," and a sign: "3.50" becomes "   3,50", then "0000003,50", then the
    // rightmost six "003,50", and the first character becomes "+": "+03,50".
    aFixed = aFixed.rightJustified(aWidth + 1, u' ');
    aFixed.replace(u'.', aDecimalSeparator);
    QString s = QString(aWidth, u'0') + aFixed.trimmed();
    s = s.right(aWidth);
    if (aWithSign && !s.isEmpty())
        s[0] = aNegative ? u'-' : u'+';
    return s;
}
}

QString FormatZeroPadded(double aValue, int aWidth, int aDecimals, const QString& aDecimalSeparator, bool aWithSign)
{
    return PadFixedText(QString::number(aValue, 'f', aDecimals), aValue < 0, aWidth, aDecimalSeparator, aWithSign);
}

QString FormatZeroPadded(Currency aValue, int aWidth, int aDecimals, const QString& aDecimalSeparator, bool aWithSign)
{
    // Asks the currency for at most four decimals and appends zeros for the rest, so six decimals
    // get "00" added.
    QString fixed = aValue.ToFixed(std::min(aDecimals, 4));
    if (aDecimals > 4)
        fixed += QString(aDecimals - 4, u'0');
    return PadFixedText(fixed, aValue < Currency(), aWidth, aDecimalSeparator, aWithSign);
}

bool IsNumeric(const QString& aText)
{
    const QString t = aText.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    // Tried in the system locale, then in the C locale, so under a comma locale both "1,5" and
    // "1.5" pass; blank text is never numeric.
    QLocale::system().toDouble(t, &ok);
    if (!ok)
        QLocale::c().toDouble(t, &ok);
    return ok;
}

QVariant VarNvl(const QVariant& aValue, const QVariant& aDefault)
{
    // Only a valid but null variant is replaced; an invalid QVariant is returned as it is.
    return (aValue.isValid() && aValue.isNull()) ? aDefault : aValue;
}

QString GTINCheckDigit(const QString& aDigits)
{
    if (!IsNumeric(aDigits))
        throw Exception(
            QStringLiteral("To calculate a GTIN Check Digit input string must be numeric [%1]").arg(aDigits));
    static const QString kWeights = QStringLiteral("13131313131313");
    // IsNumeric also accepts signs and decimal marks, so this loop demands plain digits, at most
    // 14 of them.
    bool digitsOnly = aDigits.size() <= kWeights.size();
    for (QChar c : aDigits)
        digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
    if (!digitsOnly)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(aDigits));
    // Weights alternate 3 and 1 from the right: for "123" they are 3, 1, 3, the sum is 14 and the
    // check digit is (10 - 4) % 10 = 6.
    const QString weights = kWeights.right(aDigits.size());
    int sum = 0;
    for (qsizetype i = 0; i < aDigits.size(); ++i)
        sum += (aDigits[i].unicode() - u'0') * (weights[i].unicode() - u'0');
    return QString::number((10 - sum % 10) % 10);
}

Currency RoundCurr2(Currency aValue)
{
    int64_t raw = aValue.Raw();
    int64_t cents = raw / 100;
    // C++ division truncates toward zero, so rest keeps the value's sign and halves round away
    // from zero: raw 12350 gives 124 and -12350 gives -124 before scaling back by 100.
    int64_t rest = raw % 100;
    if (rest >= 50)
        ++cents;
    else if (rest <= -50)
        --cents;
    return Currency::FromRaw(cents) * int64_t(100);
}

int TimeOfDayMs(TDateTime aValue)
{
    int h, n, s, z;
    aValue.DecodeTime(h, n, s, z);
    // Milliseconds since midnight: 01:02:03.004 gives 3723004.
    return (h * 3600 + n * 60 + s) * 1000 + z;
}

QString SqlStr(const QString& aText)
{
    QString s = aText;
    // Doubling each quote keeps the literal intact: it's becomes 'it''s'.
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

QString SqlDate(TDateTime aValue)
{
    // Eight digits, year, month and day, with no separators.
    return u'\'' + aValue.Format(QStringLiteral("yyyyMMdd")) + u'\'';
}

QString SqlDateTime(TDateTime aValue)
{
    return u'\'' + aValue.Format(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")) + u'\'';
}

QString SqlCurr(Currency aValue)
{
    return aValue.ToString();
}
QString SqlInt(qint64 aValue)
{
    return QString::number(aValue);
}

QString XmlDateTime(bool aWithMilliseconds, TDateTime aValue)
{
    return aValue.Format(aWithMilliseconds ? QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")
                                           : QStringLiteral("yyyy-MM-ddThh:mm:ss"));
}

QString ShortDateText(TDateTime aDate)
{
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        return aDate.Format(QStringLiteral("dd/MM/yyyy"));   // the shops' own day-month-year form
    return locale.toString(aDate.Date(), QLocale::ShortFormat);
}

QString XmlCurr(Currency aValue)
{
    return aValue.ToString();
}
QString XmlBool(bool aValue)
{
    return aValue ? QStringLiteral("True") : QStringLiteral("False");
}

QString XmlText(const QString& aText)
{
    // Drops control characters other than tab, LF and CR, and U+FFFE and U+FFFF; text with none of
    // them is returned as it is.
    auto unfit = [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
    };
    if (std::none_of(aText.begin(), aText.end(), unfit))
        return aText;
    QString text = aText;
    text.removeIf(unfit);
    return text;
}

TDateTime XmlToDateTime(const QString& aText)
{
    // A view and the digits summed up: a date is read for every stored receipt, so no copies.
    auto field = [&](int aFrom, int aLength, bool& aOk) {
        // Positions are 1-based within "yyyy-MM-ddThh:mm:ss.zzz", so month is at 6 and seconds at
        // 18; a missing or non-digit field clears aOk, and separators are not checked.
        const QStringView part = QStringView(aText).mid(aFrom - 1, aLength);
        bool ok = !part.isEmpty();
        int value = 0;
        for (QChar c : part) {
            ok = ok && c >= u'0' && c <= u'9';
            value = value * 10 + (c.unicode() - u'0');
        }
        aOk = aOk && ok;
        return ok ? value : 0;
    };
    bool ok = true;
    int year = field(1, 4, ok), month = field(6, 2, ok), day = field(9, 2, ok);
    int hour = field(12, 2, ok), minute = field(15, 2, ok), second = field(18, 2, ok);
    // Milliseconds have their own flag, so a text without them still parses, with 0 ms.
    bool msOk = true;
    int msec = field(21, 3, msOk);
    TDateTime result;
    if (!ok || !TDateTime::TryEncodeDateTime(year, month, day, hour, minute, second, msOk ? msec : 0, result))
        throw Exception(QStringLiteral("DateTime Format invalid: [%1]").arg(aText));
    return result;
}
