// corvane-host: a stand-in for the MIS host. It signs a demo user on from a profile, loads
// libcorvane.so and opens the purchase-contract module the way the MIS does.
#include <dlfcn.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "platform/db/backend.h"
#include "platform/db/errors.h"
#include "sign_on.h"
#include "user_demo.h"

namespace {

// The module as the host knows it: four functions found by name.
struct Module {
    // The handle from dlopen, null before a successful load and after unload; the eight pointers
    // below stay null for any export the library lacks.
    void* handle = nullptr;
    void (*dllmain)(const corvane::state::Tdll_para*) = nullptr;
    void (*dllbringtofront)() = nullptr;
    bool (*dllonscreen)() = nullptr;
    const char* (*dlllasterror)() = nullptr;
    void (*dllscriptprompts)(const char*, const char*) = nullptr;
    bool (*dllprintpdf)(const char*, const char*) = nullptr;
    bool (*dllprintpdfalone)(const corvane::state::Tdll_para*, const char*, const char*) = nullptr;
    bool (*dllprintchangespdf)(const char*, const char*) = nullptr;

    // lazy binds each function at its first call: a run that only prints calls few of them.
    bool load(const QString& path, QString* error, bool lazy = false) {
        // RTLD_NOW resolves every symbol the library uses while loading, so a missing dependency
        // fails here rather than mid-run; RTLD_LOCAL keeps the module's symbols out of the global
        // namespace.
        handle =
            dlopen(QFile::encodeName(path).constData(), (lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
        if (!handle) {
            *error = QString::fromLocal8Bit(dlerror());
            return false;
        }
        dllmain = reinterpret_cast<decltype(dllmain)>(dlsym(handle, "dllmain"));
        dllbringtofront =
            reinterpret_cast<decltype(dllbringtofront)>(dlsym(handle, "dllbringtofront"));
        dllonscreen = reinterpret_cast<decltype(dllonscreen)>(dlsym(handle, "dllonscreen"));
        dlllasterror = reinterpret_cast<decltype(dlllasterror)>(dlsym(handle, "dlllasterror"));
        dllscriptprompts =
            reinterpret_cast<decltype(dllscriptprompts)>(dlsym(handle, "dllscriptprompts"));
        dllprintpdf = reinterpret_cast<decltype(dllprintpdf)>(dlsym(handle, "dllprintpdf"));
        dllprintpdfalone =
            reinterpret_cast<decltype(dllprintpdfalone)>(dlsym(handle, "dllprintpdfalone"));
        dllprintchangespdf =
            reinterpret_cast<decltype(dllprintchangespdf)>(dlsym(handle, "dllprintchangespdf"));
        // Only these three are required: the others exist in some builds only (the scripted
        // answers in test builds), so every caller checks its pointer before calling it.
        if (!dllmain || !dllbringtofront || !dllonscreen) {
            *error = QStringLiteral("%1 lacks the module exports").arg(path);
            return false;
        }
        return true;
    }
    void unload() {
        // Clearing the handle makes a second unload a no-op, as happens when the print-only path
        // unloads and returns.
        if (handle) dlclose(handle);
        handle = nullptr;
    }
    QString lastError() const {
        // Without the export the error text is empty, so callers that print it then show nothing
        // after their own prefix.
        return dlllasterror ? QString::fromUtf8(dlllasterror()) : QString();
    }
};

QWidget* moduleWindow() {
    // The module's main window is the top-level widget named fmMain; null when it was never opened
    // or has been destroyed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("fmMain")) return w;
    return nullptr;
}

bool haveDisplay() {
    // Any one of the three is taken as a display; QT_QPA_PLATFORM counts so that an offscreen run
    // passes too.
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

// A missing demo is the usual first-run trouble: say so before the module reports it.
void warnWhenDemoMissing(const QString& server) {
    // Only an SQLite target has a folder whose files can be checked here; a server target returns
    // at once.
    if (corvane::db::engineForServer(server) != corvane::db::Engine::Sqlite) return;
    QString folder;
    try {
        folder = corvane::db::parseServerName(server).folder;
    } catch (const corvane::db::DbError&) {
        return;  // the module says what is wrong with the name
    }
    // The presence of ctr_current.db in the folder is taken as the sign that the demo databases
    // were made.
    if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("ctr_current.db"))))
        std::fprintf(
            stderr,
            "corvane-host: no demo databases in %s (create them with: corvane-db demo %s)\n",
            qPrintable(folder), qPrintable(folder));
}

}  // namespace

