// Drives the real libcorvane.so as the MIS host does: dlopen, the exports, and what the
// user sees in the widget tree.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWidget>

#include "../support/demo_db.h"
#include "../support/sign_on.h"
#include "host/version.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using corvane::state::Tdll_para;
using corvane::test::DemoDb;
using corvane::test::HostPara;

namespace {

const QString kCaptionSuffix = QStringLiteral("-- 收购合同 V" CORVANE_VERSION_TEXT);
const QString kCaption = QStringLiteral("华纺进出口") + kCaptionSuffix;

struct Library {
    void* handle = nullptr;
    void (*dllmain)(const Tdll_para*) = nullptr;
    void (*dllbringtofront)() = nullptr;
    bool (*dllonscreen)() = nullptr;
    const char* (*dlllasterror)() = nullptr;
    void (*dllscriptprompts)(const char*, const char*) = nullptr;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Scripted answers and the message log, handed to the library through its test export. The
// variables a user might set name a script that would accept everything: the library must
// not read them.
struct UiLog {
    QTemporaryDir dir;
    QString script = dir.filePath(QStringLiteral("ui.script"));
    QString log = dir.filePath(QStringLiteral("ui.log"));
    QString envLog = dir.filePath(QStringLiteral("env.log"));
    UiLog() {
        writeFile(script, QByteArray());  // no prompt is expected
        const QString envScript = dir.filePath(QStringLiteral("env.script"));
        writeFile(envScript, "ok\nok\naccept\naccept\nok\naccept\n");
        qputenv("CORVANE_UI_SCRIPT", envScript.toUtf8());
        qputenv("CORVANE_UI_LOG", envLog.toUtf8());
    }
    QStringList lines() const {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList errors() const { return lines().filter(QRegularExpression("^error\t")); }
    // Prompts that found no scripted answer.
    QStringList unexpected() const { return lines().filter(QRegularExpression("^unexpected\t")); }
};

UiLog& uiLog() {
    static UiLog log;
    return log;
}

Library& library() {
    static Library lib;
    if (!lib.handle) {
        uiLog();
        lib.handle = dlopen(CORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!lib.handle) ADD_FAILURE() << dlerror();
        if (!lib.handle) return lib;
        lib.dllmain = reinterpret_cast<decltype(lib.dllmain)>(dlsym(lib.handle, "dllmain"));
        lib.dllbringtofront =
            reinterpret_cast<decltype(lib.dllbringtofront)>(dlsym(lib.handle, "dllbringtofront"));
        lib.dllonscreen =
            reinterpret_cast<decltype(lib.dllonscreen)>(dlsym(lib.handle, "dllonscreen"));
        lib.dlllasterror =
            reinterpret_cast<decltype(lib.dlllasterror)>(dlsym(lib.handle, "dlllasterror"));
        lib.dllscriptprompts =
            reinterpret_cast<decltype(lib.dllscriptprompts)>(dlsym(lib.handle, "dllscriptprompts"));
        if (lib.dllscriptprompts)
            lib.dllscriptprompts(uiLog().script.toUtf8().constData(),
                                 uiLog().log.toUtf8().constData());
    }
    return lib;
}

QWidget* topLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

bool splashShowing() {
    QWidget* splash = topLevel(QStringLiteral("Frmsplish"));
    return splash && splash->isVisible();
}

// The user leaves through the toolbar's exit button.
void clickExit() {
    QWidget* main = topLevel(QStringLiteral("fmMain"));
    ASSERT_NE(main, nullptr);
    auto* exit = main->findChild<QAbstractButton*>(QStringLiteral("spExit"));
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->toolTip(), QStringLiteral("退出成交管理"));
    exit->click();
}

// Changes a demo database behind the library's back.
void execOn(const DemoDb& demo, const QString& dbName, const QString& sql) {
    QSqlDatabase db = demo.open(dbName);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
}

class Exports : public ::testing::Test {
  protected:
    void SetUp() override {
        lib = &library();
        ASSERT_NE(lib->handle, nullptr);
        ASSERT_NE(lib->dllmain, nullptr);
        ASSERT_NE(lib->dllbringtofront, nullptr);
        ASSERT_NE(lib->dllonscreen, nullptr);
        ASSERT_NE(lib->dlllasterror, nullptr);
        ASSERT_NE(lib->dllscriptprompts, nullptr);
        errorsBefore = uiLog().errors().size();
        unexpectedBefore = uiLog().unexpected().size();
    }
    void TearDown() override {
        // Leave the module closed for the next test in this process.
        if (lib->dllonscreen()) clickExit();
        // No test here expects a question or a modal dialog: the script answers none.
        const QStringList prompts = uiLog().unexpected().mid(unexpectedBefore);
        EXPECT_TRUE(prompts.isEmpty()) << "prompts nobody expected:\n"
                                       << prompts.join('\n').toStdString();
    }
    QStringList newErrors() const { return uiLog().errors().mid(errorsBefore); }

