#pragma once
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "data/data_module.h"

namespace Ui {
class TfmSign;
}

// Asks the signer for the signature password. Created once and reused: the password box
// keeps its text between showings unless the signing empties it.
class TfmSign : public QDialog {
    Q_OBJECT
  public:
    // What the decision is about, shown above the controls: what changed since the version
    // signed last, or what is signed for the first time. A long one scrolls.
    void setSummary(const QStringList& lines);
    explicit TfmSign(corvane::DataModule* dm, QWidget* parent = nullptr);
    ~TfmSign() override;

    // What OK checks before it closes the dialog: true accepts the typed password.
    void setPasswordCheck(std::function<bool(const QString&)> check) {
        passwordCheck = std::move(check);
    }
    // Empties the password box.
    void clearPassword();
    // The text the box held when the dialog last closed, whatever closed it (OK leaves one
    // blank in the box only afterwards).
    QString password() const { return closedWith; }

  public slots:
    // OK: the password check; on acceptance the dialog closes with OK and the box is left
    // with one blank, otherwise it stays open with the typed text.
    void Button1Click();
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TfmSign> ui;
    corvane::DataModule* dm;
    std::function<bool(const QString&)> passwordCheck;
    QString closedWith;
};
