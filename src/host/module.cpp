#include "host/module.h"

#include <QApplication>
#include <cstdlib>
#include <exception>

#include "approval/approval_commands.h"
#include "approval/fmapply.h"
#include "approval/fmsign.h"
#include "data/contract_history.h"
#include "data/data_module.h"
#include "editor/fmmain.h"
#include "host/fmsetoption.h"
#include "host/splash.h"
#include "host/startup.h"
#include "host/version.h"
#include "platform/db/errors.h"
#include "platform/prompt/dialogs.h"
#include "platform/ui/date_format.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/message_boxes.h"
#include "print/changes_report.h"
#include "print/fmprint.h"
#include "print/fmprintop.h"
#include "search/fmsearch.h"
#include "search/search_commands.h"
#include "sql/sqlite/procedures.h"
#include "state/host_record.h"
#include "state/main_state.h"

namespace corvane::host {

namespace {

Module* g_module = nullptr;
QApplication* g_ownApp = nullptr;  // only when the host brought none
bool g_onScreen = false;
QByteArray g_lastError;

const QString kCaptionSuffix = QStringLiteral("-- 收购合同 V" CORVANE_VERSION_TEXT);

// Message of whatever ended a start, for the user and for dlllasterror.
QString failureText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const db::DbError& err) {
        return err.message();
    } catch (const db::AbortError&) {
        return QStringLiteral("收购合同启动被中止");
    } catch (const std::exception& err) {
        return QString::fromUtf8(err.what());
    } catch (...) {
        return QStringLiteral("收购合同启动失败：未知错误");
    }
}

}  // namespace

Module* Module::instance() {
    return g_module;
}

// How the module ends depends on how the library goes:
// - dlclose: the library's own finaliser (unloadLibrary below) runs before its static
//   objects are destroyed and before the toolkit libraries it pulled in are unloaded, so the
//   windows, the data module and an application object of the module's own are torn down
//   while everything they use is still whole.
// - the process ends (exit, or main returns) with the library loaded: every exit handler of
//   the process runs first, and among them the toolkit's own global objects (thread storage,
//   fonts, the platform) in an order no library controls; the finaliser runs only after all
//   of them. Deleting a window then works on destroyed objects, so at process end nothing is
//   destroyed: the process is going and the system takes its windows, memory, files and
//   connections. Nothing is lost by it: what was saved is committed, and an unsaved edit
//   is dropped just as closing the window drops it.
// An exit handler tells the two apart: exit runs it before any finaliser, dlclose after ours.
namespace {

bool g_processEnding = false;

void markProcessEnding() {
    g_processEnding = true;
}

__attribute__((destructor)) void unloadLibrary() {
    if (g_processEnding) return;
    try {
        Module::destroy();
    } catch (...) {
    }
}

}  // namespace

Module& Module::ensure() {
    if (g_module) return *g_module;
    static const bool endWatched = std::atexit(markProcessEnding) == 0;
    (void)endWatched;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        static int argc = 1;
        static char name[] = "corvane";
        static char* argv[] = {name, nullptr};
        g_ownApp = new QApplication(argc, argv);
    }
    state::hostRecord();
    state::mainState();
    sqlite_procs::install();
    ui::installMessageBoxes();
    g_module = new Module;
    return *g_module;
}

void Module::destroy() {
    if (!g_module) return;
    // Windows may only be deleted while an application object exists: a host that destroyed
    // its own before unloading the library took their native windows with it.
    if (QCoreApplication::instance()) {
        delete g_module;
        delete g_ownApp;
    }
    g_module = nullptr;
    g_ownApp = nullptr;
    g_onScreen = false;
    state::hostRecord().release();
}

bool Module::onScreen() {
    return g_onScreen;
}

const char* Module::lastError() {
    return g_lastError.constData();
}

bool Module::printPdfAlone(const state::Tdll_para* para, const QString& orderno,
                           const QString& path) {
    // A run on screen prints what it shows, with its own record.
    if (g_onScreen && g_module) return g_module->printPdf(orderno, path);
    g_lastError.clear();
    try {
        if (!para) throw std::runtime_error("收购合同启动失败：主程序没有传入用户记录");
        if (!QCoreApplication::instance())
            throw std::runtime_error("收购合同启动失败：主程序没有应用对象");
        state::HostRecord local(*para);
        state::hostRecord() = local;
        state::applyModuleRights(state::hostRecord());
        state::prInitialglobalVar();
        state::mainState().key_where.clear();
        state::mainState().key_binds.clear();
        sqlite_procs::install();
        DataModule dm;
        openForReport(dm);
        // The user's key list decides, as in the window: a contract outside the scope is not
        // there.
        const QString wanted = orderno.trimmed();
        if (!dm.locateKey(wanted))
            throw std::runtime_error("没有这个合同: " + wanted.toStdString());
        dm.showKeyListContract();
        if (dm.tbA.value(QStringLiteral("orderno")).toString().trimmed() != wanted)
            throw std::runtime_error("没有这个合同: " + wanted.toStdString());
        TfmPrint print(&dm);
        print.prepare(print::PrintOptions{});
        if (!print.writePdf(path))
            throw std::runtime_error("PDF文件写不进去: " + path.toStdString());
        prCloseDatabase(dm);
        return true;
    } catch (...) {
        g_lastError = failureText(std::current_exception()).toUtf8();
        return false;
    }
}

