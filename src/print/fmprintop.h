#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "data/contract_history.h"
#include "data/data_module.h"
#include "print/fmprint.h"

class QAbstractButton;

namespace Ui {
class TfmPrintOP;
}

// Print options before the preview. Created once: the settings stay as the user left them.
class TfmPrintOP : public QDialog {
    Q_OBJECT
  public:
    explicit TfmPrintOP(corvane::DataModule* dm, QWidget* parent = nullptr);
    ~TfmPrintOP() override;

    // The report form of the run and the window the preview shows over; set by the module.
    void setReportForm(std::function<TfmPrint*()> form) { reportForm_ = std::move(form); }
    void setPreviewParent(QWidget* w) { previewParent_ = w; }

    // The settings as they stand; none when the compression is not a whole number from 0
    // to 90.
    std::optional<corvane::print::PrintOptions> options() const;

    // OK: checks the settings, previews, closes. A compression the report cannot use is
    // refused with a message and the dialog stays open.
    void BitBtn1Click();
    void BitBtn2Click() { reject(); }
    // Prepares the report for the contract shown and shows it in the preview window until
    // the user closes it.
    void prPrint_page(const corvane::print::PrintOptions& options);

  private:
    std::unique_ptr<Ui::TfmPrintOP> ui;
    corvane::DataModule* dm;
    std::function<TfmPrint*()> reportForm_;
    QWidget* previewParent_ = nullptr;
};

namespace corvane::print {

extern const char* const kCompressionRefused;

// The main window's print preview button.
class PrintCommands : public QObject {
    Q_OBJECT
  public:
    PrintCommands(DataModule* dm, QWidget* fmMain, TfmPrintOP* fmPrintOP,
                  std::function<TfmPrint*()> reportForm, QObject* parent = nullptr);

  public slots:
    // Refuses while the header is being edited; otherwise shows the options dialog.
    void btpreviewClick();
    // The shown contract beside its latest archived version, in the preview window.
    void btChangesClick();
    // The shown contract's archived versions and change documents.
    void btHistoryClick();
    // The comparison command is there only for a contract that has an archived version.
    void updateChangesCommand();

  private:
    bool refusedWhileEditing();
    void previewComparison(const contract_history::Comparison& comparison);

    DataModule* dm_;
    QWidget* fmMain_;
    TfmPrintOP* fmPrintOP_;
    QAbstractButton* btChanges_ = nullptr;
};

}  // namespace corvane::print
