#include "print/fmprintop.h"

#include <QPushButton>

#include "ui_fmprintop.h"

TfmPrintOP::TfmPrintOP(corvane::DataModule* dm, QWidget* parent)
    // No buttons in the title bar: the dialog is left through its own buttons only.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TfmPrintOP>()),
      dm(dm) {
    ui->setupUi(this);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TfmPrintOP::~TfmPrintOP() = default;
