#pragma once
#include <QAbstractButton>
#include <QLatin1String>
#include <QWidget>
#include <stdexcept>

namespace corvane::ui {

// A window's control a command is wired to is missing (renamed in the form, say): the start
// fails with the name instead of leaving a button that does nothing.
class MissingControl : public std::logic_error {
  public:
    explicit MissingControl(const QString& window, QLatin1String name)
        : std::logic_error(
              QStringLiteral("%1 has no control %2").arg(window, QString(name)).toStdString()) {}
};

// The button of this name in the window; throws MissingControl when there is none.
QAbstractButton* commandButton(QWidget* window, QLatin1String name);

// Enables the named button and runs the receiver's command on a click.
template <class Receiver, class Command>
void connectCommand(QWidget* window, QLatin1String name, Receiver* receiver, Command command) {
    QAbstractButton* button = commandButton(window, name);
    button->setEnabled(true);
    QObject::connect(button, &QAbstractButton::clicked, receiver, command);
}

}  // namespace corvane::ui