    Library* lib = nullptr;
    qsizetype errorsBefore = 0;
    qsizetype unexpectedBefore = 0;
};

}  // namespace

TEST_F(Exports, OffScreenUntilStarted) {
    EXPECT_FALSE(lib->dllonscreen());
    QWidget* main = topLevel(QStringLiteral("fmMain"));
    EXPECT_TRUE(main == nullptr || !main->isVisible());
}

TEST_F(Exports, StartCloseAndStartAgainWithAnotherRecord) {
    DemoDb demo;
    {
        HostPara record(corvane::test::salesman(), demo);
        lib->dllmain(record.get());
    }  // the host drops its record at once; the module keeps its own reference on the name
    ASSERT_TRUE(lib->dllonscreen()) << lib->dlllasterror();
    EXPECT_STREQ(lib->dlllasterror(), "");
    EXPECT_TRUE(newErrors().isEmpty()) << newErrors().join('\n').toStdString();
    QWidget* main = topLevel(QStringLiteral("fmMain"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), kCaption);
    EXPECT_FALSE(splashShowing());

    // A host that calls dllmain again while the window is up only brings it forward.
    DemoDb other;
    execOn(other, QStringLiteral("pubdict"),
           QStringLiteral("update corp_set set name_simple='远东纺织'"));
    {
        HostPara record(corvane::test::manager(), other);
        lib->dllmain(record.get());
    }
    EXPECT_TRUE(lib->dllonscreen());
    EXPECT_EQ(main->windowTitle(), kCaption);
    lib->dllbringtofront();
    EXPECT_TRUE(main->isVisible());

    clickExit();
    EXPECT_FALSE(lib->dllonscreen());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(topLevel(QStringLiteral("fmMain")), main);  // hidden, not destroyed

    // The next run works on the new record's databases.
    {
        HostPara record(corvane::test::manager(), other);
        lib->dllmain(record.get());
    }
    ASSERT_TRUE(lib->dllonscreen()) << lib->dlllasterror();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("远东纺织") + kCaptionSuffix);
    EXPECT_TRUE(main->isVisible());

    main->close();  // the window's own close box runs the same close
    EXPECT_FALSE(lib->dllonscreen());
    EXPECT_FALSE(main->isVisible());
}

TEST_F(Exports, FailedStartIsReportedAndALaterStartWorks) {
    DemoDb good;
    DemoDb broken;
    // A dictionary that would show in the caption if a failed start left it connected.
    execOn(broken, QStringLiteral("pubdict"),
           QStringLiteral("update corp_set set name_simple='坏库'"));
    execOn(broken, QStringLiteral("ctr_current"), QStringLiteral("drop table ordera"));

    struct Case {
        const char* what;
        QString server;
        QString dbOrder;
    };
    const Case cases[] = {
        {"missing database file", good.server(), QStringLiteral("no_such_db")},
        {"database lacking a table", broken.server(), QStringLiteral("ctr_current")},
        {"unreachable server folder", QStringLiteral("sqlite:/nonexistent/corvane"),
         QStringLiteral("ctr_current")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = uiLog().errors().size();
        {
            HostPara record(corvane::test::salesman(), c.server);
            record.set(corvane::state::Slot::db_order, c.dbOrder);
            lib->dllmain(record.get());
        }
        EXPECT_FALSE(lib->dllonscreen());
        const QString error = QString::fromUtf8(lib->dlllasterror());
        EXPECT_FALSE(error.isEmpty());
        const QStringList reported = uiLog().errors().mid(before);
        ASSERT_EQ(reported.size(), 1);
        EXPECT_TRUE(reported[0].startsWith(QStringLiteral("error\t") + error.section('\n', 0, 0)))
            << reported[0].toStdString();
        QWidget* main = topLevel(QStringLiteral("fmMain"));
        EXPECT_TRUE(main == nullptr || !main->isVisible());
        EXPECT_FALSE(splashShowing());
    }

    lib->dllmain(nullptr);
    EXPECT_FALSE(lib->dllonscreen());
    EXPECT_STRNE(lib->dlllasterror(), "");

    HostPara record(corvane::test::salesman(), good);
    lib->dllmain(record.get());
    ASSERT_TRUE(lib->dllonscreen()) << lib->dlllasterror();
    EXPECT_STREQ(lib->dlllasterror(), "");
    QWidget* main = topLevel(QStringLiteral("fmMain"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), kCaption);
    clickExit();
    EXPECT_FALSE(lib->dllonscreen());
}

// A library made by the previous version of corvane-db: the start fails and says which command
// brings it up to date; once that has run, the module starts on it.
TEST_F(Exports, APreviousLibraryStartsOnlyOnceUpgraded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"ctr_current", "ctr_history", "pubdict", "miskernel"})
        ASSERT_TRUE(QFile::copy(
            QStringLiteral(CORVANE_TESTS_DIR "/fixtures/v-previous/sqlite/") + name + ".db",
            dir.filePath(QLatin1String(name) + ".db")));
    const QString server = QStringLiteral("sqlite:") + dir.path();
    {
        HostPara record(corvane::test::salesman(), server);
        lib->dllmain(record.get());
    }
    EXPECT_FALSE(lib->dllonscreen());
    const QString why =
        QStringLiteral("合同库版本过旧，请先运行 corvane-db upgrade %1 升级。").arg(server);
    EXPECT_EQ(QString::fromUtf8(lib->dlllasterror()), why);
    EXPECT_EQ(newErrors(), QStringList{QStringLiteral("error\t") + why});

    QProcess tool;
    tool.start(QStringLiteral(CORVANE_DB_TOOL), {QStringLiteral("upgrade"), server});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    HostPara record(corvane::test::salesman(), server);
    lib->dllmain(record.get());
    ASSERT_TRUE(lib->dllonscreen()) << lib->dlllasterror();
    clickExit();
}

