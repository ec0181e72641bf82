#pragma once
#include <QObject>

#include "search/search_rules.h"

class QWidget;
class TfmSearch;

namespace corvane {
class DataModule;
}

namespace corvane::search {

// Wires the main window's search button to the contract search.
class SearchCommands : public QObject, public SearchView {
    Q_OBJECT
  public:
    SearchCommands(DataModule* dm, QWidget* fmMain, TfmSearch* fmSearch, QObject* parent = nullptr);

    void raiseKeySelector() override;
    std::optional<QString> execSearch() override;

  public slots:
    void ToolbarButton971Click();

  private:
    DataModule* dm_;
    QWidget* fmMain_;
    TfmSearch* fmSearch_;
};

}  // namespace corvane::search
