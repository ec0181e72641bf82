/*
 * Answers the module's prompts from queues that a test or a script file fills, recording each
 * message before any answer is taken. confirm, askSave and execModal each take the next answer of
 * their own kind; when that queue is empty the prompt is noted in unexpected and answered false,
 * Stay or 0. execModal shows the dialog without blocking, hands it to the queued answer, closes it
 * if it is still visible and reads the result from its finished signal. installScriptedDialogs
 * builds a logging variant from a script file and installs it; a file-level pointer owns it until
 * removeScriptedDialogs.
 */
#include "platform/prompt/scripted_dialogs.h"

#include <QFile>
#include <QMetaObject>
#include <QTextStream>
#include <QVariant>
#include <memory>

namespace corvane::prompt {

namespace {

// Catches the dialog's finished(int) through the meta-object system, so the double needs
// no widget header to learn how the dialog ended.
class FinishedWatch : public QObject {
    Q_OBJECT
  public:
    // Stays false when the dialog never emits finished(int); execModal then answers 0.
    bool finished = false;
    int result = 0;
  public slots:
    void onFinished(int r) {
        finished = true;
        result = r;
    }
};

}  // namespace

// The lambda answers kAsTheDialogSays, so the result comes from finished(int); a dialog whose
// accept() leaves it open is closed by execModal with done(0) and ends rejected.
ScriptedDialogs::ModalAnswer ScriptedDialogs::accept() {
    return [](QObject* d) {
        QMetaObject::invokeMethod(d, "accept");
        return kAsTheDialogSays;
    };
}

ScriptedDialogs::ModalAnswer ScriptedDialogs::reject() {
    return [](QObject* d) {
        QMetaObject::invokeMethod(d, "reject");
        return kAsTheDialogSays;
    };
}

QStringList ScriptedDialogs::texts(const QString& kind) const {
    QStringList out;
    for (const Message& m : messages)
        if (m.kind == kind) out << m.text;
    return out;
}

// The message is appended first, so recorded() sees it in the order messages keeps.
void ScriptedDialogs::record(const QString& kind, const QString& text) {
    messages.append({kind, text});
    recorded(messages.last());
}

// The prompt reaches recorded() as kind "unexpected" but is not added to messages, so texts()
// never lists it.
void ScriptedDialogs::flagUnexpected(const QString& kind, const QString& text) {
    unexpected << kind + QLatin1String(": ") + text;
    recorded({QStringLiteral("unexpected"), kind + QLatin1String(": ") + text});
}

void ScriptedDialogs::info(const QString& text) {
    record(QStringLiteral("info"), text);
}

void ScriptedDialogs::plain(const QString& text) {
    record(QStringLiteral("plain"), text);
}

void ScriptedDialogs::errorReport(const QString& message) {
    record(QStringLiteral("error"), message);
}

// The question is recorded before the queue is checked, so it is in messages even when no answer
// waits.
bool ScriptedDialogs::confirm(const QString& question) {
    record(QStringLiteral("confirm"), question);
    if (confirmAnswers.isEmpty()) {
        flagUnexpected(QStringLiteral("confirm"), question);
        return false;
    }
    return confirmAnswers.dequeue();
}

Dialogs::SaveChoice ScriptedDialogs::askSave(const QString& question) {
    record(QStringLiteral("save"), question);
    if (saveAnswers.isEmpty()) {
        flagUnexpected(QStringLiteral("save"), question);
        return SaveChoice::Stay;
    }
    return saveAnswers.dequeue();
}

int ScriptedDialogs::execModal(QObject* dialog) {
    const QString title = dialog->property("windowTitle").toString();
    // A dialog without a window title is named by its objectName.
    const QString caption = title.isEmpty() ? dialog->objectName() : title;
    record(QStringLiteral("modal"), caption);
    if (modalAnswers.isEmpty()) {
        flagUnexpected(QStringLiteral("modal"), caption);
        return 0;
    }
    ModalAnswer answer = modalAnswers.dequeue();
    // The watch lives on the stack; its connection ends with it when execModal returns.
    FinishedWatch watch;
    QObject::connect(dialog, SIGNAL(finished(int)), &watch, SLOT(onFinished(int)));
    // Shown (without blocking) so that the dialog's own show handling runs as under exec().
    QMetaObject::invokeMethod(dialog, "show");
    const int answered = answer(dialog);
    // An answer that gave a result without closing the dialog leaves it visible, and done() closes
    // it with that result, or with 0 for kAsTheDialogSays: an answer of 1 with the dialog still
    // showing calls done(1) and execModal answers 1.
    if (dialog->property("visible").toBool())
        QMetaObject::invokeMethod(dialog, "done",
                                  Q_ARG(int, answered == kAsTheDialogSays ? 0 : answered));
    // A result the answer gave wins over whatever finished(int) reported.
    if (answered != kAsTheDialogSays) return answered;
    return watch.finished ? watch.result : 0;
}

namespace {

// Script mode for a host that cannot reach the module's objects: each message goes to a
// log file at once, so the log is complete even if the process dies afterwards.
class LoggingScriptedDialogs final : public ScriptedDialogs {
  public:
    explicit LoggingScriptedDialogs(QString logPath) : logPath(std::move(logPath)) {}

