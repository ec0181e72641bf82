#include "platform/prompt/dialogs.h"

#include <QDebug>

namespace corvane::prompt {

namespace {

// Nobody to ask: a message is logged and a question is answered no, so nothing goes ahead
// that a user did not agree to.
class UnattendedDialogs final : public Dialogs {
  public:
    void info(const QString& text) override { qWarning().noquote() << "info:" << text; }
    bool confirm(const QString& question) override {
        qWarning().noquote() << "confirm (answered no):" << question;
        return false;
    }
    void plain(const QString& text) override { qWarning().noquote() << "plain:" << text; }
    void errorReport(const QString& message) override {
        qWarning().noquote() << "error:" << message;
    }
    SaveChoice askSave(const QString& question) override {
        qWarning().noquote() << "save? (answered stay):" << question;
        return SaveChoice::Stay;
    }
    int execModal(QObject*) override { return 0; }
};

UnattendedDialogs unattended;
Dialogs* fallback = nullptr;
Dialogs* current = nullptr;

}  // namespace

Dialogs& dialogs() {
    if (current) return *current;
    return fallback ? *fallback : unattended;
}

void setDialogs(Dialogs* d) {
    current = d;
}

void setDefaultDialogs(Dialogs* d) {
    fallback = d;
}

}  // namespace corvane::prompt
