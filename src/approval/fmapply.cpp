#include "approval/fmapply.h"

#include <QPushButton>

#include "ui_fmapply.h"

TfmApply::TfmApply(corvane::DataModule* dm, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfmApply>()), dm(dm) {
    ui->setupUi(this);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

TfmApply::~TfmApply() = default;

void TfmApply::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ui->BitBtn1->setFocus();
}
