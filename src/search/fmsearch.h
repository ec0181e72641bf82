#pragma once
#include <QDialog>
#include <memory>

#include "data/data_module.h"
#include "search/list_export.h"
#include "search/search_rules.h"

class QComboBox;

namespace Ui {
class TfmSearch;
}

// Finds the number of the contract to show. Created once: conditions, texts and the last
// result list stay from one opening to the next; the two lists are filled again at each.
class TfmSearch : public QDialog {
    Q_OBJECT
  public:
    explicit TfmSearch(corvane::DataModule* dm, QWidget* parent = nullptr);
    ~TfmSearch() override;

    // The contract number typed or picked (upper case once confirmed).
    QString answer() const;
    corvane::search::SearchConditions conditions() const;

    // The host's batch print of contracts to one PDF file; without it the list is not printed.
    void setListPrinter(corvane::search::ListPrinter printer) { listPrinter = std::move(printer); }
    // Saves the listed contracts as CSV to path; false after telling the user why not.
    bool exportList(const QString& path);
    // Prints every listed contract to the PDF file at path, with a progress dialog that can
    // stop it; false after telling the user why not (and quietly when stopped).
    bool printList(const QString& path);

  public slots:
    void FormShow();
    void Button1Click();
    void DBGrid1DblClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void btExportCsvClick();
    void btPrintListClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void fillList(QComboBox* box, corvane::db::Query& q);
    // The date pickers write their dates in the module's date form.
    void showModuleDates();

    // Asks where to save, through the module's dialogs; empty when cancelled.
    QString askSavePath(const QString& caption, const QString& filter, const QString& suffix);

    std::unique_ptr<Ui::TfmSearch> ui;
    corvane::search::ListPrinter listPrinter;
    corvane::DataModule* dm;
};
