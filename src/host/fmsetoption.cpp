/*
 * Runs the options dialog in which the user picks the access scope of the shared host record, by
 * scope letter C, D or S, where D and S also take a department or salesman picker. Each show
 * started by the program calls FormShow: it snapshots the host record, opens the two picker
 * queries and sets the scope list and pickers from the record. cmDatasetChange then enables the
 * picker that goes with the chosen scope. OK writes the scope and its code into the host record
 * and accepts only when fcAccessRight passes for W or R. done puts the snapshot back on any other
 * ending.
 */
#include "host/fmsetoption.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "data/data_module.h"
#include "platform/db/errors.h"
#include "platform/db/statements.h"
#include "platform/prompt/dialogs.h"
#include "state/rights.h"
#include "ui_fmsetoption.h"

namespace corvane::host {

namespace {

const QString kInitialScopeText = QStringLiteral("1 全公司");

QChar firstChar(const QString& s) {
    // Empty text gives a null QChar, which matches none of the scope letters.
    return s.isEmpty() ? QChar() : s.at(0);
}

// Steps the picker's query from its first row until the picker shows an entry that starts
// like the scope code; without a match the last row stays.
void locate(QueryPicker* picker, int width) {
    db::Dataset* ds = picker->dataset();
    if (!ds || !ds->active() || ds->isEmpty()) return;
    // Width is 2 for departments and 4 for salesmen, as passed by prLocateDept and prLocateSaler;
    // a code "0312" with width 2 stops at the first entry beginning "03".
    const QString wanted = state::hostRecord().scope_code().left(width);
    picker->hide();
    for (int row = 0; row < ds->recordCount(); ++row) {
        ds->moveTo(row);
        if (picker->currentText().left(width) == wanted) break;
    }
    picker->show();
}

}  // namespace

TfmSetOption::TfmSetOption(DataModule* dm, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfmSetOption>()), dm_(dm) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(539, 319);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Index -1 with an edit text shows that text although no item is selected, until FormShow sets
    // the scope.
    ui->cmDataset->setCurrentIndex(-1);
    ui->cmDataset->setEditText(kInitialScopeText);
    ui->dbvwOffice->setDataset(&dm_->qrDepts, QStringLiteral("list"));
    ui->dbvwSalers->setDataset(&dm_->qrSalers, QStringLiteral("list"));

    connect(ui->cmDataset, &QComboBox::editTextChanged, this, &TfmSetOption::cmDatasetChange);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, &TfmSetOption::SpeedButton1Click);
    connect(ui->SpeedButton2, &QPushButton::clicked, this, &TfmSetOption::SpeedButton2Click);
}

TfmSetOption::~TfmSetOption() = default;

void TfmSetOption::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only shows started by the program reload the dialog; a spontaneous show from the window
    // system keeps the user's current picks.
    if (event->spontaneous()) return;
    try {
        FormShow();
    } catch (const db::DbError& e) {
        prompt::dialogs().errorReport(e.message());
    }
}

void TfmSetOption::FormShow() {
    // The snapshot is taken before any edit; done restores it unless the dialog was accepted.
    saved_ = state::hostRecord();
    hasSaved_ = true;
    for (db::Query* q : {&dm_->qrSalers, &dm_->qrDepts})
        if (!q->active()) q->open();

    const state::HostRecord& r = state::hostRecord();
    // Any op_type other than W selects the second type.
    ui->cbType->setCurrentIndex(r.op_type() == QLatin1String("W") ? 0 : 1);
    const QString scope = r.scope();
    if (scope == QLatin1String("C")) {
        ui->cmDataset->setCurrentIndex(0);
    } else if (scope == QLatin1String("D")) {
        ui->cmDataset->setCurrentIndex(1);
        prLocateDept();
    } else if (scope == QLatin1String("S")) {
        ui->cmDataset->setCurrentIndex(2);
        prLocateSaler();
    } else {
        ui->cmDataset->setCurrentIndex(-1);
        ui->cmDataset->setEditText(kInitialScopeText);
    }
    // Called directly so the pickers' enabled state follows the scope just set even when the edit
    // text did not change and no signal fired.
    cmDatasetChange();
}

void TfmSetOption::prLocateDept() {
    locate(ui->dbvwOffice, 2);
}

void TfmSetOption::prLocateSaler() {
    locate(ui->dbvwSalers, 4);
}

void TfmSetOption::cmDatasetChange() {
    // Any other first character leaves both pickers enabled or disabled as they were.
    const QChar c = firstChar(ui->cmDataset->currentText());
    if (c == QLatin1Char('C')) {
        ui->dbvwOffice->setEnabled(false);
        ui->dbvwSalers->setEnabled(false);
    } else if (c == QLatin1Char('D')) {
        ui->dbvwOffice->setEnabled(true);
        ui->dbvwSalers->setEnabled(false);
    } else if (c == QLatin1Char('S')) {
        ui->dbvwSalers->setEnabled(true);
        ui->dbvwOffice->setEnabled(false);
    }
}

void TfmSetOption::SpeedButton1Click() {
    state::HostRecord& r = state::hostRecord();
    try {
        const QString scope = ui->cmDataset->currentText().left(1);
        r.setText(state::Slot::scope, scope);
        if (scope == QLatin1String("D")) {
            r.setText(state::Slot::scope_code, ui->dbvwOffice->currentText().left(2));
        } else if (scope == QLatin1String("S")) {
            const QString saler4 = ui->dbvwSalers->currentText().left(4);
            r.setText(state::Slot::scope_code, saler4);
            // The salesman's department comes from the salerDept statement keyed by his
            // 4-character code; when no value comes back, an empty text is stored.
            const QVariant dept =
                dm_->OrdMISKer.selectValue(dm_->OrdMISKer.statement(db::stmt::salerDept),
                                           {{QStringLiteral("saler4"), saler4}});
            r.setText(state::Slot::saler_depart, dept.isValid() ? dept.toString() : QString());
        }
    } catch (const db::DbError& e) {
        prompt::dialogs().errorReport(e.message());
        return;
    }
    // The type list only shows: the widest type the rights allow for the scope is taken.
    for (const char* type : {"W", "R"}) {
        r.setText(state::Slot::op_type, QLatin1String(type));
        if (state::fcAccessRight(r)) {
            accept();
            return;
        }
    }
    // When neither type passes, op_type stays R and the dialog stays open.
    prompt::dialogs().plain(QStringLiteral("用户无足够权限!"));
}

void TfmSetOption::SpeedButton2Click() {
    reject();
}

void TfmSetOption::done(int result) {
    if (result != QDialog::Accepted && hasSaved_) state::hostRecord() = saved_;
    // Cleared so that a second done, or one before any show, restores nothing.
    hasSaved_ = false;
    QDialog::done(result);
}

}  // namespace corvane::host
