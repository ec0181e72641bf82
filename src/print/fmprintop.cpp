/*
 * Implements the print options dialog and the main window's preview, comparison and history
 * commands. PrintCommands wires the buttons, gives the options dialog its report-form factory and
 * preview parent, and follows tbA's current changes to keep the comparison button enabled only for
 * an archived contract. Previewing goes from btpreviewClick through the dialog's OK, which checks
 * the compression, prepares the report form and shows a modal preview on the shared printer
 * choice. Each command first refuses when the data module's table-state check fails.
 */
#include "print/fmprintop.h"

#include <QAbstractButton>
#include <QPushButton>

#include "data/contract_history.h"
#include "platform/db/gbk.h"
#include "platform/prompt/dialogs.h"
#include "platform/report_preview/preview.h"
#include "platform/ui/commands.h"
#include "print/changes_report.h"
#include "print/fmhistory.h"
#include "print/printer_choice.h"
#include "ui_fmprintop.h"

namespace corvane::print {
const char* const kCompressionRefused = "打印空间压缩请输入0到90之间的整数!";
}

TfmPrintOP::TfmPrintOP(corvane::DataModule* dm, QWidget* parent)
    // No buttons in the title bar: the dialog is left through its own buttons only.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TfmPrintOP>()),
      dm(dm) {
    ui->setupUi(this);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TfmPrintOP::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TfmPrintOP::BitBtn2Click);
}

TfmPrintOP::~TfmPrintOP() = default;

std::optional<corvane::print::PrintOptions> TfmPrintOP::options() const {
    bool ok = false;
    // The text must parse as a whole number after trimming: "90" passes, while "91", "5.5" and an
    // empty field are refused.
    const int percent = ui->comp_percent->text().trimmed().toInt(&ok);
    if (!ok || percent < 0 || percent > 90) return std::nullopt;
    // The fields follow PrintOptions' order: printSign, compressPercent, chinese.
    return corvane::print::PrintOptions{ui->cbPrintSign->isChecked(), percent,
                                        ui->prChinese->isChecked()};
}

void TfmPrintOP::BitBtn1Click() {
    const auto chosen = options();
    if (!chosen) {
        // The constant holds UTF-8 bytes, so it is decoded before being shown. The field is then
        // focused and selected so the user can type over it.
        corvane::prompt::dialogs().info(QString::fromUtf8(corvane::print::kCompressionRefused));
        ui->comp_percent->setFocus();
        ui->comp_percent->selectAll();
        return;
    }
    // accept comes after the preview, so the options dialog closes only once the preview is done.
    prPrint_page(*chosen);
    accept();
}

void TfmPrintOP::prPrint_page(const corvane::print::PrintOptions& options) {
    // With no factory set, or a factory that returns no form, OK closes the dialog without a
    // preview.
    TfmPrint* form = reportForm_ ? reportForm_() : nullptr;
    if (!form) return;
    form->prepare(options);
    // The preview is a local object, so the producer, which points into the form, is used only
    // while it exists.
    corvane::report::ReportPreview preview(&corvane::print::chosenPrinter(),
                                           form->QuickRep2().report().pageSize, form->producer(),
                                           previewParent_);
    preview.setWindowModality(Qt::ApplicationModal);
    corvane::prompt::dialogs().execModal(&preview);
}

namespace corvane::print {

PrintCommands::PrintCommands(DataModule* dm, QWidget* fmMain, TfmPrintOP* fmPrintOP,
                             std::function<TfmPrint*()> reportForm, QObject* parent)
    : QObject(parent), dm_(dm), fmMain_(fmMain), fmPrintOP_(fmPrintOP) {
    fmPrintOP_->setReportForm(std::move(reportForm));
    fmPrintOP_->setPreviewParent(fmMain);
    ui::connectCommand(fmMain, QLatin1String("btpreview"), this, &PrintCommands::btpreviewClick);
    ui::connectCommand(fmMain, QLatin1String("btChanges"), this, &PrintCommands::btChangesClick);
    // The button may be absent, in which case updateChangesCommand does nothing.
    btChanges_ = ui::commandButton(fmMain, QLatin1String("btChanges"));
    ui::connectCommand(fmMain, QLatin1String("btHistory"), this, &PrintCommands::btHistoryClick);
    // Every reading of the header ends in currentChanged too, after its dataReset.
    connect(&dm_->tbA, &db::Dataset::currentChanged, this, &PrintCommands::updateChangesCommand);
    // Called once here so the button matches the contract shown before any currentChanged arrives.
    updateChangesCommand();
}

// What is printed or compared is what is stored: nothing typed and not saved, header or
// lines; and there must be a contract.
bool PrintCommands::refusedWhileEditing() {
    // The table-state check reports success as true, so it is inverted to mean refused.
    return !dm_->prcheckTableState();
}

void PrintCommands::updateChangesCommand() {
    if (!btChanges_) return;
    bool archived = false;
    try {
        archived = dm_->shownContractArchived();
    } catch (...) {
        // The command waits for the next contract; the window reports a lost connection.
    }
    btChanges_->setEnabled(archived);
}

void PrintCommands::previewComparison(const contract_history::Comparison& comparison) {
    ChangesReport changes;
    changes.setComparison(comparison);
    // The lambda captures changes by reference, which holds because the preview is destroyed
    // first, at the end of this scope.
    report::ReportPreview preview(
        &chosenPrinter(), changes.report().pageSize,
        [&changes](QPaintDevice& device) { return changes.run(device); }, fmMain_);
    preview.setObjectName(QStringLiteral("ChangesPreview"));
    preview.setWindowTitle(QStringLiteral("更改对比"));
    preview.setWindowModality(Qt::ApplicationModal);
    prompt::dialogs().execModal(&preview);
}

void PrintCommands::btChangesClick() {
    if (refusedWhileEditing()) return;
    // The order number is right-trimmed before the lookup; an empty result means the contract has
    // no archived version.
    const auto comparison = contract_history::compareWithLatest(
        dm_->dbOrd, gbk::rtrim(dm_->tbA.value(QStringLiteral("orderno")).toString()));
    if (!comparison) {
        prompt::dialogs().info(QStringLiteral("该合同没有存档版本，无可对比。"));
        return;
    }
    previewComparison(*comparison);
}

void PrintCommands::btHistoryClick() {
    if (refusedWhileEditing()) return;
    TfmHistory dialog(fmMain_);
    // The rules are declared after the dialog, so they are destroyed first. Both are wired before
    // open so the first showHistory finds its rules set.
    contract_history::ContractHistory rules(dm_->dbOrd, dialog);
    dialog.setRules(&rules);
    dialog.setComparisonShower(
        [this](const contract_history::Comparison& c) { previewComparison(c); });
    rules.open(gbk::rtrim(dm_->tbA.value(QStringLiteral("orderno")).toString()));
    dialog.setWindowModality(Qt::ApplicationModal);
    prompt::dialogs().execModal(&dialog);
}

void PrintCommands::btpreviewClick() {
    if (refusedWhileEditing()) return;
    // The title is set on every use because the dialog is created once and shared.
    fmPrintOP_->setWindowTitle(QStringLiteral("合同打印"));
    prompt::dialogs().execModal(fmPrintOP_);
}

}  // namespace corvane::print
