#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "sql/sqlite/procedures.h"

// Each test process gets the offscreen platform and a HOME of its own. Pictures taken for a
// person (CORVANE_SCREENSHOT_DIR) may name a display server's platform instead, e.g. xcb
// under xvfb-run, so that they show what a desktop shows.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("CORVANE_SCREENSHOT_DIR") ||
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    corvane::sqlite_procs::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
