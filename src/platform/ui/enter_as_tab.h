#pragma once

class QWidget;

namespace corvane::ui {

// Enter (Return or the keypad's Enter) typed anywhere inside window moves the focus to
// the next control in tab order, as Tab would, and never reaches the control itself.
void installEnterAsTab(QWidget* window);

// Lets Enter through to the controls of window while suspended, so a multi-line memo can
// take it for a new line while it has the focus.
void setEnterAsTabSuspended(QWidget* window, bool suspended);
bool isEnterAsTabSuspended(QWidget* window);

}  // namespace corvane::ui
