#pragma once
#include <QDialog>
#include <memory>

#include "data/datamodule.h"

namespace Ui {
class TfmSign;
}

// Asks the signer for the signature password. Created once and reused: the password box
// keeps its text between showings unless the signing empties it.
class TfmSign : public QDialog {
    Q_OBJECT
  public:
    explicit TfmSign(corvane::DataModule* dm, QWidget* parent = nullptr);
    ~TfmSign() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TfmSign> ui;
    corvane::DataModule* dm;
};
