/*
 * Allocates, releases and reads the zero-terminated UTF-16 strings passed to driver libraries.
 * These are BSTRs on Windows and malloc blocks elsewhere, so a string must be released by
 * DriverStringFree and not by another allocator.
 */
#include "DriverString.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <oleauto.h>
#include <windows.h>
#endif

char16_t* DriverStringAlloc(const QString& aText)
{
#ifdef _WIN32
    return reinterpret_cast<char16_t*>(
        SysAllocStringLen(reinterpret_cast<const OLECHAR*>(aText.utf16()), UINT(aText.size())));
#else
    // The terminator is counted in: three characters take eight bytes.
    const size_t bytes = (size_t(aText.size()) + 1) * sizeof(char16_t);
    auto* text = static_cast<char16_t*>(std::malloc(bytes));
    if (text)
        std::memcpy(text, aText.utf16(), bytes);   // utf16() ends with the terminating zero
    return text;
#endif
}

void DriverStringFree(char16_t* aText)
{
#ifdef _WIN32
    SysFreeString(reinterpret_cast<BSTR>(aText));
#else
    std::free(aText);
#endif
}

QString DriverStringText(const char16_t* aText)
{
    return aText ? QString::fromUtf16(aText) : QString();
}
