/*
 * Fills the decision summary from the top and limits a dialog's size to the screen it opens on, or
 * to the primary screen when it has none.
 */
#include "approval/summary_box.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>

namespace corvane::approval {

void showSummary(QPlainTextEdit* box, const QStringList& lines) {
    box->setPlainText(lines.join(QLatin1Char('\n')));
    box->moveCursor(QTextCursor::Start);
    box->verticalScrollBar()->setValue(0);
}

void keepWithinScreen(QDialog* dialog) {
    const QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // Full available width, nine tenths of the height: 1040 available pixels give a maximum height
    // of 936.
    dialog->setMaximumSize(room.width(), room.height() * 9 / 10);
}

}  // namespace corvane::approval
