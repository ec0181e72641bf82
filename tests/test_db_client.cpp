// The client layer on the embedded engine: datasets, cached updates, read-only
// connections and fixed-width text.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/transaction_scope.h"
#include "platform/ui/data_link.h"
#include "support/demo_db.h"
#include "support/small_db.h"

using namespace corvane;
using namespace corvane::db;

namespace {

// A two-table contract store, small enough to see every row, on each engine and statement
// path. Fixed-width text is char(n) on SQLite and a fixcharN domain on PostgreSQL, as in
// the schemas.
class ClientDb : public ::testing::TestWithParam<test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        db = std::make_unique<test::SmallDb>(GetParam());
        const bool pg = GetParam() == Engine::Postgres;
        const QString fixed = pg ? "fixchar%1" : "char(%1)";
        QStringList schema;
        if (pg)
            schema << "create domain fixchar4 as varchar(4)"
                   << "create domain fixchar16 as varchar(16)"
                   << "create domain fixchar20 as varchar(20)"
                   << "create domain money8 as double precision";
        schema << QString(
                      "create table ordera (orderno %1 not null unique, numc %1 not null, "
                      "sign_site %2, total_amount %3, inputdate %4, comments text, "
                      "sign_checker %5)")
                      .arg(fixed.arg(16), fixed.arg(20), pg ? "money8" : "money",
                           pg ? "timestamp(3)" : "datetime", fixed.arg(4))
               << QString(
                      "create table orderb (orderno %1 not null, goodno %2 not null, "
                      "sequence int not null, quantity %3, amount %4, id %5)")
                      .arg(fixed.arg(16), fixed.arg(20), pg ? "double precision" : "float",
                           pg ? "money8" : "money",
                           pg ? "serial primary key" : "integer primary key autoincrement")
               << "insert into ordera values ('P1001A26000001  ','EX26A001        ',"
                  "'上海                ',100,'2026-01-05 10:00:00.000',null,null)"
               << "insert into orderb (orderno,goodno,sequence,quantity,amount) values "
                  "('P1001A26000001  ','G1                  ',10,2,50),"
                  "('P1001A26000001  ','G2                  ',20,1,50)";
        ASSERT_TRUE(db->make(schema));
        open(conn, "READ/WRITE");
        bindContractTables(header, lines);
    }

    // Opens a connection of the test on its database, on the case's statement path.
    void open(Connection& c, const QString& mode) {
        c.params() = db->params(mode);
        c.open();
        test::useStatementPath(c, GetParam());
    }

    int count(const QString& sql) {
        QSqlQuery q = conn.exec(sql);
        return q.next() ? q.value(0).toInt() : -1;
    }

    std::unique_ptr<test::SmallDb> db;
    Connection conn{"dbOrd"};
    Table header{&conn, "tbA"};
    Table lines{&conn, "TbB"};
};

INSTANTIATE_TEST_SUITE_P(Engines, ClientDb, test::enginesAndStatementPaths());

TEST_P(ClientDb, HeaderAndLinesApplyInOneTransactionWithPaddedText) {
    header.open();
    lines.open();
    ASSERT_EQ(lines.recordCount(), 2);
    header.append();
    header.setValue("orderno", "P1001B26000002");
    header.setValue("numc", "EX26B002");
    header.setValue("sign_site", "杭州");
    header.post();
    lines.append();
    EXPECT_EQ(lines.value("orderno").toString(), "P1001B26000002");  // taken from the header
    lines.setValue("goodno", "G9");
    lines.setValue("sequence", 10);
    lines.post();
    EXPECT_TRUE(header.updatesPending());
    EXPECT_EQ(count("select count(*) from ordera"), 1);  // nothing sent before the apply

    Table::applyUpdates(conn, {&lines, &header});
    EXPECT_FALSE(header.updatesPending());
    EXPECT_FALSE(lines.updatesPending());
    QSqlQuery q =
        conn.exec("select sign_site, length(orderno) from ordera where numc like 'EX26B002%'");
    ASSERT_TRUE(q.next());
    // Fixed-width text is stored blank-padded to its width in GBK bytes: 4 + 16 blanks.
    EXPECT_EQ(q.value(0).toString(), QString("杭州") + QString(16, ' '));
    EXPECT_EQ(q.value(1).toInt(), 16);
    EXPECT_EQ(count("select count(*) from orderb where id is not null"), 3);
    EXPECT_GT(lines.value("id").toInt(), 0);  // the engine's serial came back to the row
}

