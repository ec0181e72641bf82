// The calendar panel that fills the date of signing, and the standard notes page.
#include <QCalendarWidget>

#include "data/calendar_dates.h"
#include "editor/fmmain.h"
#include "platform/ui/data_link.h"
#include "state/main_state.h"
#include "ui_fmmain.h"

using corvane::ui::runGuarded;

// Tints the calendar pale yellow and wires the date panel's buttons, the calendar and the two
// standard-note buttons to their handlers.
void TfmMain::connectCalendarAndNotes() {
    QPalette yellow = ui->Calendar1_Ord->palette();
    yellow.setColor(QPalette::Base, QColor(0xff, 0xff, 0xe1));
    yellow.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe1));
    ui->Calendar1_Ord->setPalette(yellow);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TfmMain::SpeedButton1Click);
    connect(ui->Calendar1_Ord, &QCalendarWidget::selectionChanged, this,
            &TfmMain::Calendar1_OrdChange);
    // A double-click (or Enter) on a day takes it over as "返回" does.
    connect(ui->Calendar1_Ord, &QCalendarWidget::activated, this, &TfmMain::btSetDateClick);
    connect(ui->SpeedButton4_Ord, &QToolButton::clicked, this, &TfmMain::SpeedButton4_OrdClick);
    connect(ui->SpeedButton5_Ord, &QToolButton::clicked, this, &TfmMain::SpeedButton5_OrdClick);
    connect(ui->btSetDate, &QPushButton::clicked, this, &TfmMain::btSetDateClick);
    connect(ui->BitBtn4_Ord, &QPushButton::clicked, this, &TfmMain::BitBtn4_OrdClick);
    connect(ui->btnote1, &QPushButton::clicked, this, &TfmMain::btnote1Click);
    connect(ui->btnote3, &QPushButton::clicked, this, &TfmMain::btnote3Click);
}

void TfmMain::SpeedButton1Click() {
    // Target 1 marks the signing date as what the calendar fills. btSetDateClick writes only for
    // that target.
    corvane::state::mainState().date_target = 1;
    ui->pl2_Ord->show();
    ui->pl2_Ord->raise();
    // Called directly so the caption shows the selected date as soon as the panel opens.
    Calendar1_OrdChange();
}

void TfmMain::Calendar1_OrdChange() {
    ui->lb17_Ord->setText(corvane::dateInWords(ui->Calendar1_Ord->selectedDate()));
}

void TfmMain::SpeedButton4_OrdClick() {
    // monthMoved steps the selection one month back (or forward in the next handler), and the
    // caption is refreshed right after.
    ui->Calendar1_Ord->setSelectedDate(corvane::monthMoved(ui->Calendar1_Ord->selectedDate(), -1));
    Calendar1_OrdChange();
}

void TfmMain::SpeedButton5_OrdClick() {
    ui->Calendar1_Ord->setSelectedDate(corvane::monthMoved(ui->Calendar1_Ord->selectedDate(), 1));
    Calendar1_OrdChange();
}

void TfmMain::btSetDateClick() {
    // The panel closes whatever follows. No date is written when there is no module, when the
    // input lock has disabled SpeedButton1, or when the target is not the signing date.
    ui->pl2_Ord->hide();
    ui->pl2_Ord->lower();
    if (!dm || !ui->SpeedButton1->isEnabled() || corvane::state::mainState().date_target != 1)
        return;
    const QString text = corvane::dateAsTyped(ui->Calendar1_Ord->selectedDate());
    corvane::ui::DataLink* link = ui->DBEdSignDate->link();
    // Taken over as if typed: read with the application's date format.
    runGuarded([&] {
        // A refused edit writes nothing. Otherwise the editor shows the text, and the value parsed
        // for the linked column is what gets stored.
        if (!link->startEdit()) return;
        ui->DBEdSignDate->setText(text);
        link->write(corvane::ui::parseInput(link->column(), text));
    });
}

// Closes the panel without taking the date over.
void TfmMain::BitBtn4_OrdClick() {
    ui->pl2_Ord->hide();
    ui->pl2_Ord->lower();
}

void TfmMain::btnote1Click() {
    // Forwarded only when a data module exists, inside runGuarded, so a failure from the data
    // module is caught there.
    if (dm) runGuarded([this] { dm->btnote1Click(); });
}

void TfmMain::btnote3Click() {
    if (dm) runGuarded([this] { dm->btnote3Click(); });
}
