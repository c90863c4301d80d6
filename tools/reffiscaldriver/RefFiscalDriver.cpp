// The library's three entry points. Nothing thrown inside ever crosses them: every failure becomes
// an answer code and its text.
#include "DriverString.h"
#include "uRefFiscalDriver.h"

#include <mutex>

namespace {

int16_t Call(tkRefDriverAnswer (kRefFiscalDriver::*aOperation)(const QString&), const char16_t* aXmlIn,
             char16_t** aXmlOut, char16_t** aErrorMessage) noexcept
{
    try {
        // One caller at a time: the handles are shared.
        static std::mutex lock;
        const std::lock_guard<std::mutex> guard(lock);
        const tkRefDriverAnswer answer = (kRefFiscalDriver::Instance().*aOperation)(DriverStringText(aXmlIn));
        if (aXmlOut)
            *aXmlOut = answer.Xml.isEmpty() ? nullptr : DriverStringAlloc(answer.Xml);
        if (aErrorMessage)
            *aErrorMessage = answer.Error.isEmpty() ? nullptr : DriverStringAlloc(answer.Error);
        return answer.Code;
    } catch (...) {
        return rdc_Internal;
    }
}

}

extern "C" {

Q_DECL_EXPORT int16_t DRIVER_CALL OPEN(const char16_t* aXmlIn, char16_t** aXmlOut, char16_t** aErrorMessage)
{
    return Call(&kRefFiscalDriver::Open, aXmlIn, aXmlOut, aErrorMessage);
}

Q_DECL_EXPORT int16_t DRIVER_CALL PRINTFR(const char16_t* aXmlIn, char16_t** aXmlOut, char16_t** aErrorMessage)
{
    return Call(&kRefFiscalDriver::PrintFR, aXmlIn, aXmlOut, aErrorMessage);
}

Q_DECL_EXPORT int16_t DRIVER_CALL CLOSE(const char16_t* aXmlIn, char16_t** aXmlOut, char16_t** aErrorMessage)
{
    return Call(&kRefFiscalDriver::Close, aXmlIn, aXmlOut, aErrorMessage);
}
}
