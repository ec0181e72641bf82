#include "print/fmprintop.h"

#include <QAbstractButton>
#include <QPushButton>

#include "platform/prompt/dialogs.h"
#include "platform/report/output.h"
#include "platform/ui/commands.h"
#include "print/printerchoice.h"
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
    const int percent = ui->comp_percent->text().trimmed().toInt(&ok);
    if (!ok || percent < 0 || percent > 90) return std::nullopt;
    return corvane::print::PrintOptions{ui->cbPrintSign->isChecked(), percent,
                                        ui->prChinese->isChecked()};
}

void TfmPrintOP::BitBtn1Click() {
    const auto chosen = options();
    if (!chosen) {
        corvane::prompt::dialogs().info(QString::fromUtf8(corvane::print::kCompressionRefused));
        ui->comp_percent->setFocus();
        ui->comp_percent->selectAll();
        return;
    }
    prPrint_page(*chosen);
    accept();
}

void TfmPrintOP::prPrint_page(const corvane::print::PrintOptions& options) {
    TfmPrint* form = reportForm_ ? reportForm_() : nullptr;
    if (!form) return;
    form->prepare(options);
    corvane::report::ReportPreview preview(&corvane::print::chosenPrinter(),
                                           form->QuickRep2().report().pageSize, form->producer(),
                                           previewParent_);
    preview.setWindowModality(Qt::ApplicationModal);
    corvane::prompt::dialogs().execModal(&preview);
}

namespace corvane::print {

PrintCommands::PrintCommands(DataModule* dm, QWidget* fmMain, TfmPrintOP* fmPrintOP,
                             std::function<TfmPrint*()> reportForm, QObject* parent)
    : QObject(parent), dm_(dm), fmPrintOP_(fmPrintOP) {
    fmPrintOP_->setReportForm(std::move(reportForm));
    fmPrintOP_->setPreviewParent(fmMain);
    ui::connectCommand(fmMain, QLatin1String("btpreview"), this, &PrintCommands::btpreviewClick);
}

void PrintCommands::btpreviewClick() {
    // What is printed is what is stored: nothing typed and not saved, header or lines.
    if (!dm_->prcheckTableState()) return;
    fmPrintOP_->setWindowTitle(QStringLiteral("合同打印"));
    prompt::dialogs().execModal(fmPrintOP_);
}

}  // namespace corvane::print
