#pragma once
#include <QObject>

#include "data/datamodule.h"

// The report form: holds the contract report for one run. Created at each start and
// destroyed at each close.
class TfmPrint : public QObject {
    Q_OBJECT
  public:
    explicit TfmPrint(corvane::DataModule* dm, QObject* parent = nullptr);

    corvane::DataModule* fmdata() const { return dm; }

    // Discards the printer and device settings chosen during the run.
    static void releasePrinterChoice();

  private:
    corvane::DataModule* dm;
};
