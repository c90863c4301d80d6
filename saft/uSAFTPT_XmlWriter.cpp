#include "uSAFTPT_XmlWriter.h"

#include "Cp1252.h"
#include "FixedText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace {
constexpr qsizetype kFlushBytes = 1 << 20;
// The most bytes one UTF-16 code unit can become: "&quot;".
constexpr qsizetype kMaxBytesPerUnit = 6;

// Two digits, or four, with leading zeros.
char* Digits(char* aOut, int aValue, int aCount)
{
    for (int k = aCount - 1; k >= 0; --k, aValue /= 10)
        aOut[k] = char('0' + aValue % 10);
    return aOut + aCount;
}

// yyyy-mm-dd of the value, false for a year outside 1000 to 9999 (left to the date library's own text).
bool DateChars(TDateTime aValue, char*& aOut)
{
    int year = 0, month = 0, day = 0;
    aValue.Date().getDate(&year, &month, &day);
    if (year < 1000 || year > 9999)
        return false;
    aOut = Digits(aOut, year, 4);
    *aOut++ = '-';
    aOut = Digits(aOut, month, 2);
    *aOut++ = '-';
    aOut = Digits(aOut, day, 2);
    return true;
}
}

kSaftXmlWriter::kSaftXmlWriter(tkSaftByteSink aSink, tkSaftEmptyElements aEmpty, int aDepth)
    : fSink(std::move(aSink)), fEmpty(aEmpty), fDepth(aDepth)
{
    fBuffer.resize(size_t(kFlushBytes + 4096));
}

kSaftXmlWriter::~kSaftXmlWriter() = default;

void kSaftXmlWriter::Declaration()
{
    Put("<?xml version=\"1.0\" encoding=\"windows-1252\"?>");
    EndLine();
}

void kSaftXmlWriter::Start(std::string_view aName)
{
    CloseStartTag();
    Indent();
    Put('<');
    Put(aName);
    fStartTagOpen = true;
    fOpen.emplace_back(aName);
    ++fDepth;
}

void kSaftXmlWriter::Attribute(std::string_view aName, QStringView aValue)
{
    if (!fStartTagOpen)
        throw std::logic_error("kSaftXmlWriter: an attribute outside a start tag");
    Put(' ');
    Put(aName);
    Put("=\"");
    AppendText(aValue);
    Put('"');
}

void kSaftXmlWriter::End()
{
    if (fOpen.empty())
        throw std::logic_error("kSaftXmlWriter: End without an open element");
    --fDepth;
    const std::string& name = fOpen.back();
    if (fStartTagOpen) {
        fStartTagOpen = false;
        if (fEmpty == ee_SelfClosing) {
            Put("/>");
        } else {
            Put("></");
            Put(name);
            Put('>');
        }
    } else {
        Indent();
        Put("</");
        Put(name);
        Put('>');
    }
    fOpen.pop_back();
    EndLine();
}

void kSaftXmlWriter::Element(std::string_view aName, QStringView aText)
{
    OpenLeaf(aName);
    AppendText(aText);
    CloseLeaf(aName);
}

void kSaftXmlWriter::Amount(std::string_view aName, int aDecimals, Currency aValue)
{
    char text[FixedText::MaxChars];
    AsciiElement(aName, text, FixedText::Write(text, aValue, aDecimals));
}

void kSaftXmlWriter::Integer(std::string_view aName, qint64 aValue)
{
    char text[24];
    AsciiElement(aName, text, std::to_chars(text, text + sizeof text, aValue).ptr);
}

void kSaftXmlWriter::Date(std::string_view aName, TDateTime aValue)
{
    char text[16];
    char* end = text;
    if (DateChars(aValue, end))
        AsciiElement(aName, text, end);
    else
        Element(aName, aValue.Format(QStringLiteral("yyyy-MM-dd")));
}

