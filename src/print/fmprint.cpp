#include "print/fmprint.h"

#include "print/printerchoice.h"

TfmPrint::TfmPrint(corvane::DataModule* dm, QObject* parent) : QObject(parent), dm(dm) {
    setObjectName(QStringLiteral("fmPrint"));
}

void TfmPrint::releasePrinterChoice() {
    corvane::print::releasePrinterChoice();
}
