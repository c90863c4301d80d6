#pragma once

#include <QString>

// The strings that cross between a program and a driver library loaded at run time: zero-terminated
// UTF-16. On Windows they are BSTRs (SysAllocString, SysFreeString) and the entry points use the
// stdcall convention; elsewhere the side that hands a string over allocates it with malloc and the
// side that receives it releases it with free.
#ifdef _WIN32
#define DRIVER_CALL __stdcall
#else
#define DRIVER_CALL
#endif

// A new string holding aText, for the other side to release; null when memory runs out.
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
