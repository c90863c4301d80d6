// The one way to tell the user something.
#include "uTK_Base.h"

#include "MessagePresenter.h"
#include "uTK_Base_VCL.h"

void ShowUserMessageDirect(tTK_MessageType aKind, const QString& aText)
{
    try {
        tTK_Application* app = TKApplication();
        // In a batch run every message, information too, is logged as an error and handed to the
        // BatchEcho callback when one is set, and nothing is shown.
        if (app && app->IsBatch()) {
            app->Log(let_error, aText);
            if (app->BatchEcho())
                app->BatchEcho()(aKind, aText);
            return;
        }
        // Any kind other than let_error is shown as information.
        TMessagePresenter::Current().Show(
            aKind == let_error ? TMessagePresenter::Kind::Error : TMessagePresenter::Kind::Information, aText);
    } catch (...) {
        // Reporting must never fail the caller.
    }
}

void ShowUserMessage(tTK_MessageType aKind, const QString& aText)
{
    tTK_Application* app = TKApplication();
    tTK_Wait* wait = app ? &app->Wait() : nullptr;
    // The wait is paused around the message and restarted only when it was running before.
    bool waiting = wait && wait->Started();
    if (waiting)
        wait->Stop();
    ShowUserMessageDirect(aKind, aText);
    if (waiting)
        wait->Start();
}
