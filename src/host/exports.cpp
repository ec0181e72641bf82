// The library's face to the MIS host: three exports with C linkage, plus dlllasterror for
// hosts that want to know why a start failed, and dllscriptprompts for test hosts. No
// exception may cross this boundary.
#include <QString>

#include "host/module.h"
#include "platform/prompt/scripted_dialogs.h"
#include "state/tdll_para.h"

#define CORVANE_EXPORT extern "C" __attribute__((visibility("default")))

using corvane::host::Module;
using corvane::state::Tdll_para;

CORVANE_EXPORT void dllmain(const Tdll_para* para) noexcept {
    try {
        Module::ensure().dllmain(para);
    } catch (...) {
    }
}

CORVANE_EXPORT void dllbringtofront() noexcept {
    try {
        Module::ensure().dllbringtofront();
    } catch (...) {
    }
}

CORVANE_EXPORT bool dllonscreen() noexcept {
    return Module::onScreen();
}

// Why the last dllmain did not bring the window up: the text the user was shown, UTF-8, or
// an empty text after a good start. Valid until the next dllmain.
CORVANE_EXPORT const char* dlllasterror() noexcept {
    return Module::lastError();
}

// For test hosts only: answers the module's questions from the script file and logs every
// message (UTF-8 paths; see installScriptedDialogs). A null script path puts the message
// boxes back. Nothing else installs scripted answers: the MIS never calls this, and no
// setting a user could make answers a confirmation for them.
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

// For hosts that print without the window (batch work, scripts): after a good dllmain,
// writes the contract of that number to a PDF file as the preview shows it, with the print
// options at their start values. Answers true when the file was written; otherwise
// dlllasterror() says why. UTF-8 texts.
CORVANE_EXPORT bool dllprintpdf(const char* orderno, const char* pdfPath) noexcept {
    try {
        if (!orderno || !pdfPath) return false;
        return Module::ensure().printPdf(QString::fromUtf8(orderno), QString::fromUtf8(pdfPath));
    } catch (...) {
        return false;
    }
}
