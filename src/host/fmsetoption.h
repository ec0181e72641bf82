#pragma once
#include <QDialog>
#include <memory>

#include "state/host_record.h"

namespace Ui {
class TfmSetOption;
}

namespace corvane {
class DataModule;
}

namespace corvane::host {

// The options dialog: the user picks another access scope; OK takes it only when the rights
// cover it and then sets the widest operation type they allow. Leaving it any other way
// puts the host record back as it was when the dialog opened. Created once and reused.
class TfmSetOption : public QDialog {
    Q_OBJECT
  public:
    explicit TfmSetOption(DataModule* dm, QWidget* parent = nullptr);
    ~TfmSetOption() override;

  public slots:
    void FormShow();
    void cmDatasetChange();
    void prLocateDept();
    void prLocateSaler();
    void SpeedButton1Click();
    void SpeedButton2Click();

  public:
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TfmSetOption> ui;
    DataModule* dm_;
    state::HostRecord saved_;
    bool hasSaved_ = false;
};

}  // namespace corvane::host
