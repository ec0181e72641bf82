/*
 * Runs the signing dialog: OK passes the typed text to the check set by setPasswordCheck and
 * closes only on acceptance, the other button rejects, and every close records the box's text for
 * password(). Each showing sets the title, caps the size to the screen and focuses the password
 * box.
 */
#include "approval/fmsign.h"

#include <QLineEdit>
#include <QPushButton>

#include "approval/summary_box.h"
#include "platform/ui/enter_as_tab.h"
#include "ui_fmsign.h"

TfmSign::TfmSign(corvane::DataModule* dm, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfmSign>()), dm(dm) {
    ui->setupUi(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TfmSign::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Enter anywhere in the dialog moves on to the next control.
    corvane::ui::installEnterAsTab(this);
}

TfmSign::~TfmSign() = default;

void TfmSign::Button1Click() {
    if (passwordCheck && !passwordCheck(ui->edPassword->text())) return;
    accept();
    // accept() has already gone through done(), so password() keeps the typed text; only the box
    // is left holding one blank.
    ui->edPassword->setText(QStringLiteral(" "));
}

void TfmSign::done(int result) {
    closedWith = ui->edPassword->text();
    QDialog::done(result);
}

void TfmSign::setSummary(const QStringList& lines) {
    corvane::approval::showSummary(ui->mmChanges, lines);
}

void TfmSign::clearPassword() {
    ui->edPassword->clear();
}

void TfmSign::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowTitle(QStringLiteral("经理签字/财务审核"));
    corvane::approval::keepWithinScreen(this);
    ui->edPassword->setFocus();
}
