#pragma once
#include <QMainWindow>
#include <memory>

#include "data/datamodule.h"

namespace Ui {
class TfmMain;
}

// The module's main window: toolbar, key selector and the contract pages. Created once when
// the library loads and hidden, not destroyed, when the user closes it.
class TfmMain : public QMainWindow {
    Q_OBJECT
  public:
    explicit TfmMain(corvane::DataModule* dm, QWidget* parent = nullptr);
    ~TfmMain() override;

    corvane::DataModule* fmdata() const { return dm; }

  public slots:
    // Recomputes the command buttons and the input lock.
    void prSetControlState();
    void spExitClick();

  signals:
    void shown();
    void closed();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    std::unique_ptr<Ui::TfmMain> ui;
    corvane::DataModule* dm;
    bool centred = false;
};
