/*
 * Checks shared helpers with fixed inputs and expected outputs: command-line switch lookup,
 * choosing the environment name, field splitting, zero-padded and SQL or XML literal text, GTIN
 * check digits, currency rounding, fixed-position date reading and printf-style formatting.
 * Command-line cases set their parameters through TCommandLineScope, and the environment case
 * first writes an INI file into a temporary directory. Failures are checked by the Exception type
 * and, where the wording matters, by the exact text of Message().
 */
#include "Exception.h"
#include "TestSupport.h"
#include "uTK_Base.h"

#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Helpers, FindSwitchMatchesWholeParametersOnly)
{
    // Names match without regard to case and the value follows either ':' or '='. Because
    // "/ENVIRON" must not find "/ENVIRONMENT=x", a switch matches only when its name ends at the
    // separator or at the end of the parameter.
    TCommandLineScope args({"/env:Test", "/BATCH=yes", "/ENVIRONMENT=x", "/Loc", "/u:Mario"});
    EXPECT_EQ(FindSwitch("/ENV", false), "Test");
    EXPECT_EQ(FindSwitch("/env", true), "/env:Test");
    EXPECT_EQ(GetSwitchValue("/batch"), "yes");
    // A parameter with no separator has an empty value, though FindSwitch with true still returns
    // the whole parameter.
    EXPECT_EQ(GetSwitchValue("/LOC"), "");
    EXPECT_EQ(FindSwitch("/LOC", true), "/Loc");
    EXPECT_EQ(FindSwitch("/ENVIRON", true), "");
    EXPECT_EQ(GetSwitchValue("/U"), "Mario");
    // The later scope's parameters are the ones read: the bare "/ENV" is found and gives an empty
    // value.
    TCommandLineScope bare({"/ENV", "/ENVIRONMENT=x"});
    EXPECT_EQ(GetSwitchValue("/ENV"), "");
    TCommandLineScope longer({"/ENVIRONMENT=x"});
    EXPECT_EQ(FindSwitch("/ENV", true), "");
}

TEST(Helpers, EnvironmentNameComesFromTheSwitchOrTheFirstOwnSection)
{
    QTemporaryDir tmp;
    const QString ini = tmp.filePath("mer.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The expected "Shop1" is the first section left once the three before it are passed over,
        // whatever blanks or case surround them; the blanks around its own brackets are removed.
        f.write("[Velmora]\r\nx=1\r\n  [PARAMETRI GENERALI]  \r\n[tessaron]\r\n [Shop1] \r\n[Shop2]\r\n");
    }
    {
        // Only the text before '|' is taken from the switch value, so "Prod|x" gives "Prod".
        TCommandLineScope args({"/ENV=Prod|x"});
        EXPECT_EQ(GetEnvironmentName(ini), "Prod");
        EXPECT_EQ(GetEnvironmentName(tmp.filePath("missing.ini")), "Prod");   // the file is not read
    }
    TCommandLineScope none({});
    EXPECT_EQ(GetEnvironmentName(ini), "Shop1");
    // Without the switch the INI file is required, and a missing one raises Exception.
    EXPECT_THROW(GetEnvironmentName(tmp.filePath("missing.ini")), Exception);
}

