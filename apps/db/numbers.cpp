/*
 * Reads the number records of both contract libraries, gives the server's time and gives
 * reservations back. Every function opens its own connection per library through openLibrary,
 * which checks the library's schema version before anything is read or written. readNumberRecords
 * gathers four result sets from each library into one Records, tagging every row with the
 * library's ledger name. releaseReservations sorts the given reservations by that tag and releases
 * each library's share in one transaction.
 */
#include "numbers.h"

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/statements.h"
#include "platform/db/transaction_scope.h"
#include "sql/sqlite/procedures.h"

namespace corvane::seed {

namespace {

// The ledger names of the libraries. releaseReservations matches reservations on them, so they
// must be the same strings readNumberRecords tags rows with.
const QString kCurrent = QStringLiteral("current");
const QString kHistory = QStringLiteral("history");

// The contract libraries by the names the ledger gives them.
QList<QPair<QString, QString>> libraries(const Target& t) {
    return {{kCurrent, t.dbOrder}, {kHistory, t.dbOrderHistory}};
}

// A library through the client layer, as the module reads and writes it.
void openLibrary(db::Connection& conn, const Target& t, const QString& dbName) {
    conn.params() << QStringLiteral("HOST NAME=corvane-db,numbers")
                  << QStringLiteral("PASSWORD=") + t.password
                  << QStringLiteral("USER NAME=") + t.user
                  << QStringLiteral("SERVER NAME=") + t.server
                  << QStringLiteral("DATABASE NAME=") + dbName
                  << QStringLiteral("OPEN MODE=READ/WRITE");
    conn.open();
    // A library without the version table answers 0 here and is refused before its version is
    // asked for.
    const bool versioned =
        conn.selectValue(conn.statement(db::stmt::schemaVersionTable)).toInt() > 0;
    if (!versioned || conn.selectValue(conn.statement(db::stmt::schemaVersion)).toInt() <
                          db::stmt::contractSchemaVersion)
        throw db::DbError(QStringLiteral("%1 was made by an earlier version and keeps no record of "
                                         "released numbers; run corvane-db upgrade %2 first")
                              .arg(dbName, t.server));
}

// Only trailing spaces are cut, so blanks that fixed-width columns add at the end go and any
// leading blanks stay.
QString text(const QVariant& v) {
    QString s = v.toString();
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

ledger::Reservation reservationOf(const QVector<QVariant>& v, const QString& library) {
    // The reservation columns are number, user code, host and issued time, in that order;
    // ledgerReleased adds the release time as a fifth.
    return {text(v.at(0)), library, text(v.at(1)), text(v.at(2)), db::wallTime(v.at(3))};
}

}  // namespace

ledger::Records readNumberRecords(const Target& t, std::optional<int> year) {
    // The part after character 6 of the numbers of one period group, or of every group the
    // numbering writes ("3" to "Z9"), compared as text.
    const QString group = year ? sqlite_procs::periodGroup(*year) : QString();
    // The bounds are compared as text against the part after the 6th character: a group's own
    // range runs from group+"000000" to group+"999999", and without a year "00000000" to
    // "Z9999999" spans every group.
    const QVariantMap range =
        year ? QVariantMap{{QStringLiteral("tail_from"), group + QStringLiteral("000000")},
                           {QStringLiteral("tail_to"), group + QStringLiteral("999999")}}
             : QVariantMap{{QStringLiteral("tail_from"), QStringLiteral("00000000")},
                           {QStringLiteral("tail_to"), QStringLiteral("Z9999999")}};
    const QVariantMap periods =
        year ? QVariantMap{{QStringLiteral("period_from"), group},
                           {QStringLiteral("period_to"), group}}
             : QVariantMap{{QStringLiteral("period_from"), QStringLiteral("00")},
                           {QStringLiteral("period_to"), QStringLiteral("Z9")}};
    ledger::Records r;
    for (const auto& [library, dbName] : libraries(t)) {
        db::Connection conn(QStringLiteral("numbers"));
        openLibrary(conn, t, dbName);
        conn.select(conn.statement(db::stmt::ledgerContracts), range, [&](QVector<QVariant>& v) {
            r.contracts << ledger::ContractRecord{text(v.at(0)), library};
        });
        conn.select(conn.statement(db::stmt::ledgerReserved), range,
                    [&](QVector<QVariant>& v) { r.reservations << reservationOf(v, library); });
        conn.select(conn.statement(db::stmt::ledgerReleased), range, [&](QVector<QVariant>& v) {
            ledger::Release release{reservationOf(v, library), db::wallTime(v.at(4))};
            r.releases << release;
        });
        // The serial counters are selected by period group alone, so they take the two-character
        // period bounds rather than the tail range.
        conn.select(conn.statement(db::stmt::ledgerSerials), periods, [&](QVector<QVariant>& v) {
            r.serials << ledger::SerialMark{text(v.at(0)), v.at(1).toInt()};
        });
        conn.close();
    }
    return r;
}

QDateTime serverClock(const Target& t) {
    db::Connection conn(QStringLiteral("numbers"));
    openLibrary(conn, t, t.dbOrder);
    const QDateTime now = db::wallTime(conn.selectValue(conn.statement(db::stmt::serverNow)));
    conn.close();
    if (!now.isValid()) throw db::DbError(QStringLiteral("The server gave no time"));
    return now;
}

int releaseReservations(const Target& t, const QList<ledger::Reservation>& reservations) {
    int released = 0;
    for (const auto& [library, dbName] : libraries(t)) {
        QList<ledger::Reservation> here;
        for (const ledger::Reservation& r : reservations)
            if (r.library == library) here << r;
        // A library none of the reservations belongs to is not opened at all.
        if (here.isEmpty()) continue;
        db::Connection conn(QStringLiteral("numbers"));
        openLibrary(conn, t, dbName);
        // The release record and the release of each number run in the same transaction per
        // library; only the rows releaseOrderno reports changed are counted, so the total can be
        // lower than the list given.
        released += db::runTransaction(conn, [&](db::TransactionScope& transaction) {
            int releasedHere = 0;
            for (const ledger::Reservation& r : here) {
                const QVariantMap number{{QStringLiteral("orderno"), r.orderno}};
                conn.run(conn.statement(db::stmt::recordReleasedOrderno), number);
                releasedHere += conn.run(conn.statement(db::stmt::releaseOrderno), number);
            }
            transaction.commit();
            return releasedHere;
        });
        conn.close();
    }
    return released;
}

}  // namespace corvane::seed
