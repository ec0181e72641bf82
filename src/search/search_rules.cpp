#include "search/search_rules.h"

#include "data/data_module.h"
#include "platform/db/connection.h"
#include "platform/db/statements.h"
#include "platform/prompt/dialogs.h"
#include "state/main_state.h"

namespace corvane::search {

AssembledQuery orderListQuery(const db::Connection& conn, const state::TMain_state& st,
                              const SearchConditions& c) {
    AssembledQuery q;
    q.sql = conn.statement(db::stmt::qrOrderListSelect) + st.key_from + st.key_where;
    q.binds = st.key_binds;
    if (c.inputFrom) {
        q.sql += conn.statement(db::stmt::qrOrderListInputFrom);
        q.binds.insert(QStringLiteral("input_from"), QDateTime(c.fromDate, QTime(0, 0)));
    }
    if (c.inputTo) {
        // Before the start of the next day: the to-day counts whole, and the stored date-time
        // is compared as it is, so the server can use its index.
        q.sql += conn.statement(db::stmt::qrOrderListInputTo);
        q.binds.insert(QStringLiteral("input_before"), QDateTime(c.toDate.addDays(1), QTime(0, 0)));
    }
    if (c.numc) {
        q.sql += conn.statement(db::stmt::qrOrderListNumc);
        q.binds.insert(QStringLiteral("numc"), c.numcText);
    }
    if (c.tradeMethod) {
        q.sql += conn.statement(db::stmt::qrOrderListTradeMethod);
        q.binds.insert(QStringLiteral("trade_method"), c.tradeMethodText.left(10));
    }
    if (c.supplier) {
        q.sql += conn.statement(db::stmt::qrOrderListSupplier);
        q.binds.insert(QStringLiteral("supplier"), c.supplierText.left(5));
    }
    // The key list's order, so that the same conditions always give the same list.
    q.sql += QStringLiteral("\r\n") + conn.statement(db::stmt::qrKeyOrder);
    return q;
}

void contractSearch(DataModule& dm, SearchView& view) {
    view.raiseKeySelector();
    if (!dm.saveOrDiscardGuard()) return;
    const std::optional<QString> answer = view.execSearch();
    if (!answer) return;
    const QString wanted = answer->trimmed();
    if (wanted.isEmpty()) return;

    // Not found: back to the contract shown before; the header was never moved.
    if (dm.showContract(wanted.toUpper(), DataModule::WhenMissing::KeepShown)) return;
    prompt::dialogs().info(QStringLiteral("无此合同号！"));
}

}  // namespace corvane::search
