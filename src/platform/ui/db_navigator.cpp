/*
 * Gives a dataset a row of tool buttons: first, prior, next, last, insert, delete, edit, post and
 * cancel. The constructor creates all nine, hidden, in enum order. setButtons shows the chosen
 * ones with their hints. A click goes to press, which runs an action set with setAction if there
 * is one, or else the matching dataset operation. updateButtons recomputes which buttons are
 * enabled whenever the dataset moves or changes state.
 */
#include "platform/ui/db_navigator.h"

#include <QHBoxLayout>

#include "platform/ui/data_link.h"

namespace corvane::ui {

namespace {

struct ButtonLook {
    const char* name;
    const char* glyph;
};

// Indexed by the Button enum value, so these entries must stay in the enum's order.
const ButtonLook kLooks[] = {
    {"nbFirst", "|◀"}, {"nbPrior", "◀"}, {"nbNext", "▶"}, {"nbLast", "▶|"},  {"nbInsert", "+"},
    {"nbDelete", "−"}, {"nbEdit", "▲"},  {"nbPost", "✓"}, {"nbCancel", "✗"},
};

}  // namespace

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent) {
    // As wide as its shown buttons in a toolbar row, so hiding one closes the gap.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Relies on First to Cancel being consecutive enum values.
    for (int b = First; b <= Cancel; ++b) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(kLooks[b].name));
        button->setText(QString::fromUtf8(kLooks[b].glyph));
        button->setAutoRaise(true);
        // A click leaves the focus where it was, so the control being typed into still has it when
        // Post commits the focused editor.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumSize(24, 24);
        button->hide();
        layout->addWidget(button);
        buttons_.insert(b, button);
        connect(button, &QToolButton::clicked, this, [this, b] { press(Button(b)); });
    }
    // The stretch after the buttons keeps them packed to the left.
    layout->addStretch();
}

void DbNavigator::setDataset(db::Dataset* dataset) {
    if (dataset_) disconnect(dataset_, nullptr, this, nullptr);
    dataset_ = dataset;
    if (dataset_) {
        // A reset ends in currentChanged as well.
        connect(dataset_, &db::Dataset::currentChanged, this, &DbNavigator::updateButtons);
        connect(dataset_, &db::Dataset::stateChanged, this, &DbNavigator::updateButtons);
    }
    updateButtons();
}

void DbNavigator::setButtons(const QList<QPair<Button, QString>>& buttonsAndHints) {
    // The buttons sit in the layout in enum order, so the list's order only decides which are
    // shown, not where.
    for (QToolButton* b : buttons_) b->hide();
    for (const auto& [b, hint] : buttonsAndHints) {
        buttons_.value(b)->setToolTip(hint);
        buttons_.value(b)->show();
    }
    updateButtons();
}

void DbNavigator::press(Button b) {
    // A disabled button ignores a call to press as well as a click.
    if (!buttons_.value(b)->isEnabled()) return;
    // A custom action runs only when one was set and is not empty. The dataset is then left
    // untouched.
    if (const auto it = actions_.constFind(b); it != actions_.constEnd() && *it) {
        (*it)();
        return;
    }
    db::Dataset* ds = dataset_;
    if (!ds) return;
    // What was typed into the focused control belongs to the record before it is posted.
    if (b == Post && !commitFocusedEditor(this)) return;
    runGuarded([&] {
        switch (b) {
            case First:
                ds->first();
                break;
            case Prior:
                ds->prior();
                break;
            case Next:
                ds->next();
                break;
            case Last:
                ds->last();
                break;
            case Insert:
                ds->insert();
                break;
            case Delete:
                ds->remove();
                break;
            case Edit:
                ds->edit();
                break;
            case Post:
                ds->post();
                break;
            case Cancel:
                ds->cancel();
                break;
        }
    });
}

void DbNavigator::updateButtons() {
    db::Dataset* ds = dataset_;
    const bool open = ds && ds->active();
    const bool editing = open && ds->editing();
    const bool writable = open && !ds->readOnly();
    const bool hasRows = open && !ds->isEmpty();
    const int row = open ? ds->recNo() : -1;
    // A list not counted yet has rows past those it knows.
    const bool after = hasRows && (!ds->recordCountKnown() || row < ds->knownRecordCount() - 1);
    // Every move asks again; a button already as it should be is left alone.
    auto enable = [this](Button b, bool on) {
        QToolButton* button = buttons_.value(b);
        // setEnabled is called only when the button's state differs from the wanted state.
        if (button->testAttribute(Qt::WA_ForceDisabled) == on) button->setEnabled(on);
    };
    enable(First, hasRows && row > 0);
    enable(Prior, hasRows && row > 0);
    enable(Next, after);
    enable(Last, after);
    enable(Insert, writable);
    enable(Delete, writable && hasRows);
    enable(Edit, writable && hasRows && !editing);
    enable(Post, editing);
    enable(Cancel, editing);
}

}  // namespace corvane::ui
