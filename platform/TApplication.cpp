/*
 * Catches standard exceptions that escape event delivery and passes each one, except EAbort, to a
 * single replaceable handler.
 */
#include "TApplication.h"

#include "Exception.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

TApplication::ExceptionHandler& TApplication::Handler()
{
    // A function-local static, which therefore exists before any handler is set; while it is
    // empty, errors are dropped.
    static ExceptionHandler handler;
    return handler;
}

void TApplication::SetExceptionHandler(ExceptionHandler aHandler)
{
    Handler() = std::move(aHandler);
}

void TApplication::HandleException(const std::exception& aError)
{
    if (dynamic_cast<const EAbort*>(&aError))
        return;
    if (Handler())
        Handler()(aError);
}

bool TApplication::notify(QObject* aReceiver, QEvent* aEvent)
{
    try {
        return QApplication::notify(aReceiver, aEvent);
    } catch (const std::exception& e) {
        HandleException(e);
    }
    // Reached only after a caught error, so the event is reported as not handled.
    return false;
}