TEST(Helpers, GetTokenCountsFieldsFromOne)
{
    struct Case
    {
        const char* text;
        int index;
        bool toEnd;
        const char* result;
    };
    // Fields are numbered from 1. An index past the last field gives "", and an empty field still
    // counts, so field 3 of "a==c" is "c". With toEnd the chosen field comes back with everything
    // after it, separators included.
    const Case cases[] = {
        {"a=b=c", 2, false, "b"}, {"a=b=c", 2, true, "b=c"}, {"a=b=c", 3, false, "c"}, {"a=b=c", 4, false, ""},
        {"abc", 1, false, "abc"}, {"abc", 2, false, ""},     {"=x", 1, false, ""},     {"a==c", 3, true, "c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetToken(c.text, c.index, u'=', c.toEnd), c.result) << c.text << " " << c.index;
}

TEST(Helpers, FormatZeroPaddedKeepsTheLastDigits)
{
    // The arguments are value, total width, decimals, separator and sign flag. Decimals are part
    // of the width, so 6 with width 4 and 2 decimals is 600 padded to "0600". A value wider than
    // the width keeps its last digits: 123456789 in width 8 gives "23456789". A separator and a
    // forced "+" also count toward the width.
    EXPECT_EQ(FormatZeroPadded(5.0, 8, 0, "", false), "00000005");
    EXPECT_EQ(FormatZeroPadded(6.0, 4, 2, "", false), "0600");
    EXPECT_EQ(FormatZeroPadded(23.0, 4, 2, "", false), "2300");
    EXPECT_EQ(FormatZeroPadded(123456789.0, 8, 0, "", false), "23456789");
    EXPECT_EQ(FormatZeroPadded(12.5, 6, 2, ",", false), "012,50");
    EXPECT_EQ(FormatZeroPadded(7.0, 5, 0, "", true), "+0007");
    // The Currency overloads must give the same text as the double ones.
    EXPECT_EQ(FormatZeroPadded(Currency::Parse(u"13.5"), 4, 2, "", false), "1350");
    EXPECT_EQ(FormatZeroPadded(Currency(6), 4, 2, "", false), "0600");
}

TEST(Helpers, GTINCheckDigit)
{
    // The GTIN mod-10 rule weights digits from the right by 3 and 1 in turn. For 590123412345 the
    // weighted sum is 83, so the digit is 90 - 83 = 7. Shorter input is accepted: 9638507 sums to
    // 86, giving 4.
    EXPECT_EQ(GTINCheckDigit("400638133393"), "1");
    EXPECT_EQ(GTINCheckDigit("000000000000"), "0");
    EXPECT_EQ(GTINCheckDigit("590123412345"), "7");
    EXPECT_EQ(GTINCheckDigit("9638507"), "4");
    struct Bad
    {
        const char* input;
        const char* message;
    };
    // Empty or non-digit text fails the numeric check with its own message, while "12.5" and the
    // 15-digit value pass that check and then fail the integer conversion.
    const Bad bad[] = {
        {"", "To calculate a GTIN Check Digit input string must be numeric []"},
        {"12a", "To calculate a GTIN Check Digit input string must be numeric [12a]"},
        {"12.5", "'12.5' is not a valid integer value"},
        {"123456789012345", "'123456789012345' is not a valid integer value"},
    };
    for (const Bad& b : bad) {
        try {
            GTINCheckDigit(b.input);
            ADD_FAILURE() << b.input;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), b.message);
        }
    }
}

TEST(Helpers, RoundCurr2HalvesAwayFromZero)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Ties at the third decimal go away from zero for both signs, and -0.0049 prints as "0" with
    // no minus sign.
    const Case cases[] = {{"1.235", "1.24"}, {"-1.235", "-1.24"},  {"1.2349", "1.23"}, {"0.005", "0.01"},
                          {"-0.0049", "0"},  {"-0.0051", "-0.01"}, {"2.0050", "2.01"}, {"7", "7"}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundCurr2(Currency::Parse(QString::fromLatin1(c.in))).ToString(), c.out) << c.in;
}

TEST(Helpers, SqlAndXmlLiterals)
{
    // The last argument is 45 milliseconds, which appears as ".045" wherever a format keeps
    // milliseconds.
    const TDateTime t = TDateTime::EncodeDateTime(2023, 6, 18, 14, 3, 7, 45);
    // Embedded quotes are doubled and the text is always enclosed in quotes, even when it is
    // empty.
    EXPECT_EQ(SqlStr("O'Neil"), "'O''Neil'");
    EXPECT_EQ(SqlStr(""), "''");
    EXPECT_EQ(SqlDate(t), "'20230618'");
    EXPECT_EQ(SqlDateTime(t), "'2023-06-18T14:03:07.045'");
    EXPECT_EQ(SqlCurr(Currency::Parse(u"-1234.50")), "-1234.5");
    EXPECT_EQ(SqlInt(-42), "-42");
    EXPECT_EQ(XmlDateTime(false, t), "2023-06-18T14:03:07");
    EXPECT_EQ(XmlDateTime(true, t), "2023-06-18T14:03:07.045");
    EXPECT_EQ(XmlCurr(Currency::Parse(u"12.50")), "12.5");
    EXPECT_EQ(XmlCurr(Currency::Parse(u"-0.01")), "-0.01");
    EXPECT_EQ(XmlBool(true), "True");
    EXPECT_EQ(XmlBool(false), "False");
    // Control characters other than tab, LF and CR are dropped, as are U+FFFE and U+FFFF, while é
    // is kept. XmlText does not escape & or <.
    EXPECT_EQ(XmlText(u"a\u0000b\u0008c\td\ne\rf\u001Fg\uFFFEh\uFFFF\u00E9"_s), u"abc\td\ne\rfgh\u00E9"_s);
    EXPECT_EQ(XmlText("plain & <simple>"), "plain & <simple>");
}

