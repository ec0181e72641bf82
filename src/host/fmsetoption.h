#pragma once
#include <QDialog>

namespace corvane {
class DataModule;
}

namespace corvane::host {

// The options dialog: the user picks another access scope within the rights.
class TfmSetOption : public QDialog {
    Q_OBJECT
  public:
    explicit TfmSetOption(DataModule* dm, QWidget* parent = nullptr);

  private:
    DataModule* dm_;
};

}  // namespace corvane::host
