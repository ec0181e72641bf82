#pragma once
#include <QDialog>
#include <memory>

#include "data/datamodule.h"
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

  public slots:
    void FormShow();
    void Button1Click();
    void DBGrid1DblClick();
    void BitBtn1Click();
    void BitBtn2Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void fillList(QComboBox* box, corvane::db::Query& q);
    // The date pickers write their dates in the module's date form.
    void showModuleDates();

    std::unique_ptr<Ui::TfmSearch> ui;
    corvane::DataModule* dm;
};
