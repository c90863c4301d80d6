/*
 * Reads ini text into memory and answers lookups on it, together with a shared text decoder. Bytes
 * from a file have any UTF-8 byte-order mark removed and are decoded as UTF-8, falling back to
 * windows-1252. Parse turns lines into an ordered list of sections, each holding its entries in
 * file order. All lookups go through Find, a linear scan that ignores case.
 */
#include "IniFile.h"

#include "Cp1252.h"
#include "Exception.h"

#include <QFile>
#include <QStringDecoder>

namespace {
QString DecodeText(const QByteArray& aBytes)
{
    // The three bytes are the UTF-8 byte-order mark, removed so it does not end up in the first
    // section name.
    QByteArray bytes = aBytes.startsWith("\xEF\xBB\xBF") ? aBytes.mid(3) : aBytes;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One invalid sequence anywhere makes the whole text fall back to windows-1252.
    return utf8.hasError() ? Cp1252::Decode(bytes) : text;
}
}

QString ReadTextFile(const QString& aFileName)
{
    QFile f(aFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, f.errorString()));
    return DecodeText(f.readAll());
}

TIniFile::TIniFile(const QString& aFileName)
{
    QFile f(aFileName);
    // A failed open leaves fSections empty, so every lookup returns its default.
    if (f.open(QIODevice::ReadOnly))
        Parse(DecodeText(f.readAll()));
}

TIniFile TIniFile::FromText(const QString& aText)
{
    TIniFile ini;
    ini.Parse(aText);
    return ini;
}

void TIniFile::Parse(const QString& aText)
{
    Section* current = nullptr;
    const auto lines = aText.split(u'\n');
    for (const QString& raw : lines) {
        // trimmed also removes the '\r' of CRLF line endings left by splitting on '\n'.
        QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            QString name = line.mid(1, line.size() - 2).trimmed();
            // A repeated section header reopens the existing section, so its keys merge with the
            // first one's.
            current = const_cast<Section*>(Find(name));
            if (!current) {
                fSections.push_back({name, {}});
                // current is taken again from back() because push_back may move the stored
                // sections.
                current = &fSections.back();
            }
            continue;
        }
        qsizetype eq = line.indexOf(u'=');
        // Key lines before any section header are ignored, as are lines without '='.
        if (!current || eq < 0)
            continue;
        // The split is at the first '=', so "a = b=c" gives key "a" and value "b=c".
        QString key = line.left(eq).trimmed();
        bool seen = false;
        for (const Entry& e : current->fEntries)
            if (e.fKey.compare(key, Qt::CaseInsensitive) == 0) {
                seen = true;
                break;
            }
        // A repeated key is dropped, which keeps the first value.
        if (!seen)
            current->fEntries.push_back({key, line.mid(eq + 1).trimmed()});
    }
}

const TIniFile::Section* TIniFile::Find(const QString& aSection) const
{
    for (const Section& s : fSections)
        if (s.fName.compare(aSection, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool TIniFile::SectionExists(const QString& aSection) const
{
    return Find(aSection) != nullptr;
}

bool TIniFile::ValueExists(const QString& aSection, const QString& aKey) const
{
    if (const Section* s = Find(aSection))
        for (const Entry& e : s->fEntries)
            if (e.fKey.compare(aKey, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QString TIniFile::ReadString(const QString& aSection, const QString& aKey, const QString& aDefault) const
{
    if (const Section* s = Find(aSection))
        for (const Entry& e : s->fEntries)
            if (e.fKey.compare(aKey, Qt::CaseInsensitive) == 0)
                return e.fValue;
    return aDefault;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const Section& s : fSections)
        names << s.fName;
    return names;
}

QStringList TIniFile::ReadSection(const QString& aSection) const
{
    QStringList keys;
    if (const Section* s = Find(aSection))
        for (const Entry& e : s->fEntries)
            keys << e.fKey;
    return keys;
}