TEST_P(ClientDb, FailedApplyRollsBackAndKeepsEveryChangePending) {
    header.open();
    lines.open();
    header.edit();
    header.setValue("total_amount", 150.0);
    header.post();
    header.append();
    header.setValue("orderno", "P1001A26000001");  // already taken: the insert fails
    header.setValue("numc", "EX");
    header.post();
    lines.append();
    lines.setValue("goodno", "G3");
    lines.setValue("sequence", 30);
    lines.post();

    EXPECT_THROW(Table::applyUpdates(conn, {&lines, &header}), DbError);
    EXPECT_EQ(count("select count(*) from orderb"), 2);
    EXPECT_EQ(count("select count(*) from ordera where total_amount = 150"), 0);
    EXPECT_TRUE(lines.updatesPending());
    EXPECT_TRUE(header.updatesPending());

    // Mending the one bad value lets the same pending changes through.
    header.edit();
    header.setValue("orderno", "P1001A26000009");
    header.post();
    Table::applyUpdates(conn, {&lines, &header});
    EXPECT_EQ(count("select count(*) from orderb"), 3);
    EXPECT_EQ(count("select count(*) from ordera"), 2);
}

TEST_P(ClientDb, RowChangedByAnotherUserFailsTheApply) {
    header.open();
    lines.open();
    Connection other("dbOrd");
    open(other, "READ/WRITE");
    other.exec("update ordera set total_amount = 999");

    header.edit();
    header.setValue("sign_site", "北京");
    header.post();
    lines.remove();
    EXPECT_THROW(Table::applyUpdates(conn, {&lines, &header}), ConflictError);
    EXPECT_EQ(count("select count(*) from orderb"), 2);  // the line deletion was rolled back
    EXPECT_TRUE(header.updatesPending());
    EXPECT_TRUE(lines.updatesPending());

    // Abandoning shows the stored state, the other user's change included.
    lines.cancelUpdates();
    header.cancelUpdates();
    EXPECT_EQ(header.value("total_amount").toDouble(), 999.0);
    EXPECT_EQ(lines.recordCount(), 2);
}

TEST_P(ClientDb, ValuesComeInTheClientsFormAndAnEditLeavesTheReadRowAlone) {
    header.open();
    lines.open();
    const struct {
        const char* why;
        Dataset& ds;
        const char* field;
        int type;
    } cases[] = {
        {"the engine hands a whole amount over as a 64-bit integer", header, "total_amount",
         QMetaType::Double},
        {"the engine hands every integer over as 64 bits", lines, "sequence", QMetaType::Int},
        {"a stored date-time is text to the engine", header, "inputdate", QMetaType::QDateTime},
        {"fixed text", header, "sign_site", QMetaType::QString},
        {"a null is no value at all", header, "comments", QMetaType::UnknownType},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ds.value(c.field).metaType().id(), c.type) << c.why;
    EXPECT_EQ(header.value("total_amount").toDouble(), 100.0);
    EXPECT_EQ(lines.value("sequence").toInt(), 10);

    // The values shown and the row as read may share their storage; an edit given up
    // brings back what was read.
    header.edit();
    header.setValue("sign_site", "北京");
    header.setValue("total_amount", 7.5);
    header.cancel();
    EXPECT_EQ(gbk::rtrim(header.value("sign_site").toString()), "上海");
    EXPECT_EQ(header.value("total_amount").toDouble(), 100.0);
    EXPECT_FALSE(header.updatesPending());
}

