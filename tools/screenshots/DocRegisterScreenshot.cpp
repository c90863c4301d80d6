// docregister-screenshot <png>: opens the document selection window on the back office that mer.ini
// names (SAFT_WINDOWS_DIR, as the program finds it), ticks a few documents and saves the window as
// shown on screen. Run it under xvfb-run.
#include "DBGrid.h"
#include "TApplication.h"
#include "uSAFTPTManualDocs01.h"
#include "uTK_Base.h"
#include "uWindowPicture.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("Usage: docregister-screenshot <file.png>\n", stderr);
        return 2;
    }
    TApplication app(argc, argv);
    tTK_Application framework;
    const QString fileName = QString::fromLocal8Bit(argv[1]);
    TfrmMain form;
    form.FormCreate();
    if (!form.Loaded())
        return 1;
    // The first and third documents ticked, the list standing on the third.
    for (int row : {0, 2})
        form.grdMain->ClickCheckBox(row);
    form.grdMain->SetCurrentRow(2);
    form.show();
    return SaveWindowPicture(app, form, fileName);
}
