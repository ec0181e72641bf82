#pragma once
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "data/data_module.h"
#include "platform/report/pdf.h"
#include "print/contract_report.h"

namespace corvane::print {

// What the print options dialog passes to a report run; the start values are the dialog's.
struct PrintOptions {
    bool printSign = true;
    int compressPercent = 5;
    bool chinese = true;
};

// The contract as the report reads it: the current header of tbA and its lines in TbB.
PrintContract readContract(DataModule& dm);

}  // namespace corvane::print

// The report form: holds the contract report for one run. Created at each start and
// destroyed at each close.
class TfmPrint : public QObject {
    Q_OBJECT
  public:
    explicit TfmPrint(corvane::DataModule* dm, QObject* parent = nullptr);

    corvane::DataModule* fmdata() const { return dm; }
    corvane::print::ContractReport& QuickRep2() { return report_; }

    // Prepares the report for the contract shown: the buyer company's particulars, the form
    // by trade method, the contract and its lines, the signature picture by signer order.
    void prepare(const corvane::print::PrintOptions& options);
    // Lays the prepared report out for a device (pages counted first).
    corvane::report::Producer producer();
    // Writes the prepared report to a PDF file as the preview shows it.
    bool writePdf(const QString& path);

    // Writes the contracts of these numbers, each as the preview shows it, one after the other
    // into one PDF file: one writer and one report for the batch, the file under a temporary
    // name beside path until the last page is written. progress(done, total) after each
    // contract; false stops the batch and nothing is left. The contract shown before is shown
    // again at the end. The empty text when written, the reason otherwise ("" when stopped).
    QString writeContractsPdf(const QStringList& ordernos, const QString& path,
                              const corvane::print::PrintOptions& options,
                              const std::function<bool(int, int)>& progress, bool* cancelled);

    // Discards the printer and device settings chosen during the run.
    static void releasePrinterChoice();

  private:
    // What every contract of a run shares (the company, the code lists, the options), and
    // the contract shown with its form and signature picture.
    void prepareShared(const corvane::print::PrintOptions& options);
    void prepareContract(const corvane::print::PrintOptions& options);
    void readCompany();
    QImage signaturePicture(const corvane::print::PrintContract& c);

    corvane::DataModule* dm;
    corvane::print::ContractReport report_;
    QHash<QString, QImage>* signatures_ = nullptr;  // pictures by signer, while a batch runs
};