void kSaftXmlWriter::DateTime(std::string_view aName, TDateTime aValue)
{
    char text[24];
    char* end = text;
    if (!DateChars(aValue, end))
        return Element(aName, aValue.Format(QStringLiteral("yyyy-MM-ddThh:mm:ss")));
    int hour = 0, minute = 0, second = 0, msec = 0;
    aValue.DecodeTime(hour, minute, second, msec);
    *end++ = 'T';
    end = Digits(end, hour, 2);
    *end++ = ':';
    end = Digits(end, minute, 2);
    *end++ = ':';
    end = Digits(end, second, 2);
    AsciiElement(aName, text, end);
}

void kSaftXmlWriter::Flag(std::string_view aName, bool aValue)
{
    const char digit = aValue ? '1' : '0';
    AsciiElement(aName, &digit, &digit + 1);
}

void kSaftXmlWriter::Flush()
{
    if (fUsed == 0)
        return;
    fSink(QByteArrayView(fBuffer.data(), fUsed));
    fFlushed += fUsed;
    fUsed = 0;
}

void kSaftXmlWriter::CloseStartTag()
{
    if (!fStartTagOpen)
        return;
    fStartTagOpen = false;
    Put('>');
    EndLine();
}

void kSaftXmlWriter::Indent()
{
    static constexpr std::string_view kSpaces = "                                                                ";
    for (qsizetype left = qsizetype(fDepth) * 2; left > 0; left -= qsizetype(kSpaces.size()))
        Put(kSpaces.substr(0, size_t(std::min(left, qsizetype(kSpaces.size())))));
}

void kSaftXmlWriter::OpenLeaf(std::string_view aName)
{
    CloseStartTag();
    Indent();
    Put('<');
    Put(aName);
    fLeafMark = fUsed;
    Put('>');
}

void kSaftXmlWriter::CloseLeaf(std::string_view aName)
{
    // Nothing written after the start tag (no text, or only characters left out): an empty element.
    if (fUsed == fLeafMark + 1 && fEmpty == ee_SelfClosing) {
        fUsed = fLeafMark;
        Put("/>");
    } else {
        Put("</");
        Put(aName);
        Put('>');
    }
    EndLine();
}

void kSaftXmlWriter::AsciiElement(std::string_view aName, const char* aFirst, const char* aLast)
{
    OpenLeaf(aName);
    Put(std::string_view(aFirst, size_t(aLast - aFirst)));
    CloseLeaf(aName);
}

void kSaftXmlWriter::AppendText(QStringView aText)
{
    char* out = Room(aText.size() * kMaxBytesPerUnit);
    const char16_t* p = aText.utf16();
    const char16_t* const end = p + aText.size();
    auto put = [&out](const char* aText, int aSize) {
        for (int k = 0; k < aSize; ++k)
            *out++ = aText[k];
    };
    for (; p < end; ++p) {
        const char16_t c = *p;
        switch (c) {
        case u'&': put("&amp;", 5); continue;
        case u'<': put("&lt;", 4); continue;
        case u'>': put("&gt;", 4); continue;
        case u'"': put("&quot;", 6); continue;
        case u'\t':
        case u'\n':
        case u'\r': *out++ = char(c); continue;
        default: break;
        }
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
            continue;   // no control character, nor these two non-characters, has a place in the file
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1]))
            ++p;   // one character outside the code page, one "?"
        const int byte = Cp1252::ByteOf(c);
        *out++ = byte < 0 ? '?' : char(byte);
    }
    fUsed = out - fBuffer.data();
}

char* kSaftXmlWriter::Room(qsizetype aBytes)
{
    // The buffer is allocated whole and grows only for a text longer than its spare room: the few bytes
    // of a tag go in without the bookkeeping of a resize.
    if (fUsed + aBytes > qsizetype(fBuffer.size()))
        fBuffer.resize(size_t(std::max(fUsed + aBytes, qsizetype(fBuffer.size()) * 2)));
    return fBuffer.data() + fUsed;
}

void kSaftXmlWriter::Put(std::string_view aBytes)
{
    std::memcpy(Room(qsizetype(aBytes.size())), aBytes.data(), aBytes.size());
    fUsed += qsizetype(aBytes.size());
}

void kSaftXmlWriter::Put(char aByte)
{
    *Room(1) = aByte;
    ++fUsed;
}

void kSaftXmlWriter::EndLine()
{
    Put("\r\n");
    if (fUsed >= kFlushBytes)
        Flush();
}
