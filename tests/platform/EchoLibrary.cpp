// A small driver-style library for the loading tests: ECHO answers its input, and an empty input is
// refused with a message, both outputs allocated the way drivers allocate them.
#include "DriverString.h"

#include <cstdint>

extern "C" Q_DECL_EXPORT int16_t DRIVER_CALL ECHO(const char16_t* aXmlIn, char16_t** aXmlOut, char16_t** aErrorMessage)
{
    const QString in = DriverStringText(aXmlIn);
    if (in.isEmpty()) {
        *aXmlOut = DriverStringAlloc(QStringLiteral("partial"));
        *aErrorMessage = DriverStringAlloc(QStringLiteral("nothing to echo"));
        return 1;
    }
    *aXmlOut = DriverStringAlloc(in);
    return 0;
}
