#pragma once
#include <QDialog>
#include <memory>

#include "data/datamodule.h"

namespace Ui {
class TfmPrintOP;
}

// Print options before the preview. Created once: the settings stay as the user left them.
class TfmPrintOP : public QDialog {
    Q_OBJECT
  public:
    explicit TfmPrintOP(corvane::DataModule* dm, QWidget* parent = nullptr);
    ~TfmPrintOP() override;

  private:
    std::unique_ptr<Ui::TfmPrintOP> ui;
    corvane::DataModule* dm;
};