TEST(Helpers, XmlToDateTimeReadsFixedPositions)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // Fields are read at fixed offsets. Non-digit milliseconds read as 0, and a single digit after
    // the point counts as that many milliseconds, so ".5" is 5 ms, not 500.
    const Case cases[] = {
        {"2023-06-18T14:03:07.045", "2023-06-18 14:03:07.045"}, {"2023-06-18T14:03:07", "2023-06-18 14:03:07.000"},
        {"2023/06/18 14.03.07", "2023-06-18 14:03:07.000"},   // separators are not examined
        {"2023-06-18T14:03:07.xyz", "2023-06-18 14:03:07.000"}, {"2023-06-18T14:03:07.5", "2023-06-18 14:03:07.005"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlToDateTime(c.text).Format("yyyy-MM-dd hh:mm:ss.zzz"), c.expected) << c.text;
    // An impossible date (2023 has no 29 February), hour 24, a date with no time, empty text and a
    // non-digit year all raise the same message, which quotes the input.
    for (const char* bad : {"2023-02-29T10:00:00", "2023-06-18T24:00:00", "2023-06-18", "", "abcd-06-18T14:03:07"}) {
        try {
            XmlToDateTime(bad);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("DateTime Format invalid: [%1]").arg(bad));
        }
    }
}

TEST(Helpers, TimeOfDayAndNumericText)
{
    // Only the time of day is kept and the day change is ignored: 100 ms minus 86 399 900 ms gives
    // -86 399 800.
    EXPECT_EQ(TimeOfDayMs(TDateTime::EncodeDateTime(2023, 1, 2, 0, 0, 0, 100))
                  - TimeOfDayMs(TDateTime::EncodeDateTime(2023, 1, 1, 23, 59, 59, 900)),
              -86399800);
    // IsNumeric accepts an exponent and surrounding blanks, but not empty text or trailing
    // letters.
    EXPECT_TRUE(IsNumeric("1E3"));
    EXPECT_TRUE(IsNumeric(" 12.5 "));
    EXPECT_FALSE(IsNumeric(""));
    EXPECT_FALSE(IsNumeric("12a"));
    // A typed but null QVariant is replaced by the default, while an invalid QVariant comes back
    // still invalid.
    EXPECT_EQ(VarNvl(QVariant(QMetaType(QMetaType::Int)), 5), QVariant(5));
    EXPECT_FALSE(VarNvl(QVariant(), 5).isValid());
    EXPECT_EQ(VarNvl(3, 5), QVariant(3));
}

TEST(Helpers, FormatTextFollowsTheClassLibraryFormatter)
{
    EXPECT_EQ(FormatText("Hello %s", {"you"}), "Hello you");
    // Argument indexes are zero-based, so "%2:s" takes "ab" and "%5:s" takes "z". %x prints
    // uppercase hex and %.3d zero-pads to three digits.
    EXPECT_EQ(FormatText("%d bytes, %5.2f%%, [%-4s] %x %.3d %2:s%5:s", {8, 12.345, "ab", 255, 7, "z"}),
              "8 bytes, 12.35%, [ab  ] FF 007 abz");
    // A type mismatch raises Exception, and so does a missing argument, whose message quotes the
    // whole format.
    EXPECT_THROW(FormatText("%d", {"text"}), Exception);
    try {
        FormatText("%s and %s", {"one"});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No argument for format '%s and %s'");
    }
}
