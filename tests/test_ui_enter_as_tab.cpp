/*
 * Checks that a window given installEnterAsTab turns Return and Enter into a move along the tab
 * order, skipping disabled controls, and that the key never reaches the control it was typed in.
 * Checks too that the move can be suspended per window, so a memo takes the key again, and that
 * windows without the filter keep their own Enter.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/ui/enter_as_tab.h"

using corvane::ui::installEnterAsTab;
using corvane::ui::setEnterAsTabSuspended;

namespace {

void typeKey(QWidget* target, int key) {
    // Only Return carries "\r" as its text; Enter is sent with empty text, so focus moving for
    // both cannot depend on the text. The release follows the press, as a real keystroke would.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Return ? "\r" : "");
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// A window with two edits, a disabled edit, a memo and a last edit, in that tab order.
struct Form {
    QWidget window;
    // Made without a parent; adding them to the window's layout in the constructor reparents them,
    // so the window owns and deletes them.
    QLineEdit* first = new QLineEdit;
    QLineEdit* second = new QLineEdit;
    QLineEdit* disabled = new QLineEdit;
    QPlainTextEdit* memo = new QPlainTextEdit;
    QLineEdit* last = new QLineEdit;
    // Counts returnPressed from the three enabled line edits only, so a value above zero means
    // Enter reached one of them.
    int returns = 0;

    Form() {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(second),
                           static_cast<QWidget*>(disabled), static_cast<QWidget*>(memo),
                           static_cast<QWidget*>(last)})
            layout->addWidget(w);
        disabled->setEnabled(false);
        for (QLineEdit* e : {first, second, last})
            QObject::connect(e, &QLineEdit::returnPressed, [this] { ++returns; });
        // Installed after all five controls are in place and before the window is shown.
        installEnterAsTab(&window);
        window.show();
    }
};

}  // namespace

TEST(UiEnterAsTab, EnterMovesFocusAlongTabOrderAndNeverReachesTheControl) {
    Form f;
    f.first->setFocus();
    typeKey(f.first, Qt::Key_Return);
    EXPECT_EQ(f.window.focusWidget(), f.second);
    // The disabled edit is skipped, as Tab would skip it.
    typeKey(f.second, Qt::Key_Enter);
    EXPECT_EQ(f.window.focusWidget(), f.memo);
    typeKey(f.memo, Qt::Key_Return);
    EXPECT_EQ(f.window.focusWidget(), f.last);
    // An empty memo and no returnPressed show the key was taken before either control saw it.
    EXPECT_TRUE(f.memo->toPlainText().isEmpty());
    EXPECT_EQ(f.returns, 0);
}

TEST(UiEnterAsTab, SuspendedLetsTheMemoTakeEnter) {
    Form f;
    f.memo->setFocus();
    setEnterAsTabSuspended(&f.window, true);
    EXPECT_TRUE(corvane::ui::isEnterAsTabSuspended(&f.window));
    typeKey(f.memo, Qt::Key_Return);
    EXPECT_EQ(f.window.focusWidget(), f.memo);
    // While suspended, the memo inserts one newline and focus stays put.
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("\n"));

    setEnterAsTabSuspended(&f.window, false);
    typeKey(f.memo, Qt::Key_Return);
    EXPECT_EQ(f.window.focusWidget(), f.last);
    // Once resumed, Enter moves on again and the memo still holds that single newline.
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("\n"));
}

TEST(UiEnterAsTab, OtherWindowsKeepTheirEnter) {
    Form f;
    QWidget other;
    auto* layout = new QVBoxLayout(&other);
    auto* a = new QLineEdit;
    auto* b = new QLineEdit;
    layout->addWidget(a);
    layout->addWidget(b);
    // Only f.window has the filter, so Return here fires returnPressed once and focus stays on a.
    int returns = 0;
    QObject::connect(a, &QLineEdit::returnPressed, [&] { ++returns; });
    other.show();
    a->setFocus();
    typeKey(a, Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(other.focusWidget(), a);
}
