#pragma once

// The picture of a shown window, taken once the window system has mapped and painted it.

#include <QApplication>
#include <QScreen>
#include <QString>
#include <QTimer>
#include <QWidget>

// Runs the application until aWindow has been on screen for a moment, saves its picture to aFileName and
// quits; 0 when the picture was saved, else 1.
inline int SaveWindowPicture(QApplication& aApp, QWidget& aWindow, const QString& aFileName)
{
    int result = 1;
    QTimer::singleShot(1500, &aWindow, [&] {
        result = aWindow.screen()->grabWindow(aWindow.winId()).save(aFileName) ? 0 : 1;
        aApp.quit();
    });
    aApp.exec();
    return result;
}
