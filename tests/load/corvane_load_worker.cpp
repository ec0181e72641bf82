// A workstation for the load and crash tests: saves contracts through the client layer as
// the editor does, in a process of its own.
//
//   corvane_load_worker load SERVER DATABASE USER TAG SEED SAVES CONTRACT...
//     SAVES times: read a contract (chosen by the seeded generator), add 1 to the header's
//     total_quantity and to its first line's quantity, save both with the header checked;
//     a conflict or a busy database is read again and tried again. Prints
//     "saves N conflicts C busy B"; a message that is not the module's own, "raw TEXT".
//   corvane_load_worker intrude SERVER DATABASE USER TAG SEED SECONDS CONTRACT...
//     Another program with the library's login: for SECONDS, direct statements on contracts
//     chosen by the seeded generator (a line's price, the total, the supplier, a line added
//     or removed, a signature or the letter cleared). Prints "landed N locked L busy B"; a
//     message that is not the module's own, "raw TEXT".
//   corvane_load_worker kill SERVER DATABASE USER TAG CONTRACT
//     Reads the contract, prints "ready", waits for a line on stdin, adds 1 to the
//     quantity of every line and to the header's total_quantity, prints "begin", saves
//     everything in one transaction and prints "done". The test kills it in between.
// --generic-statements before the mode sends the statements through the generic driver
// layer rather than the engine's own API.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <random>
#include <string>

#include "../support/statement_path.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/table.h"

using namespace corvane::db;

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

using Contract = ContractTables;

void addOne(Dataset& ds, const char* field) {
    ds.edit();
    ds.setValue(QString::fromLatin1(field), ds.value(QString::fromLatin1(field)).toDouble() + 1);
    ds.post();
}

int load(Connection& conn, quint32 seed, int target, const QStringList& contracts) {
    std::mt19937 pick(seed);
    int saves = 0, conflicts = 0, busy = 0;
    QElapsedTimer clock;
    clock.start();
    while (saves < target) {
        if (clock.elapsed() > 45000) {
            say(QStringLiteral("timeout after %1 saves").arg(saves));
            return 3;
        }
        Contract c(conn, contracts.at(int(pick() % contracts.size())));
        if (c.header.isEmpty() || c.lines.isEmpty()) {
            say(QStringLiteral("error contract not found"));
            return 2;
        }
        addOne(c.header, "total_quantity");
        addOne(c.lines, "quantity");
        try {
            Table::applyUpdates(conn, {&c.lines, &c.header}, {&c.header});
            ++saves;
        } catch (const ConflictError& e) {
            if (e.message() != ConflictError::text()) say(QStringLiteral("raw ") + e.message());
            ++conflicts;
        } catch (const BusyError& e) {
            if (e.message() != BusyError::text()) say(QStringLiteral("raw ") + e.message());
            ++busy;
        } catch (const DbError& e) {
            say(QStringLiteral("raw ") + e.message() + QStringLiteral(" | ") + e.detail());
            return 2;
        }
    }
    say(QStringLiteral("saves %1 conflicts %2 busy %3").arg(saves).arg(conflicts).arg(busy));
    return 0;
}

int intrude(Connection& conn, quint32 seed, int seconds, const QStringList& contracts) {
    static const char* const statements[] = {
        "update orderb set price=coalesce(price,0)+1 where rtrim(orderno)=rtrim(:o)",
        "update ordera set total_amount=coalesce(total_amount,0)+1 where rtrim(orderno)=rtrim(:o)",
        "update ordera set supplier='F0009' where rtrim(orderno)=rtrim(:o)",
        "insert into orderb (orderno,goodno,sequence,quantity,price,amount) "
        "values (:o,'INTRUDER',900,1,1,1)",
        "delete from orderb where rtrim(orderno)=rtrim(:o) and rtrim(goodno)='INTRUDER'",
        // Only where there is something to clear: such a write is always a locked one.
        "update ordera set sign_depart_manager=null where rtrim(orderno)=rtrim(:o) "
        "and rtrim(coalesce(sign_depart_manager,''))<>''",
        "update ordera set backup_n=' ' where rtrim(orderno)=rtrim(:o) "
        "and rtrim(coalesce(backup_n,'')) in ('W','X','Z')",
    };
    std::mt19937 pick(seed);
    int landed = 0, locked = 0, busy = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        const QString no = corvane::gbk::padFixed(contracts.at(int(pick() % contracts.size())), 16);
        const char* sql = statements[pick() % std::size(statements)];
        try {
            conn.run(QString::fromLatin1(sql), {{QStringLiteral("o"), no}});
            ++landed;
        } catch (const LockedError& e) {
            if (e.message() != LockedError::text()) say(QStringLiteral("raw ") + e.message());
            ++locked;
        } catch (const BusyError& e) {
            if (e.message() != BusyError::text()) say(QStringLiteral("raw ") + e.message());
            ++busy;
        } catch (const DbError& e) {
            say(QStringLiteral("raw ") + e.message() + QStringLiteral(" | ") + e.detail());
            return 2;
        }
    }
    say(QStringLiteral("landed %1 locked %2 busy %3").arg(landed).arg(locked).arg(busy));
    return 0;
}

int kill(Connection& conn, const QString& orderno) {
    Contract c(conn, orderno);
    say(QStringLiteral("ready %1").arg(c.lines.recordCount()));
    std::string go;
    std::getline(std::cin, go);
    for (int r = 0; r < c.lines.recordCount(); ++r) {
        c.lines.moveTo(r);
        addOne(c.lines, "quantity");
    }
    addOne(c.header, "total_quantity");
    say(QStringLiteral("begin"));
    Table::applyUpdates(conn, {&c.lines, &c.header}, {&c.header});
    say(QStringLiteral("done"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool generic = !args.isEmpty() && args.first() == QLatin1String("--generic-statements");
    if (generic) args.removeFirst();
    if (args.size() < 6) {
        say(QStringLiteral("usage: load|intrude|kill SERVER DATABASE USER TAG ..."));
        return 64;
    }
    Connection conn(QStringLiteral("dbOrd"));
    conn.params() << QStringLiteral("SERVER NAME=") + args.at(1)
                  << QStringLiteral("DATABASE NAME=") + args.at(2)
                  << QStringLiteral("USER NAME=") + args.at(3)
                  << QStringLiteral("HOST NAME=") + args.at(4)
                  << QStringLiteral("OPEN MODE=READ/WRITE");
    try {
        conn.open();
        if (generic) GenericStatementPath::use(conn);
        if (args.at(0) == QLatin1String("load") && args.size() >= 8)
            return load(conn, args.at(5).toUInt(), args.at(6).toInt(), args.mid(7));
        if (args.at(0) == QLatin1String("kill")) return kill(conn, args.at(5));
        if (args.at(0) == QLatin1String("intrude") && args.size() >= 8)
            return intrude(conn, args.at(5).toUInt(), args.at(6).toInt(), args.mid(7));
    } catch (const DbError& e) {
        say(QStringLiteral("raw ") + e.message() + QStringLiteral(" | ") + e.detail());
        return 2;
    }
    say(QStringLiteral("usage: load|intrude|kill SERVER DATABASE USER TAG ..."));
    return 64;
}
