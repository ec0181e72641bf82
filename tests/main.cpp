#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "sql/sqlite/procedures.h"

// Each test process gets the offscreen platform and a HOME of its own.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    corvane::sqlite_procs::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