TEST_P(ClientDb, RowsWithNullsAreFoundAgainAndChangedTwice) {
    header.open();
    ASSERT_TRUE(header.field("comments").isNull());
    for (const char* site : {"北京", "广州"}) {
        header.edit();
        header.setValue("sign_site", site);
        header.post();
        header.applyUpdates();  // a second apply finds the row by the values the first wrote
    }
    // Untouched columns untouched: on SQLite the stored text itself.
    QSqlQuery q = conn.exec(
        "select rtrim(sign_site) from ordera where inputdate = '2026-01-05 10:00:00.000'");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "广州");
}

TEST_P(ClientDb, RequiredFieldRefusesThePostAndKeepsTheEdit) {
    header.open();
    header.append();
    header.setValue("orderno", "P1");
    header.setValue("numc", "");  // an empty text is no value
    try {
        header.post();
        FAIL() << "post went through";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Field 'numc' must have a value");
    }
    EXPECT_EQ(header.state(), Dataset::Insert);
    header.cancel();
    EXPECT_EQ(header.recordCount(), 1);
    EXPECT_FALSE(header.updatesPending());
}

TEST_P(ClientDb, RulesRunInOrderAndFieldsChangeWithEvents) {
    QStringList log;
    header.beforeInsert = [&](Dataset&) { log << "beforeInsert"; };
    header.onNewRecord = [&](Dataset& d) {
        log << "newRecord";
        d.setValue("numc", "EX-NEW");
    };
    header.afterInsert = [&](Dataset&) { log << "afterInsert"; };
    header.beforePost = [&](Dataset&) { log << "beforePost"; };
    header.afterPost = [&](Dataset&) { log << "afterPost"; };
    header.onFieldChange = [&](Dataset&, const Field& f) { log << "change:" + f.name(); };
    header.open();
    header.append();
    header.setValue("orderno", "P2");
    header.post();
    EXPECT_EQ(log, QStringList({"beforeInsert", "newRecord", "change:numc", "afterInsert",
                                "change:orderno", "beforePost", "afterPost"}));

    // A rule that refuses ends the action: nothing changes.
    header.beforeEdit = [](Dataset&) { throw AbortError(); };
    EXPECT_THROW(header.edit(), AbortError);
    EXPECT_EQ(header.state(), Dataset::Browse);
}

TEST_P(ClientDb, LocateIgnoresTrailingBlanksAndSuspendedDisplayStaysQuiet) {
    Query q(&conn, "qrKey");
    q.setSql("select orderno, numc from ordera where numc like :p order by orderno");
    q.setParam("p", "EX%");
    q.open();
    EXPECT_TRUE(q.locate("ORDERNO", "p1001a26000001", true));
    EXPECT_FALSE(q.locate("orderno", "p1001a26000001", false));
    EXPECT_EQ(q.field("numc").text(), "EX26A001");
    EXPECT_EQ(q.field("numc").asString().size(), 16);

    header.open();
    header.append();
    header.setValue("orderno", "P3");
    header.setValue("numc", "X");
    header.post();
    QSignalSpy moved(&header, &Dataset::currentChanged);
    int scrolls = 0;
    header.afterScroll = [&](Dataset&) { ++scrolls; };
    header.disableControls();
    header.first();
    header.next();
    header.first();
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(scrolls, 3);  // rules still run while the display sleeps
    header.enableControls();
    EXPECT_EQ(moved.count(), 1);
    header.next();
    EXPECT_FALSE(header.eof());
    header.next();
    EXPECT_TRUE(header.eof());

    moved.clear();
    header.disableControls();
    header.first();
    header.last();
    header.enableControls();
    EXPECT_EQ(moved.count(), 0) << "a walk back to the row shown has nothing to show";
}

