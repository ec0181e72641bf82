#pragma once
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace corvane {
class DataModule;
namespace db {
class Connection;
}
namespace state {
struct TMain_state;
}
}  // namespace corvane

namespace corvane::search {

// The conditions of the search dialog: only those ticked count.
struct SearchConditions {
    bool inputFrom = false, inputTo = false, numc = false, tradeMethod = false, supplier = false;
    QDate fromDate, toDate;
    QString numcText;         // as typed
    QString tradeMethodText;  // the list text: the code's ten characters, then the name
    QString supplierText;     // the list text: the code's five characters, then the name
};

struct AssembledQuery {
    QString sql;
    QVariantMap binds;
};

// The search list's statement: the contracts of the key list's table and scope that meet
// the ticked conditions, in the key list's order. Every value is bound; each date bound
// takes its whole day.
AssembledQuery orderListQuery(const db::Connection& conn, const state::TMain_state& st,
                              const SearchConditions& c);

// What the search command needs of the windows.
class SearchView {
  public:
    virtual ~SearchView() = default;
    virtual void raiseKeySelector() = 0;
    // Shows the search dialog; the text of its answer box on OK, nothing on cancel.
    virtual std::optional<QString> execSearch() = 0;
};

// The main window's search command: after the save-or-discard guard, asks for a contract
// number and moves the key list to the first contract whose number begins with it, or
// back to the contract shown before with "无此合同号！".
void contractSearch(DataModule& dm, SearchView& view);

}  // namespace corvane::search