Module::Module() {
    // The data module first: every window binds its controls to its datasets when built.
    fmdata_ = new DataModule;
    fmMain_ = new TfmMain(fmdata_);
    fmSearch_ = new TfmSearch(fmdata_);
    fmSign_ = new TfmSign(fmdata_);
    fmPrintOP_ = new TfmPrintOP(fmdata_);
    fmApply_ = new TfmApply(fmdata_);
    fmSetOption_ = new TfmSetOption(fmdata_);

    ui::installEnterAsTab(fmMain_);
    wireLibraryCommands();
    // Signing, application and amendment wire their own buttons.
    approvalCommands_ = new approval::ApprovalCommands(fmdata_, fmMain_, fmSign_, fmApply_, this);
    new search::SearchCommands(fmdata_, fmMain_, fmSearch_, this);  // the search button
    // The search list's batch print goes through the report of the run.
    fmSearch_->setListPrinter([this](const QStringList& numbers, const QString& path,
                                     const std::function<bool(int, int)>& progress) {
        search::ListPrintResult result;
        if (!fmPrint_) return search::ListPrintResult{QStringLiteral("收购合同没有启动"), false};
        result.error = fmPrint_->writeContractsPdf(numbers, path, print::PrintOptions{}, progress,
                                                   &result.cancelled);
        return result;
    });
    printCommands_ = new print::PrintCommands(
        fmdata_, fmMain_, fmPrintOP_, [this] { return fmPrint_.get(); }, this);
    connect(fmMain_, &TfmMain::shown, this, &Module::FormShow);
    connect(fmMain_, &TfmMain::closed, this, &Module::FormClose);
    fmMain_->installEventFilter(this);
    g_onScreen = false;
}

bool Module::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fmMain_ &&
        (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide)) {
        QWidget* focus = fmMain_->focusWidget();
        if (focus && focus != fmMain_) focusOnLeave_ = focus;
    }
    return QObject::eventFilter(watched, event);
}

Module::~Module() {
    // Unloaded while on screen: edits are dropped, but a drawn number is given back.
    releasePendingNumber();
    splash_.reset();
    fmPrint_.reset();
    disconnect(fmMain_, nullptr, this, nullptr);
    fmMain_->removeEventFilter(this);
    delete fmMain_;
    delete fmdata_;
    delete fmSearch_;
    delete fmSign_;
    delete fmPrintOP_;
    delete fmApply_;
    delete fmSetOption_;
}

void Module::dllmain(const state::Tdll_para* para) {
    if (g_onScreen) {
        // A second start while a run is on screen would drop its unsaved edits: keep the
        // run and bring it forward instead.
        dllbringtofront();
        return;
    }
    g_lastError.clear();
    if (!para) {
        failStart(QStringLiteral("收购合同启动失败：主程序没有传入用户记录"));
        return;
    }
    try {
        state::HostRecord local(*para);
        splash_ = std::make_unique<Frmsplish>();
        splash_->showNow();
        state::hostRecord() = local;
        state::applyModuleRights(state::hostRecord());
        state::prInitialglobalVar();
        // A new run's key list must not depend on the scope another run left behind: an
        // unknown scope letter at its first opening lists the whole library.
        state::mainState().key_where.clear();
        state::mainState().key_binds.clear();
        // A new run starts in the current view, whatever view the last run ended in.
        showHistoryHint();
        fmPrint_ = std::make_unique<TfmPrint>(fmdata_);
        prBtStartDll();
        splash_.reset();
        focusOnLeave_.clear();  // a new run starts at its own first control
        fmMain_->hidePanels();  // and shows nothing the last user left open, on "合同"
        fmMain_->show();
    } catch (...) {
        failStart(failureText(std::current_exception()));
    }
}