TEST_P(ClientDb, DetailControlsShowOnlyWhereTheMastersPostLeftThem) {
    header.open();
    lines.open();
    ASSERT_EQ(lines.recordCount(), 2);
    QSignalSpy linesMoved(&lines, &Dataset::currentChanged);
    const struct {
        std::function<void()> walk;
        int shown;
        const char* why;
    } cases[] = {
        {[&] { lines.last(), lines.first(); }, 0, "there and back: nothing to show"},
        {[&] { lines.last(); }, 1, "ends on another line: shown once"},
        {[&] { lines.first(), lines.last(); }, 0, "ends where the last post left it"},
    };
    for (const auto& c : cases) {
        linesMoved.clear();
        header.beforePost = [&](Dataset&) {
            c.walk();
            EXPECT_EQ(linesMoved.count(), 0) << c.why << ": nothing while the post runs";
        };
        header.edit();
        header.setValue("numc", QString("N") + QString::number(c.shown));
        header.post();
        EXPECT_EQ(linesMoved.count(), c.shown) << c.why;
    }
    header.beforePost = [&](Dataset&) { lines.first(), throw AbortError(); };
    header.edit();
    EXPECT_THROW(header.post(), AbortError);
    EXPECT_FALSE(lines.controlsDisabled()) << "a refused post gives the display back";
    EXPECT_EQ(linesMoved.count(), 1);
}

TEST_P(ClientDb, KeyRangeAndReadOnlySwitch) {
    header.setRange({"P1001A26000001"}, {"P1001A26000001"});
    header.open();
    EXPECT_EQ(header.recordCount(), 1);
    header.setRange({"Z"}, {"Z"});
    header.applyRange();
    EXPECT_TRUE(header.isEmpty());
    header.setReadOnly(true);
    EXPECT_THROW(header.append(), ReadOnlyDatasetError);
}

TEST_P(ClientDb, UncachedTableWritesEachPostAndDeletionAtOnce) {
    lines.setCachedUpdates(false);
    header.open();
    lines.open();
    lines.append();
    lines.setValue("goodno", "G7");
    lines.setValue("sequence", 70);
    lines.post();
    EXPECT_FALSE(lines.updatesPending());
    EXPECT_EQ(count("select count(*) from orderb where sequence = 70"), 1);
    lines.first();
    lines.remove();
    EXPECT_EQ(count("select count(*) from orderb"), 2);
    EXPECT_FALSE(lines.updatesPending());
}

TEST_P(ClientDb, ReadOnlyConnectionIsRefusedByTheEngine) {
    Connection dict("dbOrdPub");
    open(dict, "READ ONLY");
    EXPECT_TRUE(dict.readOnly());
    EXPECT_THROW(dict.exec("update ordera set total_amount = 1"), DbError);
    EXPECT_THROW(dict.exec("insert into orderb (orderno, goodno, sequence) values ('a','b',1)"),
                 DbError);
}

TEST_P(ClientDb, WrongDatabaseFailsWithoutCreatingIt) {
    Connection c("dbOrd");
    c.params() = db->params("READ/WRITE", "nosuch");
    try {
        c.open();
        FAIL() << "opened a database that does not exist";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("nosuch"));
    }
    if (GetParam() == Engine::Sqlite) {
        EXPECT_FALSE(QFile::exists(QDir(db->folder()).filePath("nosuch.db")));
    }
    EXPECT_FALSE(c.isOpen());
    // A missing table names itself.
    Table t(&conn, "t");
    t.setTableName("dbo.no_table");
    EXPECT_THROW(t.open(), DbError);
}

TEST_P(ClientDb, ClosingTheConnectionDropsUnappliedChanges) {
    header.open();
    header.edit();
    header.setValue("sign_site", "天津");
    conn.close();
    EXPECT_FALSE(header.active());
    conn.open();
    header.open();
    EXPECT_EQ(header.field("sign_site").text(), "上海");
}