// One PDF per contract into folder, each under a temporary name until it is whole, so that a
// failed or interrupted run leaves no half-written file under a contract's name. The empty
// text when all were written, else what went wrong (the files written before stay).
static QString printContracts(Module& module, const QString& folder, const QStringList& numbers) {
    // dllprintpdf is optional, so a library without it fails before any file is touched.
    if (!module.dllprintpdf) return QStringLiteral("the library cannot print without the window");
    const QDir dir(folder);
    // Writing and removing a probe file proves the folder writable before the first contract is
    // printed, so a read-only folder fails with one message instead of after the module's work.
    const QString probe = dir.filePath(QStringLiteral(".corvane-probe"));
    QFile test(probe);
    if (!dir.exists() || !test.open(QIODevice::WriteOnly))
        return QStringLiteral("文件夹不能写入：%1").arg(dir.absolutePath());
    test.close();
    test.remove();
    for (const QString& raw : numbers) {
        const QString orderno = raw.trimmed();
        // Empty entries from doubled or trailing commas are skipped, so "C1,,C2," prints C1 and C2
        // only.
        if (orderno.isEmpty()) continue;
        // A slash would place the file outside the folder and a leading dot would give a hidden
        // name like the temporary ones, so such numbers stop the whole run.
        if (orderno.contains(QLatin1Char('/')) || orderno.startsWith(QLatin1Char('.')))
            return QStringLiteral("合同号不能作文件名：%1").arg(orderno);
        // For contract C100 the module writes .C100.pdf.part, which becomes C100.pdf only after
        // the print succeeded.
        const QString final = dir.filePath(orderno + QStringLiteral(".pdf"));
        const QString temp =
            dir.filePath(QStringLiteral(".") + orderno + QStringLiteral(".pdf.part"));
        if (!module.dllprintpdf(orderno.toUtf8().constData(), temp.toUtf8().constData())) {
            QFile::remove(temp);
            return module.lastError();
        }
        // QFile::rename does not replace an existing file, so an older PDF of the same contract is
        // removed first.
        QFile::remove(final);
        if (!QFile::rename(temp, final)) {
            QFile::remove(temp);
            return QStringLiteral("文件夹不能写入：%1").arg(dir.absolutePath());
        }
    }
    return {};
}

// Printing without the window needs no display: the offscreen platform is enough.
bool wantsPdfOnly(int argc, char** argv) {
    // The raw arguments are scanned because the parser needs the application, which must not exist
    // before the platform is chosen; both the "--pdf FILE" and "--pdf=FILE" forms count.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--pdf") == 0 || qstrncmp(argv[i], "--pdf=", 6) == 0) return true;
    return false;
}