  protected:
    // The file is opened, appended to and flushed for each message; with an empty path, or a file
    // that will not open, the message is not logged.
    void recorded(const Message& message) override {
        if (logPath.isEmpty()) return;
        QFile file(logPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        QString text = message.text;
        // The backslash is escaped first, so the backslashes added for CR, LF and tab are not
        // doubled and each message stays one line.
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('\r'), QLatin1String("\\r"))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"))
            .replace(QLatin1Char('\t'), QLatin1String("\\t"));
        file.write((message.kind + QLatin1Char('\t') + text + QLatin1Char('\n')).toUtf8());
        file.flush();
    }

  private:
    QString logPath;
};

}  // namespace

namespace {
// Owns the script-installed dialogs; the module's dialogs() holds only a raw pointer to them.
std::unique_ptr<LoggingScriptedDialogs> g_fileScripted;
}  // namespace

void installScriptedDialogs(const QString& scriptPath, const QString& logPath) {
    auto scripted = std::make_unique<LoggingScriptedDialogs>(logPath);
    QFile script(scriptPath);
    if (script.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&script);
        while (!in.atEnd()) {
            // Lines are trimmed and compared without regard to case; any other line, a blank one
            // included, is skipped.
            const QString line = in.readLine().trimmed().toLower();
            if (line == QLatin1String("ok"))
                scripted->answerConfirm(true);
            else if (line == QLatin1String("cancel"))
                scripted->answerConfirm(false);
            else if (line == QLatin1String("save"))
                scripted->answerSave(Dialogs::SaveChoice::Save);
            else if (line == QLatin1String("discard"))
                scripted->answerSave(Dialogs::SaveChoice::Discard);
            else if (line == QLatin1String("stay"))
                scripted->answerSave(Dialogs::SaveChoice::Stay);
            else if (line == QLatin1String("accept"))
                scripted->answerModal(ScriptedDialogs::accept());
            else if (line == QLatin1String("reject"))
                scripted->answerModal(ScriptedDialogs::reject());
        }
    }
    // The new dialogs are installed before the move replaces the old owner, so dialogs() never
    // points at deleted scripted dialogs.
    setDialogs(scripted.get());
    g_fileScripted = std::move(scripted);
}

void removeScriptedDialogs() {
    // Uninstalls only while the script's dialogs are the current ones, so dialogs installed since
    // then stay.
    if (g_fileScripted && &dialogs() == g_fileScripted.get()) setDialogs(nullptr);
    g_fileScripted.reset();
}

}  // namespace corvane::prompt

#include "scripted_dialogs.moc"
