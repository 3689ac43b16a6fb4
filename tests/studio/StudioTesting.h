// What the studio's tests share: the application object, made on first use and deleted after
// the last test (d_frmMain_test.cpp registers that), so that the libraries it loaded release
// what they hold before the leak check runs.
#pragma once

#include <QApplication>
#include <QStandardPaths>

inline QApplication& studioTestApp()
{
    static int argc = 1;
    static char name[] = "qzv_studio_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Keeps the user's real data folders out of the tests.
        QStandardPaths::setTestModeEnabled(true);
        return new QApplication(argc, argv);
    }();
    return *app;
}
