#include "uSAFTPT_XmlWriter.h"

#include "Cp1252.h"
#include "FixedText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr qsizetype kFlushBytes = 1 << 20;
// The most bytes one UTF-16 code unit can become: "&quot;".
constexpr qsizetype kMaxBytesPerUnit = 6;
// The characters below 0x80 written as they are: not escaped, not left out.
constexpr std::array<bool, 0x80> kAsIs = [] {
    std::array<bool, 0x80> asIs{};
    for (char16_t c = 0; c < 0x80; ++c)
        asIs[c] =
            (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') && c != u'&' && c != u'<' && c != u'>' && c != u'"';
    return asIs;
}();
// The indent is written in blocks of spaces, the last block running over into the room made for the line.
constexpr qsizetype kIndentBlock = 16;
constexpr char kSpaces[kIndentBlock + 1] = "                ";
// Copies the characters from aText on that stand for themselves and are no tab or line end (0x20 to 0x7F
// but "&", "<", ">" and '"'), eight at a time while eight such follow; returns where it stopped. Where
// the processor has no vector instructions it copies nothing: the caller takes every character in turn.
const char16_t* CopyPlainBlocks(const char16_t* aText, const char16_t* aEnd, char*& aOut)
{
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(0x20), span = _mm_set1_epi16(0x7F - 0x20);
    const __m128i amp = _mm_set1_epi16('&'), lt = _mm_set1_epi16('<'), gt = _mm_set1_epi16('>'),
                  quote = _mm_set1_epi16('"');
    for (; aEnd - aText >= 8; aText += 8, aOut += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aText));
        // Within 0x20 to 0x7F: nothing left of the span once it is taken off the distance from 0x20.
        const __m128i inRange = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(units, first), span), _mm_setzero_si128());
        const __m128i escaped = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, amp), _mm_cmpeq_epi16(units, lt)),
                                             _mm_or_si128(_mm_cmpeq_epi16(units, gt), _mm_cmpeq_epi16(units, quote)));
        if (_mm_movemask_epi8(_mm_andnot_si128(escaped, inRange)) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(aOut), _mm_packus_epi16(units, units));
    }
#else
    (void)aEnd;
    (void)aOut;
#endif
    return aText;
}

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>";

// Copies the bytes to aOut, which has room for them; returns their end. Most names are 8 to 16 bytes:
// they go in as two overlapping words instead of through a call.
char* Copy(char* aOut, std::string_view aBytes)
{
    const size_t size = aBytes.size();
    if (size >= 8 && size <= 16) {
        std::memcpy(aOut, aBytes.data(), 8);
        std::memcpy(aOut + size - 8, aBytes.data() + size - 8, 8);
    } else {
        std::memcpy(aOut, aBytes.data(), size);
    }
    return aOut + size;
}

// Two digits, or four, with leading zeros.
char* Digits(char* aOut, int aValue, int aCount)
{
    for (int k = aCount - 1; k >= 0; --k, aValue /= 10)
        aOut[k] = char('0' + aValue % 10);
    return aOut + aCount;
}

// yyyy-mm-dd of the value, false for a year outside 1000 to 9999 (left to the date library's own text).
bool DayChars(TDateTime aValue, char*& aOut)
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

// The day, then Thh:nn:ss when aWithTime.
bool DateChars(TDateTime aValue, bool aWithTime, char*& aOut)
{
    if (!DayChars(aValue, aOut))
        return false;
    if (!aWithTime)
        return true;
    int hour = 0, minute = 0, second = 0, msec = 0;
    aValue.DecodeTime(hour, minute, second, msec);
    *aOut++ = 'T';
    aOut = Digits(aOut, hour, 2);
    *aOut++ = ':';
    aOut = Digits(aOut, minute, 2);
    *aOut++ = ':';
    aOut = Digits(aOut, second, 2);
    return true;
}
}

template <typename WriteText>
void kSaftXmlWriter::Leaf(std::string_view aName, qsizetype aTextBytes, WriteText aWriteText)
{
    // "<Name>", the text, "</Name>"
    char* out = StartLine(2 * qsizetype(aName.size()) + 5 + aTextBytes);
    *out++ = '<';
    out = Copy(out, aName);
    *out++ = '>';
    char* const text = out;
    out = aWriteText(text);
    // Nothing written after the start tag (no text, or only characters left out): an empty element.
    if (out == text && fEmpty == ee_SelfClosing) {
        out = Copy(text - 1, "/>");
    } else {
        out = Copy(out, "</");
        out = Copy(out, aName);
        *out++ = '>';
    }
    EndLine(out);
}

kSaftXmlWriter::kSaftXmlWriter(tkSaftByteSink aSink, tkSaftEmptyElements aEmpty, int aDepth)
    : fSink(std::move(aSink)), fEmpty(aEmpty), fDepth(aDepth)
{
    fBuffer.resize(size_t(kFlushBytes + 4096));
}

kSaftXmlWriter::~kSaftXmlWriter() = default;

void kSaftXmlWriter::Declaration()
{
    EndLine(Copy(StartLine(qsizetype(kDeclaration.size())), kDeclaration));
}

void kSaftXmlWriter::Start(std::string_view aName)
{
    char* out = StartLine(qsizetype(aName.size()) + 1);
    *out++ = '<';
    fUsed = Copy(out, aName) - fBuffer.data();
    fStartTagOpen = true;
    fOpen.emplace_back(aName);
    ++fDepth;
}

