#pragma once
#include <QDialog>
#include <memory>

#include "data/datamodule.h"

namespace Ui {
class TfmSearch;
}

// Finds the number of the contract to show. Created once: conditions, texts and the last
// result list stay from one opening to the next.
class TfmSearch : public QDialog {
    Q_OBJECT
  public:
    explicit TfmSearch(corvane::DataModule* dm, QWidget* parent = nullptr);
    ~TfmSearch() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TfmSearch> ui;
    corvane::DataModule* dm;
};
