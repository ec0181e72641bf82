/*
 * The application dialog: BitBtn1 accepts it and BitBtn3 rejects it. Before each showing the
 * caller sets the captions and the summary, and after an accepted close it reads choice().
 */
#include "approval/fmapply.h"

#include <QPushButton>

#include "approval/summary_box.h"
#include "ui_fmapply.h"

TfmApply::TfmApply(corvane::DataModule* dm, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfmApply>()), dm(dm) {
    ui->setupUi(this);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

TfmApply::~TfmApply() = default;

void TfmApply::setCaptions(const corvane::approval::ApplyCaptions& captions) {
    setWindowTitle(QStringLiteral("合同确认/申请签字"));
    ui->cb_to_general->setText(captions.general);
    ui->cb_to_on_duty->setText(captions.onDuty);
}

void TfmApply::setSummary(const QStringList& lines) {
    corvane::approval::showSummary(ui->mmChanges, lines);
}

// The order matches ApplyChoice's fields: depart, general, onDuty.
corvane::approval::ApplyChoice TfmApply::choice() const {
    return {ui->cb_to_depart->isChecked(), ui->cb_to_general->isChecked(),
            ui->cb_to_on_duty->isChecked()};
}

// The base showEvent runs first, then the dialog is kept on screen and focus is put on the OK
// button.
void TfmApply::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    corvane::approval::keepWithinScreen(this);
    ui->BitBtn1->setFocus();
}
