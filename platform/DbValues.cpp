/*
 * Converts the loosely typed QVariant values that travel to and from a database into text,
 * integers, currency, floating point, date-times and booleans, and makes typed nulls for
 * parameters. Each To function tests the variant's exact meta type in a fixed order and takes a
 * direct route for native types. Anything else falls back to the value's text from ToString, which
 * is parsed and raises Exception when it does not fit. Date-times cross as TDateTime, and
 * IsoDateTime and ParseIsoDateTime give the text form that ToString writes and ToDateTime reads
 * back.
 */
#include "DbValues.h"

#include "Cp1252.h"
#include "Exception.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

namespace {

// Compares meta types exactly, with no conversion, so a variant holding int is not
// Holds<qlonglong>.
bool IsType(const QVariant& aValue, QMetaType aType)
{
    return aValue.metaType() == aType;
}

template <typename T>
bool Holds(const QVariant& aValue)
{
    return IsType(aValue, QMetaType::fromType<T>());
}

// Bool counts as integral, so ToLargeInt(true) is 1 and ToCurrency(true) goes through
// Currency::FromInt(1).
bool IsIntegral(const QVariant& aValue)
{
    switch (aValue.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

bool IsFloating(const QVariant& aValue)
{
    const int id = aValue.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

// Reads a run of exactly aCount digits at aPos.
bool Digits(QStringView aText, qsizetype aPos, int aCount, int& aValue)
{
    // The bound is checked before any character is read; on a non-digit aValue keeps the part read
    // so far and false is returned.
    if (aPos + aCount > aText.size())
        return false;
    aValue = 0;
    for (int i = 0; i < aCount; ++i) {
        QChar c = aText[aPos + i];
        if (c < u'0' || c > u'9')
            return false;
        // For "0931": 0, 9, 93, 931.
        aValue = aValue * 10 + (c.unicode() - u'0');
    }
    return true;
}

}

namespace DbValues {

bool IsNull(const QVariant& aValue)
{
    // A default-constructed variant and a typed null both count as null.
    return !aValue.isValid() || aValue.isNull();
}

QVariant TypedNull(TFieldType aType)
{
    switch (aType) {
    case ftSmallint:
    case ftWord:
    // The three small integer kinds share one int null.
    case ftInteger: return QVariant(QMetaType::fromType<int>());
    case ftLargeint: return QVariant(QMetaType::fromType<qlonglong>());
    case ftBoolean: return QVariant(QMetaType::fromType<bool>());
    case ftFloat:
    case ftCurrency:
    case ftBCD: return QVariant(QMetaType::fromType<double>());
    case ftDate:
    case ftTime:
    // All date and time kinds travel as a QDateTime null.
    case ftDateTime: return QVariant(QMetaType::fromType<QDateTime>());
    case ftUnknown:
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo: break;
    }
    // A null of no declared type travels as null text, which every server converts to any type.
    return QVariant(QMetaType::fromType<QString>());
}

QString ToString(const QVariant& aValue)
{
    if (IsNull(aValue))
        return {};
    if (Holds<QString>(aValue))
        return aValue.toString();
    if (Holds<Currency>(aValue))
        return aValue.value<Currency>().ToString();
    // Every date kind is turned into a TDateTime first, so it prints in the one fixed form that
    // IsoDateTime writes, with the time and milliseconds included.
    if (Holds<TDateTime>(aValue) || Holds<QDateTime>(aValue) || Holds<QDate>(aValue))
        return IsoDateTime(ToDateTime(aValue));
    if (Holds<QByteArray>(aValue))
        return Cp1252::Decode(aValue.toByteArray());
    if (Holds<bool>(aValue))
        return aValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Fifteen significant digits in 'g' form, so 0.1 prints as "0.1" and not with the binary tail.
    if (IsFloating(aValue))
        return QString::number(aValue.toDouble(), 'g', 15);
    return aValue.toString();
}

qint64 ToLargeInt(const QVariant& aValue)
{
    if (IsNull(aValue))
        return 0;
    if (IsIntegral(aValue))
        return aValue.toLongLong();
    if (Holds<Currency>(aValue))
        return RoundHalfEven(aValue.value<Currency>().Raw(), Currency::Scale);
    // std::llround rounds halves away from zero (2.5 gives 3, -2.5 gives -3), unlike the
    // RoundHalfEven used for Currency.
    if (IsFloating(aValue))
        return std::llround(aValue.toDouble());
    // Text is tried first as a plain integer, then as currency text, so "12.50" still yields a
    // value. Only when both fail does it raise, quoting the trimmed text.
    const QString text = ToString(aValue).trimmed();
    bool ok = false;
    qint64 value = text.toLongLong(&ok);
    if (ok)
        return value;
    if (auto money = Currency::TryParse(text))
        return RoundHalfEven(money->Raw(), Currency::Scale);
    throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

Currency ToCurrency(const QVariant& aValue)
{
    if (IsNull(aValue))
        return {};
    if (Holds<Currency>(aValue))
        return aValue.value<Currency>();
    if (IsIntegral(aValue))
        return Currency::FromInt(aValue.toLongLong());
    if (IsFloating(aValue))
        return Currency::FromDouble(aValue.toDouble());
    // Every other type is read as currency text, and Currency::Parse decides what fails.
    return Currency::Parse(ToString(aValue).trimmed());
}

double ToFloat(const QVariant& aValue)
{
    if (IsNull(aValue))
        return 0;
    if (Holds<Currency>(aValue))
        return aValue.value<Currency>().ToDouble();
    // A TDateTime gives its serial number as a double.
    if (Holds<TDateTime>(aValue))
        return aValue.value<TDateTime>().Value();
    if (IsIntegral(aValue) || IsFloating(aValue))
        return aValue.toDouble();
    const QString text = ToString(aValue).trimmed();
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

TDateTime ToDateTime(const QVariant& aValue)
{
    if (IsNull(aValue))
        return {};
    if (Holds<TDateTime>(aValue))
        return aValue.value<TDateTime>();
    if (Holds<QDateTime>(aValue))
        return TDateTime::FromQDateTime(aValue.toDateTime());
    if (Holds<QDate>(aValue))
        return TDateTime::FromQDate(aValue.toDate());
    if (Holds<QTime>(aValue)) {
        QTime t = aValue.toTime();
        return TDateTime::EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
    }
    if (IsIntegral(aValue) || IsFloating(aValue))
        return TDateTime(aValue.toDouble());
    const QString text = ToString(aValue).trimmed();
    if (auto value = ParseIsoDateTime(text))
        return *value;
    throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

bool ToBoolean(const QVariant& aValue)
{
    if (IsNull(aValue))
        return false;
    // Only a QString gets the word test. A bool variant is integral and goes straight to
    // ToLargeInt, and a word such as "yes" falls through to ToLargeInt, which raises.
    if (Holds<QString>(aValue)) {
        const QString text = aValue.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return ToLargeInt(aValue) != 0;
}

QString IsoDateTime(TDateTime aValue)
{
    int y, m, d, h, n, s, z;
    aValue.DecodeDate(y, m, d);
    aValue.DecodeTime(h, n, s, z);
    // Fields are zero-padded to four, two and three digits, which is the fixed layout
    // ParseIsoDateTime reads back.
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(n, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'))
        .arg(z, 3, 10, QLatin1Char('0'));
}

std::optional<TDateTime> ParseIsoDateTime(QStringView aText)
{
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
    // The date part needs at least ten characters, with dashes at 4 and 7. The first Digits call
    // proves four characters exist, and the size test comes before aText[4] is read.
    if (!Digits(aText, 0, 4, y) || aText.size() < 10 || aText[4] != u'-' || !Digits(aText, 5, 2, m) || aText[7] != u'-'
        || !Digits(aText, 8, 2, d))
        return std::nullopt;
    qsizetype pos = 10;
    // A time part is optional; when present it starts with 'T' or a space and needs hours and
    // minutes.
    if (pos < aText.size()) {
        // pos + 3 >= size guards the read of the colon, since Digits only proved the two hour
        // digits exist.
        if ((aText[pos] != u'T' && aText[pos] != u' ') || !Digits(aText, pos + 1, 2, h) || pos + 3 >= aText.size()
            || aText[pos + 3] != u':' || !Digits(aText, pos + 4, 2, n))
            return std::nullopt;
        pos += 6;
        // Seconds are optional.
        if (pos < aText.size()) {
            if (aText[pos] != u':' || !Digits(aText, pos + 1, 2, s))
                return std::nullopt;
            pos += 3;
        }
        if (pos < aText.size()) {
            // Fractions beyond milliseconds are cut, as the date-time keeps milliseconds only.
            if (aText[pos] != u'.' || pos + 1 >= aText.size())
                return std::nullopt;
            QStringView fraction = aText.mid(pos + 1);
            for (QChar c : fraction)
                if (c < u'0' || c > u'9')
                    return std::nullopt;
            // ".5" becomes "5", then "500", which is 500 ms; ".123456" keeps "123".
            QString ms = fraction.left(3).toString().leftJustified(3, u'0');
            z = ms.toInt();
        }
    }
    TDateTime result;
    // Ranges such as month 13 or hour 25 are rejected here, not while parsing. A date alone
    // encodes with a zero time.
    if (!TDateTime::TryEncodeDateTime(y, m, d, h, n, s, z, result))
        return std::nullopt;
    return result;
}

}
