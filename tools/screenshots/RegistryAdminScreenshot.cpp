// registryadmin-screenshot <png> [/DS=... /DB=...]: opens the setup window on the registry the
// switches name, shows the series view on its first used series and saves the window as shown on
// screen. Run it under xvfb-run, in the folder of the registry.
#include "DBGrid.h"
#include "TApplication.h"
#include "uSAFTPSetup01.h"
#include "uTK_Base.h"
#include "uWindowPicture.h"

#include <cstdio>

namespace {
void SelectFirstUsedSeries(TDBGrid& aGrid)
{
    TGridSource& source = *aGrid.DataSource();
    const int last = int(source.GridFieldNames().indexOf(QStringLiteral("Serie_LastNumber")));
    for (int row = 0; row < source.GridRowCount(); ++row)
        if (source.GridValue(row, last).toInt() > 0) {
            aGrid.setCurrentIndex(aGrid.model()->index(row, aGrid.ViewColumn(QStringLiteral("Serie_Code"))));
            return;
        }
}
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("Usage: registryadmin-screenshot <file.png> [/DS=<source> /DB=<name>]\n", stderr);
        return 2;
    }
    TApplication app(argc, argv);
    tTK_Application framework;
    const QString fileName = QString::fromLocal8Bit(argv[1]);
    TfrmMain form;
    if (!form.Started())
        return 1;
    form.show();
    form.btnSeriesClick();
    SelectFirstUsedSeries(*form.CurrentGrid());
    return SaveWindowPicture(app, form, fileName);
}
