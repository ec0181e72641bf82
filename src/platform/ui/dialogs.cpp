/*
 * Supplies the module's prompts with real QMessageBox dialogs. A test can install another Dialogs
 * through setDialogs, and dialogs() answers that one while it is set. The message boxes are a
 * function-static instance, created on first use.
 */
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace corvane::ui {

namespace {

// Message boxes take the module's active window as parent so they stay above it.
QWidget* messageParent() {
    return QApplication::activeWindow();
}

QString messageTitle() {
    return QApplication::applicationDisplayName();
}

class MessageBoxDialogs final : public Dialogs {
  public:
    void info(const QString& text) override {
        QMessageBox::information(messageParent(), messageTitle(), text, QMessageBox::Ok);
    }

    bool confirm(const QString& question) override {
        QMessageBox box(QMessageBox::Question, messageTitle(), question,
                        QMessageBox::Ok | QMessageBox::Cancel, messageParent());
        box.setDefaultButton(QMessageBox::Ok);
        // Escape or closing the box gives Cancel, so only OK answers true.
        return box.exec() == QMessageBox::Ok;
    }

    void plain(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, messageTitle(), text, QMessageBox::Ok,
                        messageParent());
        box.exec();
    }

    void errorReport(const QString& message) override {
        QMessageBox::critical(messageParent(), messageTitle(), message, QMessageBox::Ok);
    }

    int execModal(QDialog* dialog) override { return dialog->exec(); }
};

MessageBoxDialogs& messageBoxes() {
    static MessageBoxDialogs instance;
    return instance;
}

// Not owned. A null pointer falls back to the message boxes.
Dialogs* current = nullptr;

}  // namespace

Dialogs& dialogs() {
    return current ? *current : messageBoxes();
}

void setDialogs(Dialogs* d) {
    current = d;
}

}  // namespace corvane::ui
