// Takes the picture of the export's test mode for the documentation: in the current folder (with its
// auditexport.ini and ../../Output), exports the first store's year and photographs the screen once the
// validator's report is shown. Run under a virtual X display:
//
//   xvfb-run -s "-screen 0 1100x700x24" testmode-screenshot <year> <picture.png>

#include "TApplication.h"
#include "uSAFTPT01.h"
#include "uTK_Base.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    if (argc != 3) {
        QTextStream(stderr) << "Usage: testmode-screenshot <year> <picture.png>\n";
        return 2;
    }
    const QString year = QString::fromLocal8Bit(argv[1]), picture = QString::fromLocal8Bit(argv[2]);
    char test[] = "/TEST";
    char* arguments[] = {argv[0], test, nullptr};
    int count = 2;
    TApplication app(count, arguments);
    tTK_Application framework;
    TForm1 form;
    if (!form.Started())
        return 1;
    form.show();
    form.cbStore->setCurrentIndex(0);
    form.pcPeriod->setCurrentWidget(form.tsByYear);
    form.cbYear1->setCurrentText(year);

    int exitCode = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        QTimer::singleShot(500, box, [&, box] {
            exitCode = QGuiApplication::primaryScreen()->grabWindow(0).save(picture) ? 0 : 1;
            box->accept();
            QTimer::singleShot(0, &app, &QApplication::quit);
        });
    });
    poll.start(200);
    QTimer::singleShot(300, form.btProcess, &QPushButton::click);
    app.exec();
    return exitCode;
}