// Every way of moving the header or reading again refuses while a line change is pending,
// and refuses before anything moves: the header stays, the lines stay, the change stays.
TEST_P(ClientDb, PendingLineChangesRefuseEveryMoveThatWouldDropThem) {
    conn.exec("insert into ordera (orderno, numc) values ('P1001A26000002  ', 'EX26A002        ')");
    conn.exec(
        "insert into orderb (orderno, goodno, sequence) values "
        "('P1001A26000002  ', 'G5                  ', 10)");
    QStringList log;
    header.beforeScroll = [&](Dataset&) { log << "beforeScroll"; };
    header.open();
    lines.open();
    ASSERT_EQ(header.recordCount(), 2);
    lines.remove();  // the first line of the first contract, pending
    ASSERT_TRUE(lines.updatesPending());
    EXPECT_TRUE(header.updatesPendingWithDetails());
    EXPECT_FALSE(header.updatesPending());

    const struct {
        const char* what;
        std::function<void()> run;
    } refusals[] = {
        {"next", [&] { header.next(); }},
        {"last", [&] { header.last(); }},
        {"moveBy", [&] { header.moveBy(1); }},
        {"moveTo", [&] { header.moveTo(1); }},
        {"locate", [&] { header.locate("orderno", "P1001A26000002"); }},
        {"append", [&] { header.append(); }},
        {"header refresh", [&] { header.refresh(); }},
        {"header re-range",
         [&] {
             header.setRange({"P1001A26000002"}, {"P1001A26000002"});
             header.applyRange();
         }},
        {"header cancelRange", [&] { header.cancelRange(); }},
        {"lines refresh", [&] { lines.refresh(); }},
        {"lines re-range", [&] { lines.applyRange(); }},
        {"lines close", [&] { lines.close(); }},
        {"header close", [&] { header.close(); }},
        {"header cancelUpdates", [&] { header.cancelUpdates(); }},
    };
    for (const auto& r : refusals) {
        log.clear();
        EXPECT_THROW(r.run(), PendingChangesError) << r.what;
        EXPECT_TRUE(log.isEmpty()) << r.what << ": the header's rules ran";
        EXPECT_EQ(header.recNo(), 0) << r.what;
        EXPECT_EQ(header.state(), Dataset::Browse) << r.what;
        EXPECT_EQ(header.field("orderno").text(), "P1001A26000001") << r.what;
        EXPECT_FALSE(header.hasRange()) << r.what;  // the refused range was not kept
        ASSERT_TRUE(lines.active()) << r.what;
        EXPECT_EQ(lines.recordCount(), 1) << r.what;
        EXPECT_EQ(lines.field("goodno").text(), "G2") << r.what;
        EXPECT_TRUE(lines.updatesPending()) << r.what;
    }
    // The guard's text comes with the refusal.
    try {
        header.next();
    } catch (const PendingChangesError& e) {
        EXPECT_EQ(e.message(), "请存盘或放弃存盘后再执行该操作!");
        EXPECT_EQ(e.dataset(), "tbA");
    }

    // Applied, the header moves and the lines follow it.
    Table::applyUpdates(conn, {&lines, &header});
    EXPECT_EQ(count("select count(*) from orderb where rtrim(orderno) = 'P1001A26000001'"), 1);
    header.next();
    ASSERT_EQ(lines.recordCount(), 1);
    EXPECT_EQ(lines.field("goodno").text(), "G5");
}

// A re-read with an edit open is a caller's fault: it must not save the edit on the way
// (a print from the host once saved the user's typing so), and the edit stays.
TEST_P(ClientDb, ReadingAgainWithAnEditOpenIsRefusedAndSavesNothing) {
    header.open();
    lines.open();
    const struct {
        const char* what;
        Table& table;
        const char* column;
        QVariant typed;
        std::function<void()> run;
    } cases[] = {
        {"header refresh", header, "sign_site", "宁波", [&] { header.refresh(); }},
        {"header re-range", header, "sign_site", "宁波", [&] { header.applyRange(); }},
        {"lines refresh", lines, "quantity", 9.0, [&] { lines.refresh(); }},
    };
    for (const auto& c : cases) {
        c.table.edit();
        c.table.setValue(c.column, c.typed);
        EXPECT_THROW(c.run(), std::logic_error) << c.what;
        EXPECT_TRUE(c.table.editing()) << c.what;
        EXPECT_EQ(c.table.value(c.column), c.typed) << c.what;
        EXPECT_FALSE(c.table.updatesPending()) << c.what << ": nothing posted";
        c.table.cancel();
    }
    EXPECT_EQ(count("select count(*) from ordera where sign_site like '宁波%'"), 0);
    EXPECT_EQ(count("select count(*) from orderb where quantity = 9"), 0);
}

