#pragma once
#include <QString>

class QDialog;
class QWidget;

namespace corvane::ui {

// Every message box and modal dialog of the module goes through this, so that tests can
// answer them from a script.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Information box, information icon, one OK button.
    virtual void info(const QString& text) = 0;
    // Confirmation with OK and Cancel; true on OK.
    virtual bool confirm(const QString& question) = 0;
    // Plain message box without icon.
    virtual void plain(const QString& text) = 0;
    // The general error report: a statement the server refused, a failed start.
    virtual void errorReport(const QString& message) = 0;
    // Shows a dialog modally; answers QDialog::Accepted or Rejected.
    virtual int execModal(QDialog* dialog) = 0;
};

// The module-wide implementation: real message boxes unless a test or the host's script
// environment installed another.
Dialogs& dialogs();
// Installs d (not owned) or, with nullptr, the real message boxes again.
void setDialogs(Dialogs* d);

}  // namespace corvane::ui

namespace corvane::ui {

// When CORVANE_UI_SCRIPT names a file, installs scripted answers read from it (one a line:
// "ok" / "cancel" for confirmations, "accept" / "reject" for modal dialogs) and logs every
// message to the file named by CORVANE_UI_LOG as "kind<TAB>text". Does nothing otherwise.
void installDialogsFromEnvironment();

}  // namespace corvane::ui
