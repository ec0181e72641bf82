#pragma once
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/prompt/dialogs.h"

namespace corvane::prompt {

// Dialogs answered from queues instead of a user: records every message, answers
// confirmations and modal dialogs in the order they were queued, and notes any prompt
// that found no answer waiting (answering it Cancel / Rejected).
class ScriptedDialogs : public Dialogs {
  public:
    struct Message {
        QString kind;  // "info", "confirm", "save", "plain", "error", "modal"
        QString text;  // the message, or the caption of a modal dialog
    };
    // Gets the dialog (a QDialog) while it shows; returns its result, or kAsTheDialogSays
    // when it pressed a button and the dialog's own handling decides.
    using ModalAnswer = std::function<int(QObject*)>;
    static constexpr int kAsTheDialogSays = -1;

    QList<Message> messages;
    QStringList unexpected;

    void answerConfirm(bool ok) { confirmAnswers.enqueue(ok); }
    void answerSave(SaveChoice choice) { saveAnswers.enqueue(choice); }
    // The answer gets the dialog while it is showing and may fill or click its controls;
    // it returns the dialog's result. A button that closes the dialog ends it there.
    void answerModal(ModalAnswer answer) { modalAnswers.enqueue(std::move(answer)); }
    // Closes the dialog through its own accept() / reject(), as its OK or Cancel would; a
    // dialog whose accept() refuses to close ends rejected.
    static ModalAnswer accept();
    static ModalAnswer reject();

    // True when every queued answer has been used.
    bool allAnswered() const {
        return confirmAnswers.isEmpty() && saveAnswers.isEmpty() && modalAnswers.isEmpty();
    }
    // Queued answers nobody has used yet (the save questions count as confirmations).
    qsizetype unusedConfirmAnswers() const { return confirmAnswers.size() + saveAnswers.size(); }
    qsizetype unusedModalAnswers() const { return modalAnswers.size(); }
    // Texts of the recorded messages of one kind, in order.
    QStringList texts(const QString& kind) const;

    void info(const QString& text) override;
    bool confirm(const QString& question) override;
    // Recorded as "save"; with no answer queued it is flagged and answered Stay.
    SaveChoice askSave(const QString& question) override;
    void plain(const QString& text) override;
    void errorReport(const QString& message) override;
    int execModal(QObject* dialog) override;

  protected:
    // Called for every recorded message and every unexpected prompt.
    virtual void recorded(const Message& message) { Q_UNUSED(message); }

  private:
    void record(const QString& kind, const QString& text);
    void flagUnexpected(const QString& kind, const QString& text);

    QQueue<bool> confirmAnswers;
    QQueue<SaveChoice> saveAnswers;
    QQueue<ModalAnswer> modalAnswers;
};

// Installs ScriptedDialogs as the module's dialogs for the lifetime of a test.
class ScopedScriptedDialogs : public ScriptedDialogs {
  public:
    ScopedScriptedDialogs() { setDialogs(this); }
    ~ScopedScriptedDialogs() override { setDialogs(nullptr); }
    ScopedScriptedDialogs(const ScopedScriptedDialogs&) = delete;
    ScopedScriptedDialogs& operator=(const ScopedScriptedDialogs&) = delete;
};

}  // namespace corvane::prompt

namespace corvane::prompt {

// Answers from a script file for a test host that cannot reach the module's objects: one
// answer a line ("ok" / "cancel" for confirmations, "save" / "discard" / "stay" for the
// question on leaving with unsaved changes, "accept" / "reject" for modal dialogs;
// a missing file answers nothing), and every message appended at once to the log file as
// "kind<TAB>text". Replaces scripted answers installed before.
void installScriptedDialogs(const QString& scriptPath, const QString& logPath);
// Back to whatever answered before the script (the desktop's message boxes).
void removeScriptedDialogs();

}  // namespace corvane::prompt
