// The test hosts' scripted answers, compiled only into a library configured for tests
// (CORVANE_TEST_HOOKS). The shipped library has neither this export nor the script reader
// it pulls in, so no program in the MIS's process can answer the module's questions for the
// user.
#include <QString>

#include "host/exports.h"
#include "platform/prompt/scripted_dialogs.h"

// Answers the module's questions from the script file and logs every message (UTF-8 paths;
// see installScriptedDialogs). A null script path puts the message boxes back. Nothing else
// installs scripted answers: no setting a user could make answers a confirmation for them.
CORVANE_EXPORT void dllscriptprompts(const char* scriptPath, const char* logPath) noexcept {
    try {
        if (!scriptPath) {
            corvane::prompt::removeScriptedDialogs();
            return;
        }
        corvane::prompt::installScriptedDialogs(QString::fromUtf8(scriptPath),
                                                QString::fromUtf8(logPath ? logPath : ""));
    } catch (...) {
    }
}
