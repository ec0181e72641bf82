/*
 * Builds the connection parameter lists and runs the library's start steps against the data
 * module: connect the three databases, open the look-up queries, check the schema version, then
 * open the key list, the source-number list and the two contract tables, filtered by the user's
 * scope. openLibrary runs the whole sequence and then the control state; openForReport opens only
 * what the report needs. The scope clause and its bound values are stored in the main state.
 * prCloseDatabase closes the contract part and dbOrd, leaving the kernel and dictionary
 * connections open, which the next start then reuses.
 */
#include "host/startup.h"

#include "data/data_module.h"
#include "data/key_list.h"
#include "platform/db/errors.h"
#include "platform/db/statements.h"
#include "platform/prompt/dialogs.h"
#include "platform/ui/date_format.h"
#include "state/main_state.h"

namespace corvane::host {

namespace {

// Client settings every connection carries after the first seven lines.
const QStringList kCommonLines = {
    QStringLiteral("SCHEMA CACHE SIZE=8"),
    QStringLiteral("BLOB EDIT LOGGING="),
    QStringLiteral("LANGDRIVER="),
    QStringLiteral("SQLQRYMODE="),
    QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
    QStringLiteral("DATE MODE=0"),
    QStringLiteral("SCHEMA CACHE TIME=-1"),
    QStringLiteral("MAX QUERY TIME=300"),
    QStringLiteral("MAX ROWS=-1"),
    QStringLiteral("BATCH COUNT=200"),
    QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
    QStringLiteral("SCHEMA CACHE DIR="),
    QStringLiteral("NATIONAL LANG NAME="),
    QStringLiteral("ENABLE BCD=FALSE"),
    QStringLiteral("TDS PACKET SIZE=4096"),
    QStringLiteral("BLOBS TO CACHE=128"),
};

// Sets up a connection from scratch with its parameter list and connects it.
void connectWith(db::Connection& conn, const QStringList& params) {
    // Closed first, so the new parameter list is in place before the open even when the connection
    // was already connected.
    conn.close();
    conn.params() = params;
    conn.open();
}

}  // namespace

QStringList connectionParams(ConnectionRole role, const state::HostRecord& r, int viewHistory,
                             const QTime& now) {
    const QString host = r.host_name();
    QString tag, database;
    switch (role) {
        case ConnectionRole::Ord:
            // Example: host "WORKSTATION-PC-01" cut to 13 characters with user "u7" gives
            // "WORKSTATION-P,u7,Ctr5.4".
            tag = host.left(13) + QLatin1Char(',') + r.user_code() + QStringLiteral(",Ctr5.4");
            // view_history 1 switches only this connection to the history database; any other
            // value uses the live one.
            database = viewHistory == 1 ? r.db_order_history() : r.db_order();
            break;
        case ConnectionRole::OrdPub:
            tag = host.left(13) + QLatin1Char(',') + r.user_code() + QStringLiteral("--Ctr--Dict");
            database = r.db_pubdict();
            break;
        case ConnectionRole::MisKer:
            // The kernel tag takes 8 host characters and the time's hh:mm: at 09:41:27 it ends
            // ",CtrDict,09:41".
            tag = host.left(8) + QLatin1Char(',') + r.user_code() + QStringLiteral(",CtrDict,") +
                  now.toString(QStringLiteral("hh:mm:ss")).left(5);
            database = r.db_miskernel();
            break;
    }
    // The seven host-specific lines in fixed order; only the public dictionary opens read-only.
    QStringList lines = {
        QStringLiteral("HOST NAME=") + tag,
        QStringLiteral("PASSWORD=") + r.db_password(),
        QStringLiteral("USER NAME=") + r.db_user(),
        QStringLiteral("SERVER NAME=") + r.server_name(),
        QStringLiteral("DATABASE NAME=") + database,
        QStringLiteral("APPLICATION NAME=") + QLatin1String(kApplicationName),
        role == ConnectionRole::OrdPub ? QStringLiteral("OPEN MODE=READ ONLY")
                                       : QStringLiteral("OPEN MODE=READ/WRITE"),
    };
    lines += kCommonLines;
    // The kernel connection alone gets the larger blob size, and this line always ends the list,
    // after the common lines.
    lines += role == ConnectionRole::MisKer ? QStringLiteral("BLOB SIZE=64")
                                            : QStringLiteral("BLOB SIZE=32");
    return lines;
}

QString supplierPattern(const state::HostRecord& r) {
    const QString scope = r.scope();
    // Prefix patterns: "C" matches every supplier, "D" the first two characters of the scope code,
    // "S" the salesman's department; other letters give an empty pattern.
    if (scope == QLatin1String("C")) return QStringLiteral("%");
    if (scope == QLatin1String("D")) return r.scope_code().left(2) + QLatin1Char('%');
    if (scope == QLatin1String("S")) return r.saler_depart() + QLatin1Char('%');
    return {};
}

// Sets the shared date settings' long month names to the English ones at every start; other date
// settings are left as they are.
void prInitialDateFormat() {
    ui::dateSettings().longMonthNames = {
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December"),
    };
}

void prInitialDatabase(DataModule& dm) {
    const state::HostRecord& r = state::hostRecord();
    // The contract connection is rebuilt every time, since the history switch changes its
    // database; the kernel and dictionary connections are connected only when not already open, so
    // a restart keeps them.
    connectWith(dm.dbOrd,
                connectionParams(ConnectionRole::Ord, r, state::mainState().view_history));
    if (!dm.OrdMISKer.isOpen())
        connectWith(dm.OrdMISKer, connectionParams(ConnectionRole::MisKer, r, 0));
    if (!dm.dbOrdPub.isOpen())
        connectWith(dm.dbOrdPub, connectionParams(ConnectionRole::OrdPub, r, 0));
}

void prOpenDictionary(DataModule& dm) {
    // The factory list is reopened every start because its pattern comes from the current host
    // record's scope.
    dm.qrFactory.close();
    dm.qrFactory.setCatalogSql(db::stmt::qrFactory);
    dm.qrFactory.setParam(QStringLiteral("departcode"), supplierPattern(state::hostRecord()));
    dm.qrFactory.open();

    // The seven lists are opened together, so qrUnit being active is taken as the sign that the
    // whole group is open.
    if (!dm.qrUnit.active()) {
        const std::pair<db::Query*, QLatin1String> lists[] = {
            {&dm.qrUnit, db::stmt::qrUnit},
            {&dm.qrcorp, db::stmt::qrcorp},
            {&dm.qrHscode, db::stmt::qrHscode},
            {&dm.qrParameter, db::stmt::qrParameter},
            {&dm.qrtrade_method, db::stmt::qrtrade_method},
            {&dm.qrTrade_method_new, db::stmt::qrTrade_method_new},
            {&dm.qrNotes, db::stmt::qrNotes},
        };
        for (const auto& [q, statement] : lists) {
            q->setCatalogSql(statement);
            q->open();
            if (q == &dm.qrcorp) q->first();
        }
    }
    // The user list has its own guard and is opened once like the lists above.
    if (!dm.qrUsers.active()) {
        dm.qrUsers.setCatalogSql(db::stmt::qrUsers);
        dm.qrUsers.open();
    }
}

namespace {

// The scope clause of the key list and the export contract list, with its bound values.
void setScopeClause(db::Connection& conn, const state::HostRecord& r, state::TMain_state& st) {
    const QString scope = r.scope();
    if (scope == QLatin1String("C")) {
        st.key_where = conn.statement(db::stmt::qrKeyWhereC);
        st.key_binds.clear();
    } else if (scope == QLatin1String("D")) {
        st.key_where = conn.statement(db::stmt::qrKeyWhereD);
        // Department scope binds the first two characters of the scope code, the same prefix
        // supplierPattern uses for "D".
        st.key_binds = {{QStringLiteral("depart2"), r.scope_code().left(2)}};
    } else if (scope == QLatin1String("S")) {
        st.key_where = conn.statement(db::stmt::qrKeyWhereS);
        st.key_binds = {{QStringLiteral("scope_code"), r.scope_code()}};
    }
    // Any other letter keeps the clause of the previous opening together with its values;
    // before the first opening there is none and the whole library is listed. Such a letter
    // only passes the access test with a company-wide right.
}

// Parameters are cleared before binding, so a value bound under the previous statement (such as
// depart2 before a switch to "S") is not carried over.
void openWithBinds(db::Query& q, const QString& sql, const QVariantMap& binds) {
    q.close();
    q.setSql(sql);
    q.clearParams();
    for (auto it = binds.begin(); it != binds.end(); ++it) q.setParam(it.key(), it.value());
    q.open();
}

}  // namespace

// A library made before the server kept the lock and the signatures' fingerprints: the module
// does not run on it until the tool has upgraded it.
void requireUpgradedLibrary(db::Connection& conn, const QString& server) {
    // The version is read only when the version table is present, so a library without it reaches
    // the upgrade message rather than a failed statement.
    const bool versioned =
        conn.selectValue(conn.statement(db::stmt::schemaVersionTable)).toInt() > 0;
    if (versioned && conn.selectValue(conn.statement(db::stmt::schemaVersion)).toInt() >=
                         db::stmt::contractSchemaVersion)
        return;
    // The message carries the server name trimmed, as the host record gives it.
    throw db::DbError(QStringLiteral("合同库版本过旧，请先运行 corvane-db upgrade %1 升级。")
                          .arg(server.trimmed()));
}

void prOpenDatabase(DataModule& dm) {
    state::TMain_state& st = state::mainState();
    const state::HostRecord& r = state::hostRecord();
    db::Connection& conn = dm.dbOrd;
    requireUpgradedLibrary(conn, r.server_name());

    st.key_from = conn.statement(db::stmt::qrKeyFrom);
    setScopeClause(conn, r, st);

    // The start reads the key list's first page only: the rest comes as it is shown.
    dm.qrKey.close();
    // Page bounds are worked out from the same from and where text the select below uses, before
    // the query opens.
    dm.qrKey.setPages(keyListPages(conn, st.key_from, st.key_where));
    // The select is assembled as select part, from part, scope clause, a line break, then the
    // order part, and bound with the scope's values.
    openWithBinds(dm.qrKey,
                  conn.statement(db::stmt::qrKeySelect) + st.key_from + st.key_where +
                      QStringLiteral("\r\n") + conn.statement(db::stmt::qrKeyOrder),
                  st.key_binds);
    // The source-number list is filtered by the same scope clause and values as the key list.
    openWithBinds(dm.QrSourceNo,
                  conn.statement(db::stmt::QrSourceNoSelect) + st.key_where +
                      conn.statement(db::stmt::QrSourceNoOrder),
                  st.key_binds);

    dm.bindContractTables();

    // Example: op_type "W" with view_history 0 leaves both tables writable; "W" on the history
    // view, or any other op_type, makes both read-only.
    const bool writable = r.op_type() == QLatin1String("W") && st.view_history == 0;
    dm.tbA.setReadOnly(!writable);
    dm.TbB.setReadOnly(!writable);

    // The header shows one contract at a time: read only the key list's current one.
    const QVariant orderno =
        dm.qrKey.isEmpty() ? QVariant(QString()) : dm.qrKey.value(QStringLiteral("orderno"));
    dm.tbA.setRange({orderno}, {orderno});
    dm.tbA.open();
    dm.TbB.open();
}

void openLibrary(DataModule& dm, const std::function<void(const ControlState&)>& show) {
    prInitialDateFormat();
    prInitialDatabase(dm);
    prOpenDictionary(dm);
    prOpenDatabase(dm);
    // The control state is decided only after every table is open, then handed to the window's
    // callback when one is given.
    const ControlState cs = dm.prSetControlState();
    if (show) show(cs);
    // Last step: runs the header's afterScroll handler, when one is set, for the contract the open
    // left current.
    if (dm.tbA.afterScroll) dm.tbA.afterScroll(dm.tbA);
}

void openForReport(DataModule& dm) {
    prInitialDateFormat();
    prInitialDatabase(dm);
    // The report's look-ups (company, units, factories) and the parameters the contract's
    // own rules read; none of the window's pickers.
    dm.qrFactory.close();
    dm.qrFactory.setCatalogSql(db::stmt::qrFactory);
    dm.qrFactory.setParam(QStringLiteral("departcode"), supplierPattern(state::hostRecord()));
    dm.qrFactory.open();
    const std::pair<db::Query*, QLatin1String> lists[] = {
        {&dm.qrUnit, db::stmt::qrUnit},
        {&dm.qrcorp, db::stmt::qrcorp},
        {&dm.qrParameter, db::stmt::qrParameter},
    };
    // Unlike prOpenDictionary, each list here is skipped only when that list itself is already
    // open.
    for (const auto& [q, statement] : lists) {
        if (q->active()) continue;
        q->setCatalogSql(statement);
        q->open();
    }
    prOpenDatabase(dm);
}

// Closes in reverse order of opening: lines, header, key list, then the connection; QrSourceNo,
// the look-up lists and the other two connections stay open.
void prCloseDatabase(DataModule& dm) {
    dm.TbB.close();
    dm.tbA.close();
    dm.qrKey.close();
    dm.dbOrd.close();
}

}  // namespace corvane::host
