#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "state/tdll_para.h"

class QApplication;

class TfmMain;
class TfmSearch;
class TfmSign;
class TfmApply;
class TfmPrintOP;
class TfmPrint;

namespace corvane {
class DataModule;
}
namespace corvane::approval {
class ApprovalCommands;
}
namespace corvane::print {
class PrintCommands;
}

namespace corvane::host {

class Frmsplish;
class TfmSetOption;

// The loaded library: its windows, data module and the run they serve. Created once at the
// first export call and destroyed when the library is unloaded (left to the system when the
// process ends with the library loaded).
class Module : public QObject {
    Q_OBJECT
  public:
    // Null until the first export call created it.
    static Module* instance();
    // The module, created with its windows on first use (with an application object of its
    // own when the host has none).
    static Module& ensure();
    // Unload: windows and data module go in their fixed order, then an application object of
    // the module's own. Run when the library is unloaded, never at process end (see
    // module.cpp). Leaves the windows alone when the host's application object is gone.
    static void destroy();

    // The on-screen flag: 1 from FormShow until FormClose.
    static bool onScreen();
    // UTF-8 text of the last failed start; empty after a good one.
    static const char* lastError();

    // dllmain: a new run with the host's record. Never throws.
    void dllmain(const state::Tdll_para* para);
    void dllbringtofront();
    // Writes the contract of that number, as the preview shows it with the print options at
    // their start values, to a PDF file. Needs a run on screen; false with the reason in
    // lastError() otherwise.
    bool printPdf(const QString& orderno, const QString& path);
    // The same for a host that shows nothing: a run of its own with the host's record that
    // opens only what the report reads (no splash, no window, no pickers) and ends with the
    // file. A run on screen prints as printPdf does. Builds no Module.
    static bool printPdfAlone(const state::Tdll_para* para, const QString& orderno,
                              const QString& path);
    // The same for the contract beside its last archived version.
    bool printChangesPdf(const QString& orderno, const QString& path);

    // The connection and library steps, also run by a restart. Throws db::DbError.
    void prBtStartDll();
    // Options dialog and history switch: close the library and start it again without a
    // new record. A failure is reported and leaves the window open with the library closed.
    bool restart();

    DataModule* fmdata() const { return fmdata_; }
    TfmMain* fmMain() const { return fmMain_; }
    TfmSearch* fmSearch() const { return fmSearch_; }
    TfmSign* fmSign() const { return fmSign_; }
    TfmPrintOP* fmPrintOP() const { return fmPrintOP_; }
    TfmApply* fmApply() const { return fmApply_; }
    TfmSetOption* fmSetOption() const { return fmSetOption_; }
    approval::ApprovalCommands* approvalCommands() const { return approvalCommands_; }
    TfmPrint* fmPrint() const { return fmPrint_.get(); }

    void FormShow();
    void FormClose();

    // Toolbar commands that restart the library: the history switch and the options
    // dialog. Both refuse while the contract header is being edited.
    void btViewHistoryClick();
    void ToolbarButton973Click();

  protected:
    // Notes the main window's focus control when the user leaves the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Moves to the contract and has write print it; the reason of a refusal in lastError().
    bool printToPdf(const QString& orderno, const std::function<bool(const QString&)>& write,
                    const QString& path);
    Module();
    ~Module() override;
    void failStart(const QString& message);
    void releasePendingNumber();
    void disconnectAll();
    // Enables the restart commands of the main window's toolbar and hooks them up.
    void wireLibraryCommands();
    // The history switch's hint names the view it leads to.
    void showHistoryHint();

    DataModule* fmdata_ = nullptr;
    TfmMain* fmMain_ = nullptr;
    TfmSearch* fmSearch_ = nullptr;
    TfmSign* fmSign_ = nullptr;
    TfmPrintOP* fmPrintOP_ = nullptr;
    TfmApply* fmApply_ = nullptr;
    TfmSetOption* fmSetOption_ = nullptr;
    approval::ApprovalCommands* approvalCommands_ = nullptr;  // a child of the module
    print::PrintCommands* printCommands_ = nullptr;           // a child of the module
    std::unique_ptr<TfmPrint> fmPrint_;
    std::unique_ptr<Frmsplish> splash_;
    // The control that had the focus when the main window was last left: dllbringtofront
    // gives it back.
    QPointer<QWidget> focusOnLeave_;
};

}  // namespace corvane::host
