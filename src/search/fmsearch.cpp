#include "search/fmsearch.h"

#include <QPushButton>

#include "ui_fmsearch.h"

TfmSearch::TfmSearch(corvane::DataModule* dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfmSearch>()),
      dm(dm) {
    ui->setupUi(this);
    setFixedSize(669, 389);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TfmSearch::~TfmSearch() = default;

void TfmSearch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ui->Edit1->setFocus();
}