TEST_P(ClientDb, CancellingThePairAndClosingTheLibraryDropWhatIsPending) {
    header.beforeClose = [&](Dataset&) { lines.close(); };  // as the data module closes them
    header.open();
    lines.open();
    lines.edit();
    lines.setValue("quantity", 99.0);
    lines.post();
    header.edit();
    header.setValue("sign_site", "天津");
    header.post();
    // Header first in the list: the details are taken first all the same.
    Table::cancelUpdates({&header, &lines});
    EXPECT_FALSE(header.updatesPendingWithDetails());
    EXPECT_EQ(lines.value("quantity").toDouble(), 2.0);
    EXPECT_EQ(header.field("sign_site").text(), "上海");
    header.close();
    EXPECT_FALSE(lines.active());

    // A master whose lines were cancelled apart moves again.
    header.open();
    lines.open();
    lines.remove();
    lines.cancelUpdates();
    EXPECT_NO_THROW(header.refresh());

    // Closing the library drops pending changes without a word, the header closing its lines.
    lines.remove();
    header.edit();
    header.setValue("sign_site", "天津");
    header.post();
    conn.close();
    EXPECT_FALSE(header.active());
    EXPECT_FALSE(lines.active());
    conn.open();
    header.open();
    lines.open();
    EXPECT_EQ(lines.recordCount(), 2);
    EXPECT_EQ(header.field("sign_site").text(), "上海");
}

// Deleting the whole contract is not a move: the header's deletion goes with the pending
// line deletions, in one transaction, and the lines follow once it is applied.
TEST_P(ClientDb, DeletingHeaderWithPendingLinesKeepsThemForOneApply) {
    header.open();
    lines.open();
    while (!lines.isEmpty()) lines.remove();
    header.remove();
    EXPECT_TRUE(lines.updatesPending());
    Table::applyUpdates(conn, {&lines, &header});
    EXPECT_EQ(count("select count(*) from orderb"), 0);
    EXPECT_EQ(count("select count(*) from ordera"), 0);
    EXPECT_FALSE(lines.updatesPending());
}

// No path stores a number that is not finite: typed into a data-aware control or set by a
// rule, "nan" and "inf" are refused as any other non-number is.
TEST_P(ClientDb, FloatFieldsRefuseNumbersThatAreNotFinite) {
    header.open();
    lines.open();
    lines.edit();
    const ColumnInfo& quantity = lines.field("quantity").info();
    for (const char* typed :
         {"nan", "NaN", "inf", "-inf", "+inf", "infinity", "-Infinity", "1e999", "abc"}) {
        try {
            ui::parseInput(&quantity, typed);
            ADD_FAILURE() << typed << " was read as a number";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QString("'%1' is not a valid floating point value").arg(typed));
        }
        EXPECT_THROW(lines.setValue("quantity", QString(typed)), DbError) << typed;
    }
    for (double d : {qQNaN(), qInf(), -qInf()}) {
        try {
            lines.setValue("amount", d);
            ADD_FAILURE() << d << " was stored";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(),
                      QString("'%1' is not a valid floating point value").arg(QString::number(d)));
        }
    }
    EXPECT_EQ(lines.value("quantity").toDouble(), 2.0);  // every refusal left the value alone
    EXPECT_EQ(lines.value("amount").toDouble(), 50.0);
    EXPECT_EQ(ui::parseInput(&quantity, " 12.5 ").toDouble(), 12.5);
    lines.setValue("quantity", " 3.25");
    EXPECT_EQ(lines.value("quantity").toDouble(), 3.25);
    lines.setValue("quantity", "");
    EXPECT_TRUE(lines.field("quantity").isNull());
}

