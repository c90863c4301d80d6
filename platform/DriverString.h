#pragma once

#include <QString>

// The strings that cross between a program and a driver library loaded at run time: zero-terminated
// UTF-16. On Windows they are BSTRs (SysAllocStringLen, SysFreeString) and the entry points use the
// stdcall convention; elsewhere they are allocated with malloc and released with free. The caller owns
// every string of a call: it allocates the input, which the driver only reads, and releases it once the
// call returns; the driver allocates each output it fills, and the caller releases those too, whatever
// the call answered.
#ifdef _WIN32
#define DRIVER_CALL __stdcall
#else
#define DRIVER_CALL
#endif

// A new string holding aText, to be released with DriverStringFree by the caller of the call it crosses;
// null when memory runs out.
char16_t* DriverStringAlloc(const QString& aText);
void DriverStringFree(char16_t* aText);
// The text of a string received; a null string reads empty.
QString DriverStringText(const char16_t* aText);

// An output string of a driver call: the callee fills it through Out(), and it is released when this
// object goes, whatever the call answered, so a failing call loses no memory either.
class TDriverString
{
public:
    TDriverString() = default;
    ~TDriverString() { DriverStringFree(fText); }
    TDriverString(const TDriverString&) = delete;
    TDriverString& operator=(const TDriverString&) = delete;

    char16_t** Out() { return &fText; }
    QString Text() const { return DriverStringText(fText); }

private:
    char16_t* fText = nullptr;
};
