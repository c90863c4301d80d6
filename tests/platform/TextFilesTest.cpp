/*
 * Tests three plain-text readers: the Windows-1252 codec in both directions, an INI reader whose
 * sections and keys match without regard to case, and a table of numbered text lines.
 */
#include "Cp1252.h"
#include "IniFile.h"
#include "StringTable.h"

#include <gtest/gtest.h>

TEST(Cp1252, RoundTripsAndMarksWhatItCannotHold)
{
    const QString text = QString::fromUtf8("Olá € “x” Œ ç");
    QByteArray bytes = Cp1252::Encode(text);
    EXPECT_EQ(bytes, QByteArray("Ol\xE1 \x80 \x93x\x94 \x8C \xE7"));
    EXPECT_EQ(Cp1252::Decode(bytes), text);
    // A character outside the code page becomes one "?", so the emoji, which is two UTF-16 units,
    // gives a single "?".
    EXPECT_EQ(Cp1252::Encode(QString::fromUtf8("a\u4E2Db😀c")), QByteArray("a?b?c"));
    EXPECT_FALSE(Cp1252::CanEncode(QString::fromUtf8("\u4E2D")));
    // From UTF-8 directly, the same bytes; a broken sequence is one "?".
    for (const char* utf8 : {"Olá € “x” Œ ç", "a\u4E2Db😀c", "", "plain &amp; ascii"})
        EXPECT_EQ(Cp1252::EncodeUtf8(QByteArray(utf8)), Cp1252::Encode(QString::fromUtf8(utf8))) << utf8;
    // The literal is split so that b is not read as part of the \xC3 hex escape. A lead byte
    // followed by an ASCII byte gives one "?", and so does a sequence cut off at the end.
    EXPECT_EQ(Cp1252::EncodeUtf8(QByteArray("a\xC3"
                                            "b\xE2\x82")),
              QByteArray("a?b?"));
    EXPECT_TRUE(Cp1252::CanEncode(text));
}

TEST(IniFile, SectionsAndKeysIgnoreCaseAndFirstOccurrenceWins)
{
    // [main] adds to the section opened as [Main], and the later datasource line loses to
    // DataSource. So the lookups see srv1 and sa, and ReadSections lists each section once under
    // its first spelling.
    TIniFile ini = TIniFile::FromText(
        "; comment\n[Main]\nDataSource = srv1\nDBName=reg\ndatasource=srv2\n[main]\nLogin=sa\n[Other]\nx=1\n");
    EXPECT_EQ(ini.ReadString("MAIN", "datasource"), "srv1");
    EXPECT_EQ(ini.ReadString("main", "LOGIN"), "sa");
    EXPECT_EQ(ini.ReadString("main", "missing", "def"), "def");
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Main", "Other"}));
    EXPECT_TRUE(ini.ValueExists("other", "X"));
    EXPECT_FALSE(ini.SectionExists("none"));
}

TEST(StringTable, ReadsNumberedLinesWithGaps)
{
    // The number runs up to the first space, and the rest of the line, = signs included, is the
    // text. The CRLF ending, the blank line and the # line are skipped, and the repeated 10005
    // keeps its first text.
    TStringTable t = TStringTable::FromText("10000 $VERSION=1.00\r\n\n# note\n10005 $TEXT=a=b\n10005 dup\n");
    EXPECT_EQ(t.Find(10000).value_or("-"), "$VERSION=1.00");
    EXPECT_EQ(t.Find(10005).value_or("-"), "$TEXT=a=b");
    EXPECT_FALSE(t.Find(10001).has_value());
}