int main(int argc, char** argv) {
    // Setting the platform makes haveDisplay true on the next line, so without a display only runs
    // with --pdf get past the check.
    if (!haveDisplay() && wantsPdfOnly(argc, argv)) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!haveDisplay()) {
        std::fprintf(stderr, "No display: run it under xvfb-run, e.g. xvfb-run -a corvane-host\n");
        return 2;
    }
    // The platform plugin is chosen when the application is built, so the variable set above must
    // come first.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvane-host"));

    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("Stand-in MIS host for the purchase-contract module"));
    cli.addHelpOption();
    const QCommandLineOption profileOpt(
        QStringLiteral("profile"),
        QStringLiteral("Demo user: salesman, salesman2, manager, finance, "
                       "general, chairman, query, or an ini file."),
        QStringLiteral("name"), QStringLiteral("salesman"));
    const QCommandLineOption serverOpt(
        QStringLiteral("server"),
        QStringLiteral("Server name of the record (default: the user's own demo company in "
                       "$XDG_DATA_HOME/corvane/demo, made on the first start)."),
        QStringLiteral("server"));
    const QCommandLineOption userOpt(QStringLiteral("db-user"), QStringLiteral("Server login."),
                                     QStringLiteral("login"));
    const QCommandLineOption passwordOpt(QStringLiteral("db-password"),
                                         QStringLiteral("Server password."),
                                         QStringLiteral("password"));
    const QCommandLineOption prefixOpt(
        QStringLiteral("db-prefix"),
        QStringLiteral("Text before the database names, for a demo made with corvane-db --prefix."),
        QStringLiteral("text"));
    const QCommandLineOption libraryOpt(
        QStringLiteral("library"),
        QStringLiteral("Module library to load (default " CORVANE_LIBRARY_NAME
                       ", where the dynamic linker finds libraries)."),
        QStringLiteral("path"), QStringLiteral(CORVANE_LIBRARY_NAME));
    const QCommandLineOption shotOpt(
        QStringLiteral("screenshot"),
        QStringLiteral("Save the module window to this file after the start."),
        QStringLiteral("file"));
    const QCommandLineOption quitOpt(QStringLiteral("quit"),
                                     QStringLiteral("Close the module and leave after the start "
                                                    "(exit 0 when it came up, 1 when it failed)."));
    const QCommandLineOption scriptOpt(
        QStringLiteral("ui-script"),
        QStringLiteral("For scripted runs of a library built for tests: answer the module's "
                       "questions from this file (one a line: ok, cancel, accept, reject) "
                       "instead of showing message boxes."),
        QStringLiteral("file"));
    const QCommandLineOption logOpt(
        QStringLiteral("ui-log"),
        QStringLiteral("With --ui-script: append every message of the module to this file."),
        QStringLiteral("file"));
    const QCommandLineOption pdfOpt(
        QStringLiteral("pdf"),
        QStringLiteral("With --contract: write that contract's PDF, as the preview shows it, to "
                       "this file and quit (exit 0 when written). With --contracts: the folder "
                       "that gets one PDF per contract, named by its number."),
        QStringLiteral("file"));
    const QCommandLineOption contractOpt(QStringLiteral("contract"),
                                         QStringLiteral("The contract number for --pdf."),
                                         QStringLiteral("orderno"));
    const QCommandLineOption changesOpt(
        QStringLiteral("changes"),
        QStringLiteral("With --pdf: write the comparison of the contract with its last archived "
                       "version instead of the contract."));
    const QCommandLineOption contractsOpt(
        QStringLiteral("contracts"),
        QStringLiteral("Comma-separated contract numbers for --pdf FOLDER: each contract's PDF "
                       "goes to FOLDER/NUMBER.pdf (exit 0 when all were written)."),
        QStringLiteral("orderno,..."));
    cli.addOptions({profileOpt, serverOpt, userOpt, passwordOpt, prefixOpt, libraryOpt, shotOpt,
                    quitOpt, scriptOpt, logOpt, pdfOpt, contractOpt, changesOpt, contractsOpt});
    // Handles --help and unknown options itself and ends the process for them.
    cli.process(app);
    // Wrong option combinations end with exit code 2 before anything is loaded; a failed start or
    // print later gives 1.
    if (cli.isSet(logOpt) && !cli.isSet(scriptOpt)) {
        std::fprintf(stderr, "corvane-host: --ui-log needs --ui-script\n");
        return 2;
    }
    if (cli.isSet(contractOpt) && cli.isSet(contractsOpt)) {
        std::fprintf(stderr, "corvane-host: --contract and --contracts exclude each other\n");
        return 2;
    }
    // --pdf must come with exactly one kind of contract option: --pdf alone and --contract alone
    // both stop here.
    if (cli.isSet(pdfOpt) != (cli.isSet(contractOpt) || cli.isSet(contractsOpt))) {
        std::fprintf(stderr, "corvane-host: --pdf goes with --contract or --contracts\n");
        return 2;
    }
    if (cli.isSet(changesOpt) && !cli.isSet(contractOpt)) {
        std::fprintf(stderr, "corvane-host: --changes needs --pdf and --contract\n");
        return 2;
    }

    Signon signon;
    QString error;
    if (!loadProfile(cli.value(profileOpt), signon, &error)) {
        std::fprintf(stderr, "corvane-host: %s\n", qPrintable(error));
        return 2;
    }
    // Without a server the host starts on the user's own demo, made the first time.
    userdemo::Outcome demo{true, false, {}};
    Databases dbs;
    if (cli.isSet(serverOpt)) {
        dbs.server = cli.value(serverOpt);
    } else {
        const QString folder = userdemo::folder();
        demo = userdemo::prepare(folder);
        dbs.server = QStringLiteral("sqlite:") + folder;
        if (!demo.message.isEmpty())
            std::fprintf(stderr, "corvane-host: %s\n", qPrintable(demo.message));
    }
    dbs.user = cli.value(userOpt);
    dbs.password = cli.value(passwordOpt);
    // The same prefix goes in front of all four database names; an unset option gives empty text
    // and leaves them unchanged.
    for (QString* name : {&dbs.order, &dbs.orderHistory, &dbs.pubdict, &dbs.miskernel})
        name->prepend(cli.value(prefixOpt));
    // Only a ready demo is checked; when preparing it failed, its message has already been
    // printed.
    if (demo.ready) warnWhenDemoMissing(dbs.server);

    Module module;
    // A single contract's PDF without extras needs few of the module's functions, so the library
    // is then bound lazily.
    const bool printOnly = cli.isSet(pdfOpt) && cli.isSet(contractOpt) && !cli.isSet(changesOpt) &&
                           !cli.isSet(shotOpt) && !cli.isSet(scriptOpt);
    if (!module.load(cli.value(libraryOpt), &error, printOnly)) {
        std::fprintf(stderr, "corvane-host: %s\n", qPrintable(error));
        return 2;
    }
    // The answers are set up before the module first starts, so its first question is already
    // scripted; without --ui-log an empty log path is passed.
    if (cli.isSet(scriptOpt)) {
        if (!module.dllscriptprompts) {
            std::fprintf(stderr,
                         "corvane-host: %s has no scripted answers: only a build configured for "
                         "tests has them (cmake -DCORVANE_TEST_HOOKS=ON, as scripts/test.sh "
                         "builds)\n",
                         qPrintable(cli.value(libraryOpt)));
            return 2;
        }
        module.dllscriptprompts(cli.value(scriptOpt).toUtf8().constData(),
                                cli.value(logOpt).toUtf8().constData());
    }

    HostRecord record;
    // One contract's PDF needs neither this window nor the module's: the library opens only
    // what the report reads.
    if (printOnly && module.dllprintpdfalone) {
        if (!demo.ready) {
            std::fprintf(stderr, "corvane-host: %s\n", qPrintable(demo.message));
            return 1;
        }
        record.fill(signon, dbs);
        const bool written =
            module.dllprintpdfalone(record.get(), cli.value(contractOpt).toUtf8().constData(),
                                    cli.value(pdfOpt).toUtf8().constData());
        if (!written)
            std::fprintf(stderr, "corvane-host: no PDF written: %s\n",
                         qPrintable(module.lastError()));
        // Unloaded before returning, so the library goes while the application object still
        // exists.
        module.unload();
        return written ? 0 : 1;
    }
    QWidget host;
    host.setWindowTitle(QStringLiteral("Tamrix外贸MIS"));
    auto* layout = new QVBoxLayout(&host);
    auto* who = new QLabel(
        QStringLiteral("%1 %2  (%3 %4 %5)")
            .arg(signon.userCode, signon.userName, signon.scope, signon.scopeCode, signon.opType),
        &host);
    auto* open = new QPushButton(QStringLiteral("收购合同"), &host);
    open->setObjectName(QStringLiteral("btContract"));
    // With no demo to start on, the button stays disabled and the status line says why.
    open->setEnabled(demo.ready);
    auto* status = new QLabel(&host);
    status->setWordWrap(true);
    layout->addWidget(who);
    layout->addWidget(open);
    layout->addWidget(status);

    // The MIS's own sequence: raise a running module, otherwise start it with a fresh record.
    auto openModule = [&] {
        if (module.dllonscreen()) {
            module.dllbringtofront();
            return;
        }
        // The record is filled anew on each start, from the same sign-on and databases.
        record.fill(signon, dbs);
        module.dllmain(record.get());
        // An empty status means the module came up; otherwise its own error text is shown.
        status->setText(module.dllonscreen() ? QString() : module.lastError());
    };
    QObject::connect(open, &QPushButton::clicked, &host, openModule);

    int exitCode = 0;
    // A zero-delay timer runs once the event loop is running, so the host window is shown first
    // and the quit calls below end app.exec.
    QTimer::singleShot(0, &host, [&] {
        if (!demo.ready) {  // nothing to start on: the window says why
            status->setText(demo.message);
            // Runs that were asked to quit or print end with 1; an interactive run keeps the
            // window open with the message.
            if (cli.isSet(quitOpt) || cli.isSet(pdfOpt)) {
                exitCode = 1;
                QApplication::quit();
            }
            return;
        }
        openModule();
        const bool up = module.dllonscreen();
        // The module's caption goes to standard output only on a successful start with --quit.
        if (up && cli.isSet(quitOpt))  // the caption, for scripts that check the start
            if (QWidget* w = moduleWindow()) std::printf("%s\n", qPrintable(w->windowTitle()));
        if (!up)
            std::fprintf(stderr, "corvane-host: the module did not start: %s\n",
                         qPrintable(module.lastError()));
        if (cli.isSet(shotOpt)) {
            QWidget* w = moduleWindow();
            // Fails when the window is missing, the module did not come up or the file cannot be
            // saved.
            if (!w || !up || !w->grab().save(cli.value(shotOpt))) {
                std::fprintf(stderr, "corvane-host: no screenshot saved\n");
                exitCode = 1;
            }
        }
        // With --contracts the --pdf value is a folder; otherwise it is the file for the one
        // contract.
        if (up && cli.isSet(pdfOpt) && cli.isSet(contractsOpt)) {
            const QString error = printContracts(module, cli.value(pdfOpt),
                                                 cli.value(contractsOpt).split(QLatin1Char(',')));
            if (!error.isEmpty()) {
                std::fprintf(stderr, "corvane-host: %s\n", qPrintable(error));
                exitCode = 1;
            }
        } else if (up && cli.isSet(pdfOpt)) {
            // --changes picks the comparison export; either pointer may be null, and the && then
            // skips the call and reports that the library cannot print.
            const auto print =
                cli.isSet(changesOpt) ? module.dllprintchangespdf : module.dllprintpdf;
            const bool written = print && print(cli.value(contractOpt).toUtf8().constData(),
                                                cli.value(pdfOpt).toUtf8().constData());
            if (!written) {
                std::fprintf(stderr, "corvane-host: no PDF written: %s\n",
                             print ? qPrintable(module.lastError())
                                   : "the library cannot print without the window");
                exitCode = 1;
            }
        }
        // The module window is closed before leaving, and a module that never came up makes the
        // exit code 1 even when nothing else failed.
        if (cli.isSet(quitOpt) || cli.isSet(pdfOpt)) {
            if (QWidget* w = moduleWindow(); w && w->isVisible()) w->close();
            if (!up) exitCode = 1;
            QApplication::quit();
        }
    });

    host.show();
    const int loopCode = app.exec();
    // The host ends: close a module still up, then unload it while the application lives.
    if (QWidget* w = moduleWindow(); w && w->isVisible()) w->close();
    module.unload();
    // An exit code set by the start takes precedence over the loop's own code.
    return exitCode ? exitCode : loopCode;
}
