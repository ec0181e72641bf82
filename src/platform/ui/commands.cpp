/*
 * Finds a named button in a window; a null window or no such button throws MissingControl.
 */
#include "platform/ui/commands.h"

namespace corvane::ui {

QAbstractButton* commandButton(QWidget* window, QLatin1String name) {
    if (auto* button = window ? window->findChild<QAbstractButton*>(name) : nullptr) return button;
    throw MissingControl(window ? window->objectName() : QStringLiteral("(no window)"), name);
}

}  // namespace corvane::ui