void kSaftXmlWriter::Attribute(std::string_view aName, QStringView aValue)
{
    if (!fStartTagOpen)
        throw std::logic_error("kSaftXmlWriter: an attribute outside a start tag");
    char* out = Room(qsizetype(aName.size()) + 4 + aValue.size() * kMaxBytesPerUnit);
    *out++ = ' ';
    out = Copy(out, aName);
    *out++ = '=';
    *out++ = '"';
    out = PutText(out, aValue);
    *out++ = '"';
    fUsed = out - fBuffer.data();
}

void kSaftXmlWriter::End()
{
    if (fOpen.empty())
        throw std::logic_error("kSaftXmlWriter: End without an open element");
    --fDepth;
    const std::string& name = fOpen.back();
    char* out;
    if (fStartTagOpen) {
        fStartTagOpen = false;
        out = Room(qsizetype(name.size()) + 6);   // "></Name>" and the line end at most
        if (fEmpty == ee_SelfClosing) {
            *out++ = '/';
            *out++ = '>';
        } else {
            out = Copy(out, "></");
            out = Copy(out, name);
            *out++ = '>';
        }
    } else {
        out = Copy(StartLine(qsizetype(name.size()) + 3), "</");
        out = Copy(out, name);
        *out++ = '>';
    }
    fOpen.pop_back();
    EndLine(out);
}

void kSaftXmlWriter::Element(std::string_view aName, QStringView aText)
{
    Leaf(aName, aText.size() * kMaxBytesPerUnit, [aText](char* aOut) { return PutText(aOut, aText); });
}

void kSaftXmlWriter::Amount(std::string_view aName, int aDecimals, Currency aValue)
{
    Leaf(aName, FixedText::MaxChars, [=](char* aOut) { return FixedText::Write(aOut, aValue, aDecimals); });
}

void kSaftXmlWriter::Integer(std::string_view aName, qint64 aValue)
{
    constexpr qsizetype kMaxDigits = 20;   // "-9223372036854775808"
    Leaf(aName, kMaxDigits, [aValue](char* aOut) { return std::to_chars(aOut, aOut + kMaxDigits, aValue).ptr; });
}

void kSaftXmlWriter::Date(std::string_view aName, TDateTime aValue)
{
    DateElement(aName, aValue, false);
}

void kSaftXmlWriter::DateTime(std::string_view aName, TDateTime aValue)
{
    DateElement(aName, aValue, true);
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

char* kSaftXmlWriter::StartLine(qsizetype aBytes)
{
    const qsizetype indent = qsizetype(fDepth) * 2;
    // The ">" and line end of a start tag left open, the indent and the overshoot of its last block,
    // the line and its own line end.
    char* out = Room(3 + indent + kIndentBlock + aBytes + 2);
    if (fStartTagOpen) {
        fStartTagOpen = false;
        out = Copy(out, ">\r\n");
    }
    std::memcpy(out, kSpaces, kIndentBlock);
    for (qsizetype k = kIndentBlock; k < indent; k += kIndentBlock)
        std::memcpy(out + k, kSpaces, kIndentBlock);
    return out + indent;
}

void kSaftXmlWriter::EndLine(char* aOut)
{
    *aOut++ = '\r';
    *aOut++ = '\n';
    fUsed = aOut - fBuffer.data();
    if (fUsed >= kFlushBytes)
        Flush();
}

void kSaftXmlWriter::DateElement(std::string_view aName, TDateTime aValue, bool aWithTime)
{
    // An invoice's date comes back on each of its lines and payments: the last text of each kind is kept.
    tkDateText& last = fLastDates[aWithTime];
    if (last.Size == 0 || last.Value != aValue.Value()) {
        char* end = last.Text;
        if (!DateChars(aValue, aWithTime, end)) {
            last.Size = 0;
            return Element(
                aName, aValue.Format(aWithTime ? QStringLiteral("yyyy-MM-ddThh:mm:ss") : QStringLiteral("yyyy-MM-dd")));
        }
        last.Value = aValue.Value();
        last.Size = int(end - last.Text);
    }
    AsciiElement(aName, last.Text, last.Text + last.Size);
}

void kSaftXmlWriter::AsciiElement(std::string_view aName, const char* aFirst, const char* aLast)
{
    const std::string_view text(aFirst, size_t(aLast - aFirst));
    Leaf(aName, qsizetype(text.size()), [text](char* aOut) { return Copy(aOut, text); });
}

char* kSaftXmlWriter::PutText(char* aOut, QStringView aText)
{
    char* out = aOut;
    const char16_t* p = aText.utf16();
    const char16_t* const end = p + aText.size();
    auto put = [&out](const char* aText, int aSize) {
        for (int k = 0; k < aSize; ++k)
            *out++ = aText[k];
    };
    for (; (p = CopyPlainBlocks(p, end, out)) < end; ++p) {
        const char16_t c = *p;
        if (c < 0x80 && kAsIs[c]) {
            *out++ = char(c);
            continue;
        }
        switch (c) {
        case u'&': put("&amp;", 5); continue;
        case u'<': put("&lt;", 4); continue;
        case u'>': put("&gt;", 4); continue;
        case u'"': put("&quot;", 6); continue;
        default: break;
        }
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
            continue;   // no control character, nor these two non-characters, has a place in the file
        if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1]))
            ++p;   // one character outside the code page, one "?"
        const int byte = Cp1252::ByteOf(c);
        *out++ = byte < 0 ? '?' : char(byte);
    }
    return out;
}

void kSaftXmlWriter::Grow(qsizetype aBytes)
{
    // The buffer is allocated whole and grows only for a text longer than its spare room.
    fBuffer.resize(size_t(std::max(fUsed + aBytes, qsizetype(fBuffer.size()) * 2)));
}
