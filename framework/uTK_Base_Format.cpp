// The printf-style formatter behind message texts.
#include "uTK_Base.h"

#include "Exception.h"

#include <QLocale>

namespace {

bool IsInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

bool IsFloat(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float
           || v.metaType() == QMetaType::fromType<Currency>();
}

double FloatOf(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().ToDouble() : v.toDouble();
}

// Walks the format once, copying plain characters and turning each % spec into text from the
// values; fNext is the cursor into the values, read in order unless an index spec moves it.
class Formatter
{
public:
    Formatter(const QString& aFormat, const QVariantList& aValues) : fFormat(aFormat), fValues(aValues) {}

    QString Run()
    {
        QString out;
        for (qsizetype i = 0; i < fFormat.size();) {
            if (fFormat[i] != u'%') {
                out += fFormat[i++];
                continue;
            }
            ++i;
            // "%%" yields one percent sign and uses no value; a lone "%" at the very end reaches
            // Spec with nothing left and ends in Invalid.
            if (i < fFormat.size() && fFormat[i] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            out += Spec(i);
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const
    {
        throw Exception(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fFormat));
    }

    const QVariant& Next()
    {
        // More specs than values throws here; values left over after the last spec are ignored.
        if (fNext >= fValues.size())
            throw Exception(QStringLiteral("No argument for format '%1'").arg(fFormat));
        return fValues[fNext++];
    }

    // A number written in the format, or "*" taking it from the values; -1 when absent.
    int Number(qsizetype& i)
    {
        // "*" takes the width or precision from the next value, which must be an integer type.
        if (i < fFormat.size() && fFormat[i] == u'*') {
            ++i;
            const QVariant& v = Next();
            if (!IsInteger(v))
                Invalid();
            return v.toInt();
        }
        int n = -1;
        while (i < fFormat.size() && fFormat[i].isDigit())
            n = (n < 0 ? 0 : n * 10) + (fFormat[i++].unicode() - u'0');
        return n;
    }

    QString Spec(qsizetype& i)
    {
        // A number followed by ":" is a 0-based value index rather than a width: "%1:s" reads the
        // second value, "%:s" the first, and later specs continue from there.
        int first = Number(i);
        if (i < fFormat.size() && fFormat[i] == u':') {
            ++i;
            if (first < 0)
                first = 0;
            fNext = first;
            first = -1;
        }
        bool left = false;
        // The minus is only looked for when no width was read yet, so "%-8s" left-justifies.
        if (first < 0 && i < fFormat.size() && fFormat[i] == u'-') {
            left = true;
            ++i;
        }
        int width = first >= 0 ? first : Number(i);
        int precision = -1;
        if (i < fFormat.size() && fFormat[i] == u'.') {
            ++i;
            // A "." with no digits after it means precision 0.
            precision = Number(i);
            if (precision < 0)
                precision = 0;
        }
        if (i >= fFormat.size())
            Invalid();
        // Lowercased, so "%D" and "%d" behave alike.
        const QChar type = fFormat[i++].toLower();
        const QVariant& v = Next();
        QString text;
        switch (type.unicode()) {
        case u'd': {
            if (!IsInteger(v))
                Invalid();
            qlonglong n = v.toLongLong();
            QString digits = QString::number(n < 0 ? -n : n);
            // Precision is the minimum digit count, padded before the sign is put back: -42 with
            // "%.5d" gives "-00042".
            if (precision > digits.size())
                digits = digits.rightJustified(precision, u'0');
            text = n < 0 ? u'-' + digits : digits;
            break;
        }
        case u'u':
            if (!IsInteger(v))
                Invalid();
            text = QString::number(v.toULongLong());
            break;
        case u'x':
            if (!IsInteger(v))
                Invalid();
            // Upper-case hex with zero padding from precision: 255 with "%.4x" gives "00FF".
            text = QString::number(v.toULongLong(), 16).toUpper();
            if (precision > text.size())
                text = text.rightJustified(precision, u'0');
            break;
        case u's':
            // Only a string or a char is accepted; precision cuts the text, so "abcdef" with
            // "%.3s" gives "abc".
            if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QChar)
                Invalid();
            text = v.toString();
            if (precision >= 0)
                text = text.left(precision);
            break;
        case u'f':
            if (!IsFloat(v))
                Invalid();
            // Two decimals by default: 3.14159 gives "3.14".
            text = QString::number(FloatOf(v), 'f', precision < 0 ? 2 : precision);
            break;
        case u'e':
            if (!IsFloat(v))
                Invalid();
            // Precision here counts significant digits, hence precision - 1 decimals: 1234.5 with
            // "%.3e" gives "1.23E+03".
            text = QString::number(FloatOf(v), 'E', precision < 0 ? 14 : std::max(0, precision - 1));
            break;
        case u'g':
            if (!IsFloat(v))
                Invalid();
            text = QString::number(FloatOf(v), 'g', precision < 0 ? 15 : precision);
            break;
        case u'n':
        case u'm': {
            if (!IsFloat(v))
                Invalid();
            QLocale locale;
            // Uses the default QLocale, so grouping and decimal marks follow it; for 'm' the text
            // is replaced by the locale's currency string.
            text = locale.toString(FloatOf(v), 'f', precision < 0 ? 2 : precision);
            if (type == u'm')
                text = locale.toCurrencyString(FloatOf(v), {}, precision < 0 ? 2 : precision);
            break;
        }
        default: Invalid();
        }
        // Width pads with spaces but never cuts: 12345 with "%3d" stays "12345".
        if (width > text.size())
            text = left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
        return text;
    }

    // Both members are references, so a Formatter must not outlive the strings it was built from.
    const QString& fFormat;
    const QVariantList& fValues;
    qsizetype fNext = 0;
};

}

QString FormatText(const QString& aFormat, const QVariantList& aValues)
{
    return Formatter(aFormat, aValues).Run();
}