TEST_F(Exports, UnloadTakesTheWindowsDown) {
    DemoDb demo;
    {
        HostPara record(corvane::test::salesman(), demo);
        lib->dllmain(record.get());
    }
    ASSERT_TRUE(lib->dllonscreen()) << lib->dlllasterror();
    ASSERT_NE(topLevel(QStringLiteral("fmSetOption")), nullptr);
    clickExit();

    ASSERT_EQ(dlclose(lib->handle), 0) << dlerror();
    library() = Library{};
    for (const char* name : {"fmMain", "fmSearch", "fmSign", "fmPrintOP", "fmApply", "fmSetOption"})
        EXPECT_EQ(topLevel(QString::fromLatin1(name)), nullptr) << name;

    // Loading again starts from scratch: off screen, windows created anew.
    lib = &library();
    ASSERT_NE(lib->handle, nullptr);
    EXPECT_FALSE(lib->dllonscreen());
}

TEST_F(Exports, ScriptedAnswersOnlyThroughTheTestExport) {
    // The library ships no reader of the variables: only the export installs answers.
    QFile so(QStringLiteral(CORVANE_LIBRARY_PATH));
    ASSERT_TRUE(so.open(QIODevice::ReadOnly));
    EXPECT_FALSE(so.readAll().contains("CORVANE_UI_SCRIPT"));

    DemoDb demo;
    HostPara record(corvane::test::salesman(), demo);
    lib->dllmain(record.get());
    ASSERT_TRUE(lib->dllonscreen()) << lib->dlllasterror();
    const qsizetype before = uiLog().lines().size();
    // The options dialog: the variables' script would accept it, the test's own answers
    // nothing, so it ends rejected and is logged as unexpected.
    QWidget* main = topLevel(QStringLiteral("fmMain"));
    ASSERT_NE(main, nullptr);
    auto* options = main->findChild<QAbstractButton*>(QStringLiteral("ToolbarButton973"));
    ASSERT_NE(options, nullptr);
    options->click();
    const QStringList logged = uiLog().lines().mid(before);
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("modal\t")));
    EXPECT_TRUE(logged[1].startsWith(QStringLiteral("unexpected\tmodal: ")));
    unexpectedBefore = uiLog().unexpected().size();  // this prompt was meant to go unanswered
    EXPECT_FALSE(QFile::exists(uiLog().envLog));
    QWidget* dialog = topLevel(QStringLiteral("fmSetOption"));
    EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
}

TEST_F(Exports, BringToFrontGivesTheFocusBackToTheControlTheUserLeft) {
    DemoDb demo;
    HostPara record(corvane::test::salesman(), demo);
    lib->dllmain(record.get());
    ASSERT_TRUE(lib->dllonscreen()) << lib->dlllasterror();
    QWidget* main = topLevel(QStringLiteral("fmMain"));
    ASSERT_NE(main, nullptr);
    QApplication::setActiveWindow(main);
    auto* site = main->findChild<QWidget*>(QStringLiteral("DBEdit29"));
    ASSERT_NE(site, nullptr);
    site->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), site);

    // The user goes to the host's window, and the host raises the module again.
    QWidget hostWindow;
    hostWindow.show();
    QApplication::setActiveWindow(&hostWindow);
    ASSERT_NE(QApplication::activeWindow(), main);
    lib->dllbringtofront();
    QApplication::setActiveWindow(main);  // what the window manager does on the request
    EXPECT_EQ(main->focusWidget(), site);
    EXPECT_EQ(QApplication::focusWidget(), site);
}