void Module::dllbringtofront() {
    if (!g_onScreen) return;  // nothing running to raise
    if (fmMain_->isMinimized()) fmMain_->showNormal();
    fmMain_->show();
    fmMain_->raise();
    fmMain_->activateWindow();
    // The user goes on where he left the window, not on the bare window. A control that
    // has since gone from view leaves the focus to the window's own choice.
    QWidget* control = focusOnLeave_;
    if (control && fmMain_->isAncestorOf(control) && control->isVisible() && control->isEnabled())
        control->setFocus(Qt::ActiveWindowFocusReason);
}

bool Module::printPdf(const QString& orderno, const QString& path) {
    return printToPdf(
        orderno,
        [this, &path](const QString&) {
            fmPrint_->prepare(print::PrintOptions{});
            return fmPrint_->writePdf(path);
        },
        path);
}

bool Module::printChangesPdf(const QString& orderno, const QString& path) {
    return printToPdf(
        orderno,
        [this, &path](const QString& wanted) {
            const auto comparison = contract_history::compareWithLatest(fmdata_->dbOrd, wanted);
            if (!comparison) throw std::runtime_error("合同没有存档版本: " + wanted.toStdString());
            return print::writeChangesPdf(*comparison, path);
        },
        path);
}

bool Module::printToPdf(const QString& orderno, const std::function<bool(const QString&)>& write,
                        const QString& path) {
    g_lastError.clear();
    try {
        if (!g_onScreen || !fmPrint_) throw std::runtime_error("收购合同没有启动");
        // Moving to another contract would have to save or drop the user's edit: neither is
        // the host's to decide, and a batch host has nobody to ask.
        if (fmdata_->hasUnsavedChanges())
            throw std::runtime_error(db::PendingChangesError::message().toStdString());
        const QString wanted = orderno.trimmed();
        if (!fmdata_->locateKey(wanted))
            throw std::runtime_error("没有这个合同: " + wanted.toStdString());
        fmdata_->showKeyListContract();
        if (fmdata_->tbA.value(QStringLiteral("orderno")).toString().trimmed() != wanted)
            throw std::runtime_error("没有这个合同: " + wanted.toStdString());
        if (!write(wanted)) throw std::runtime_error("PDF文件写不进去: " + path.toStdString());
        return true;
    } catch (...) {
        g_lastError = failureText(std::current_exception()).toUtf8();
        return false;
    }
}

void Module::prBtStartDll() {
    openLibrary(*fmdata_, [this](const ControlState& cs) { fmMain_->showControlState(cs); });
}

bool Module::restart() {
    try {
        prCloseDatabase(*fmdata_);  // the key list's close mutes its moves until it opens
        prBtStartDll();
        return true;
    } catch (...) {
        const QString message = failureText(std::current_exception());
        try {
            prCloseDatabase(*fmdata_);
        } catch (...) {
        }
        prompt::dialogs().errorReport(message);
        return false;
    }
}

void Module::disconnectAll() {
    for (db::Connection* c : {&fmdata_->OrdMISKer, &fmdata_->dbOrd, &fmdata_->dbOrdPub}) {
        try {
            c->close();
        } catch (...) {
            // Closing cannot fail from the user's point of view.
        }
    }
}

void Module::failStart(const QString& message) {
    splash_.reset();
    // Nothing of a failed start may stay connected: the next start sets every connection
    // up again from its own record.
    disconnectAll();
    fmPrint_.reset();
    if (fmMain_->isVisible()) fmMain_->hide();
    g_onScreen = false;
    g_lastError = message.toUtf8();
    try {
        prompt::dialogs().errorReport(message);
    } catch (...) {
    }
}

void Module::FormShow() {
    ui::DateSettings& ds = ui::dateSettings();
    ds.shortFormat = QStringLiteral("yyyy/MM/dd");
    ds.separator = QLatin1Char('.');
    g_onScreen = true;

    QString company;
    db::Query& corp = fmdata_->qrcorp;
    const int field = corp.fieldIndex(QStringLiteral("name_simple"));
    if (corp.active() && !corp.isEmpty() && field >= 0)
        company = corp.rowValue(0, field).toString().trimmed();
    fmMain_->setWindowTitle(company + kCaptionSuffix);
    if (auto* key = fmMain_->findChild<QWidget*>(QStringLiteral("vwKey"))) key->raise();
}

void Module::releasePendingNumber() {
    try {
        if (fmdata_->dbOrd.isOpen()) fmdata_->prReleaseOrderno();
    } catch (...) {
        // The reservation only keeps a number unused; the next start does not need it.
    }
}

void Module::FormClose() {
    // A new contract still pending gives its number back before the connection goes.
    releasePendingNumber();
    disconnectAll();
    fmPrint_.reset();
    TfmPrint::releasePrinterChoice();
    g_onScreen = false;
}

}  // namespace corvane::host
