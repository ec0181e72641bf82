// The library as the company ships it, built beside the test build from the same parts: it
// has every export the MIS calls and no way to answer the module's prompts from a script.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct Build {
    const char* what;
    const char* path;
    bool testHooks;
};

const Build kBuilds[] = {
    {"shipped", CORVANE_SHIPPED_LIBRARY_PATH, false},
#ifdef CORVANE_TEST_HOOKS
    // The library of this build shows that the checks below see the hooks where they are.
    {"test build", CORVANE_LIBRARY_PATH, true},
#endif
};

const char* const kExports[] = {"dllmain",           "dllbringtofront", "dllonscreen",
                                "dlllasterror",      "dllprintpdf",     "dllprintpdfalone",
                                "dllprintchangespdf"};

TEST(ShippedLibrary, HasTheExportsAndNoScriptedAnswers) {
    for (const Build& b : kBuilds) {
        SCOPED_TRACE(b.what);
        void* handle = dlopen(b.path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        for (const char* name : kExports) EXPECT_NE(dlsym(handle, name), nullptr) << name;
        EXPECT_EQ(dlsym(handle, "dllscriptprompts") != nullptr, b.testHooks);
        EXPECT_EQ(dlclose(handle), 0) << dlerror();
        // Nor is the script reader linked in where nothing calls it: its class name is part of
        // the type information every polymorphic class leaves, stripped or not.
        QFile so(QString::fromUtf8(b.path));
        ASSERT_TRUE(so.open(QIODevice::ReadOnly));
        EXPECT_EQ(so.readAll().contains("LoggingScriptedDialogs"), b.testHooks);
    }
}

// The stand-in host asked for scripted answers says that the shipped library has none, and
// starts nothing.
TEST(ShippedLibrary, HostRefusesAScriptForIt) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(CORVANE_HOST_PATH),
               {QStringLiteral("--library"), QStringLiteral(CORVANE_SHIPPED_LIBRARY_PATH),
                QStringLiteral("--server"), QStringLiteral("sqlite:") + home.path(),
                QStringLiteral("--ui-script"), home.filePath(QStringLiteral("ui.script")),
                QStringLiteral("--quit")});
    ASSERT_TRUE(host.waitForFinished(60000)) << "the host did not end";
    const QString err = QString::fromUtf8(host.readAllStandardError());
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(host.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("no scripted answers"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("CORVANE_TEST_HOOKS"))) << err.toStdString();
}

}  // namespace
