#include "uSAFTPT_UnfitText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// A control character other than tab and line ends: the audit file has no place for it.
bool IsUnfitControl(uchar aByte)
{
    return aByte < 0x20 && aByte != '\t' && aByte != '\n' && aByte != '\r';
}

// True when the UTF-8 text holds a character the audit file cannot carry: a control character other
// than tab and line ends, or U+FFFE or U+FFFF (EF BF BE, EF BF BF).
bool HoldsUnfitCharacters(const char* aUtf8)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(aUtf8); *p; ++p) {
        if (IsUnfitControl(*p))
            return true;
        if (*p == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
            return true;
    }
    return false;
}

// True when the byte at aAt may give the document a character the audit file cannot carry: a control
// character other than tab and line ends, the lead byte 0xEF (every character from U+F000 on, U+FFFE
// and U+FFFF among them, which has the walk look closer), or the "&#" of a character reference.
bool Suspect(QByteArrayView aUtf8, qsizetype aAt)
{
    const auto b = uchar(aUtf8[aAt]);
    if (b == '&')
        return aAt + 1 < aUtf8.size() && aUtf8[aAt + 1] == '#';
    return IsUnfitControl(b) || b == 0xEF;
}

// The position of the first byte from aFrom on that Suspect has to look at (a control character, tab
// and line ends included, 0xEF or "&"), or the text's size. Thirty-two bytes at a time where the
// processor has vector instructions: every byte of every document passes through here.
qsizetype NextCandidate(QByteArrayView aUtf8, qsizetype aFrom)
{
    qsizetype at = aFrom;
#if defined(__SSE2__)
    const __m128i control = _mm_set1_epi8(0x1F), lead = _mm_set1_epi8(char(0xEF)), amp = _mm_set1_epi8('&');
    // Unsigned b <= 0x1F where the smaller of b and 0x1F is b.
    const auto found = [&](const char* aBytes) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aBytes));
        return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(bytes, control), bytes),
                            _mm_or_si128(_mm_cmpeq_epi8(bytes, lead), _mm_cmpeq_epi8(bytes, amp)));
    };
    for (; aUtf8.size() - at >= 32; at += 32) {
        const char* const bytes = aUtf8.data() + at;
        if (_mm_movemask_epi8(_mm_or_si128(found(bytes), found(bytes + 16))))
            break;   // the byte-by-byte look below finds which
    }
#endif
    while (at < aUtf8.size() && uchar(aUtf8[at]) >= 0x20 && uchar(aUtf8[at]) != 0xEF && aUtf8[at] != '&')
        ++at;
    return at;
}

// False when the stored text cannot give the document such a character: it holds none itself, nor a
// character reference that could stand for one. A quick look that spares most documents the walk.
bool MayHoldUnfitCharacters(QByteArrayView aUtf8)
{
    for (qsizetype at = NextCandidate(aUtf8, 0); at < aUtf8.size(); at = NextCandidate(aUtf8, at + 1))
        if (Suspect(aUtf8, at))
            return true;
    return false;
}

// True when a text of the node holds a character the audit file cannot carry.
bool HoldsUnfitCharacters(const pugi::xml_node& aNode)
{
    for (const pugi::xml_node& child : aNode.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            if (HoldsUnfitCharacters(child.value()))
                return true;
        } else if (HoldsUnfitCharacters(child)) {
            return true;
        }
    }
    return false;
}

}

bool HoldsUnfitText(QByteArrayView aUtf8, const pugi::xml_document& aDocument)
{
    return MayHoldUnfitCharacters(aUtf8) && HoldsUnfitCharacters(aDocument);
}
