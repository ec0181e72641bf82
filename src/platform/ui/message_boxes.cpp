/*
 * Answers the prompt::Dialogs interface with QMessageBox dialogs, parented to the active window
 * and titled with the application's display name. installMessageBoxes registers one static
 * instance as prompt's default.
 */
#include "platform/ui/message_boxes.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/prompt/dialogs.h"

namespace corvane::ui {

namespace {

// Message boxes take the module's active window as parent so they stay above it.
QWidget* messageParent() {
    return QApplication::activeWindow();
}

QString messageTitle() {
    return QApplication::applicationDisplayName();
}

class MessageBoxDialogs final : public prompt::Dialogs {
  public:
    void info(const QString& text) override {
        QMessageBox::information(messageParent(), messageTitle(), text, QMessageBox::Ok);
    }

    bool confirm(const QString& question) override {
        QMessageBox box(QMessageBox::Question, messageTitle(), question,
                        QMessageBox::Ok | QMessageBox::Cancel, messageParent());
        box.setDefaultButton(QMessageBox::Ok);
        return box.exec() == QMessageBox::Ok;
    }

    // Three buttons carry the accept, destructive and reject roles. Save is the default and the
    // reject button is the escape button.
    SaveChoice askSave(const QString& question) override {
        QMessageBox box(QMessageBox::Question, messageTitle(), question, QMessageBox::NoButton,
                        messageParent());
        QPushButton* save = box.addButton(QStringLiteral("存盘"), QMessageBox::AcceptRole);
        QPushButton* discard =
            box.addButton(QStringLiteral("不存盘"), QMessageBox::DestructiveRole);
        QPushButton* stay = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        box.setEscapeButton(stay);
        box.exec();
        if (box.clickedButton() == save) return SaveChoice::Save;
        if (box.clickedButton() == discard) return SaveChoice::Discard;
        // Any outcome other than the first two buttons, including Escape, means stay.
        return SaveChoice::Stay;
    }

    void plain(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, messageTitle(), text, QMessageBox::Ok,
                        messageParent());
        box.exec();
    }

    void errorReport(const QString& message) override {
        QMessageBox::critical(messageParent(), messageTitle(), message, QMessageBox::Ok);
    }

    int execModal(QObject* dialog) override {
        // An object that is not a QDialog is not shown and answers Rejected.
        auto* d = qobject_cast<QDialog*>(dialog);
        return d ? d->exec() : QDialog::Rejected;
    }
};

}  // namespace

void installMessageBoxes() {
    // The static instance lives until exit, so the pointer handed to prompt stays valid. Calling
    // this again installs the same instance.
    static MessageBoxDialogs instance;
    prompt::setDefaultDialogs(&instance);
}

}  // namespace corvane::ui