// One rule for every transaction the module opens: a transaction the engine gave up runs
// again from the start, a few times; anything else ends it at once; nothing stays written
// but what the work committed.
TEST_P(ClientDb, TransactionRunsAgainOnlyWhenTheEngineGaveItUp) {
    const struct {
        const char* why;
        int givenUp;       // runs that end as given up by the engine
        bool busy;         // a run that ends as a lock held too long
        bool refused;      // a run that ends with a statement refused
        bool commit;       // the work commits
        int runs;          // how many times the work ran
        bool stored;       // the line of the last run is stored
        const char* ends;  // what the caller is told: "", "busy" or "refused"
    } cases[] = {
        {"committed at once", 0, false, false, true, 1, true, ""},
        {"given up twice, then through", 2, false, false, true, 3, true, ""},
        {"given up every time", 99, false, false, true, Table::applyAttempts, false, "busy"},
        {"a lock held too long is not run again", 0, true, false, true, 1, false, "busy"},
        {"a refused statement is not run again", 0, false, true, true, 1, false, "refused"},
        {"left without committing", 0, false, false, false, 1, false, ""},
    };
    int sequence = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ++sequence;
        int runs = 0;
        QString told;
        try {
            const int answer = runTransaction(conn, [&](TransactionScope& transaction) {
                ++runs;
                conn.run(
                    "insert into orderb (orderno, goodno, sequence) values "
                    "('P1001A26000001', 'T', :s)",
                    {{"s", sequence}});
                if (runs <= c.givenUp) throw RetryableError("gave up");
                if (c.busy) throw BusyError("locked");
                if (c.refused) throw DbError("refused");
                if (c.commit) transaction.commit();
                return runs;
            });
            EXPECT_EQ(answer, c.runs) << "the work's answer comes back";
        } catch (const BusyError& e) {
            told = "busy";
            EXPECT_EQ(e.message(), BusyError::text());
            EXPECT_EQ(dynamic_cast<const RetryableError*>(&e), nullptr) << "it would run again";
        } catch (const DbError&) {
            told = "refused";
        }
        EXPECT_EQ(told, c.ends);
        EXPECT_EQ(runs, c.runs);
        EXPECT_FALSE(conn.inTransaction());
        EXPECT_EQ(conn.selectValue("select count(*) from orderb where sequence = :sequence",
                                   {{"sequence", sequence}})
                      .toInt(),
                  c.stored ? 1 : 0);
    }
}

TEST(EngineChoice, ServerNamePicksTheEngine) {
    const struct {
        const char* server;
        Engine engine;
    } cases[] = {
        {"sqlite:/data/demo", Engine::Sqlite},
        {"/data/demo", Engine::Sqlite},
        {"./demo", Engine::Sqlite},
        {"postgres://db1:5433", Engine::Postgres},
        {"postgres://db1", Engine::Postgres},
        {"SRV-SQL01", Engine::SqlServer},
    };
    for (const auto& c : cases) EXPECT_EQ(engineForServer(c.server), c.engine) << c.server;
}

TEST(Gbk, WidthsCountTwoBytesForChinese) {
    EXPECT_EQ(gbk::byteLength("上海A"), 5);
    EXPECT_EQ(gbk::truncate("上海市", 5), "上海");  // never half a character
    EXPECT_EQ(gbk::padFixed("上海", 6), "上海  ");
    EXPECT_EQ(gbk::padFixed("ABCDEFG", 4), "ABCD");
    EXPECT_EQ(gbk::rtrim("B   "), "B");
    const QByteArray bytes = gbk::encode("收购合同");
    EXPECT_EQ(bytes.size(), 8);
    EXPECT_EQ(bytes.left(2), QByteArray("\xca\xd5"));  // 收 in code page 936
    EXPECT_EQ(gbk::decode(bytes), "收购合同");
}

}  // namespace
