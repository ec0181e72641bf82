// The library's face to the MIS host: three exports with C linkage, plus dlllasterror for
// hosts that want to know why a start failed, dllprintpdf, dllprintpdfalone and
// dllprintchangespdf for printing without the window.
// A build for tests adds script_export.cpp. No exception may cross this boundary.
#include "host/exports.h"

#include <QString>

#include "host/module.h"
#include "state/tdll_para.h"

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

// The same without dllmain and without the window, for a host that only prints: starts a
// run of its own with the record, opens only what the report reads, writes the file and
// closes it again. With the module on screen it prints as dllprintpdf does.
CORVANE_EXPORT bool dllprintpdfalone(const Tdll_para* para, const char* orderno,
                                     const char* pdfPath) noexcept {
    try {
        if (!orderno || !pdfPath) return false;
        return Module::printPdfAlone(para, QString::fromUtf8(orderno), QString::fromUtf8(pdfPath));
    } catch (...) {
        return false;
    }
}

// The same for the comparison of the contract with its last archived version (what changed
// since it was last signed). False as well for a contract never amended.
CORVANE_EXPORT bool dllprintchangespdf(const char* orderno, const char* pdfPath) noexcept {
    try {
        if (!orderno || !pdfPath) return false;
        return Module::ensure().printChangesPdf(QString::fromUtf8(orderno),
                                                QString::fromUtf8(pdfPath));
    } catch (...) {
        return false;
    }
}
