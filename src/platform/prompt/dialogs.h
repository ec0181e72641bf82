#pragma once
#include <QString>

class QObject;

namespace corvane::prompt {

// Every message box and modal dialog of the module goes through this, so that rules stay
// free of widgets and tests can answer them from a script.
class Dialogs {
  public:
    // The answers to "save the changes?" when leaving: save and go, discard and go, stay.
    enum class SaveChoice { Save, Discard, Stay };

    virtual ~Dialogs() = default;
    // Information box, information icon, one OK button.
    virtual void info(const QString& text) = 0;
    // Confirmation with OK and Cancel; true on OK.
    virtual bool confirm(const QString& question) = 0;
    // Plain message box without icon.
    virtual void plain(const QString& text) = 0;
    // The general error report: a statement the server refused, a failed start.
    virtual void errorReport(const QString& message) = 0;
    // Asks whether unsaved changes are to be saved before leaving, with three buttons.
    virtual SaveChoice askSave(const QString& question) = 0;
    // Shows a dialog (a QDialog) modally; answers QDialog::Accepted (1) or Rejected (0).
    virtual int execModal(QObject* dialog) = 0;
};

// The module-wide implementation: whatever the desktop or a test installed. Before anything
// is installed, messages go to the log and every question is answered no.
Dialogs& dialogs();
// Installs d (not owned); nullptr goes back to the default.
void setDialogs(Dialogs* d);
// The one that dialogs() falls back to when nothing else is installed (the desktop sets its
// message boxes here).
void setDefaultDialogs(Dialogs* d);

}  // namespace corvane::prompt
