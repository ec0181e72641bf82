// The client layer on each engine against the demo company: a saved contract is found
// again by the values it was read with, another user's change fails the apply, the
// dictionary connection refuses writes; on PostgreSQL the server lists the host tag.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/key_list.h"
#include "platform/db/statements.h"
#include "platform/db/table.h"
#include "support/demo_db.h"
#include "support/zone_guard.h"

using corvane::db::ConflictError;
using corvane::db::Connection;
using corvane::db::DbError;
using corvane::db::Engine;
using corvane::db::Table;
using corvane::gbk::padFixed;
using corvane::test::DemoDb;

namespace {

class EngineClient : public ::testing::TestWithParam<corvane::test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<DemoDb>(GetParam());
        path = GetParam();
    }
    void connect(Connection& c, const QString& db, const QString& tag, bool readOnly = false) {
        c.params() << "HOST NAME=" + tag << "PASSWORD="
                   << "USER NAME=" + demo->user() << "SERVER NAME=" + demo->server()
                   << "DATABASE NAME=" + demo->dbName(db) << "APPLICATION NAME=Corvane"
                   << (readOnly ? "OPEN MODE=READ ONLY" : "OPEN MODE=READ/WRITE")
                   << "MAX QUERY TIME=300";
        c.open();
        corvane::test::useStatementPath(c, path);
    }
    // The header table restricted to one contract, as the editor reads it.
    void openHeader(Table& t, const QString& orderno) {
        t.setTableName("dbo.ordera");
        t.setIndexFieldNames("orderno");
        t.setRange({orderno}, {orderno});
        t.open();
        ASSERT_EQ(t.recordCount(), 1);
    }
    QVariant scalar(const QString& db, const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(demo->open(db));
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values) q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }

    std::unique_ptr<DemoDb> demo;
    corvane::test::EngineCase path{Engine::Sqlite};  // the statement path of connect()
    Connection ord{"dbOrd"};
    Connection other{"dbOrd"};
};

INSTANTIATE_TEST_SUITE_P(Engines, EngineClient, corvane::test::enginesAndStatementPaths());

TEST_P(EngineClient, SavedValuesAreReadBackAndFindTheRowAgain) {
    connect(ord, "ctr_current", "WS1,S101,Ctr5.4");
    const QString no = "PS101E26000001";  // open: a signed one refuses the change
    const QDateTime signedAt(QDate(2026, 3, 5), QTime(14, 30, 15, 123));
    const double amount = 0.1 + 0.2 + 98765.4321;  // no short decimal form
    {
        Table header(&ord, "tbA");
        openHeader(header, no);
        for (int round = 0; round < 2; ++round) {
            // The second round finds the row by the values the first one wrote.
            header.edit();
            header.setValue("signdate", signedAt.addSecs(round));
            header.setValue("total_amount", amount + round);
            header.setValue("sign_site", QString("宁波 北仑%1").arg(round));
            header.setValue("comments", "第一行\r\n第二行 ");
            header.post();
            ASSERT_NO_THROW(header.applyUpdates()) << round;
        }
    }
    Table again(&ord, "tbA");
    openHeader(again, no);
    // The wall time as set, in whatever zone the test runs.
    EXPECT_EQ(again.field("signdate").asDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz"),
              signedAt.addSecs(1).toString("yyyy-MM-dd HH:mm:ss.zzz"));
    EXPECT_EQ(again.value("total_amount").toDouble(), amount + 1);
    // Fixed-width text comes back padded to its width in GBK bytes.
    EXPECT_EQ(again.value("sign_site").toString(), padFixed("宁波 北仑1", 20));
    EXPECT_EQ(again.value("comments").toString(), "第一行\r\n第二行 ");
    // A value that does not fit its column is cut at a character, never inside one.
    again.edit();
    again.setValue("supplier", "F00件1");
    again.post();
    again.applyUpdates();
    EXPECT_EQ(scalar("ctr_current", "select supplier from ordera where rtrim(orderno)=?", {no})
                  .toString(),
              "F00件");
}

TEST_P(EngineClient, NewLineGetsItsServerIdAndIsFoundAgain) {
    connect(ord, "ctr_current", "WS1,S101,Ctr5.4");
    Table lines(&ord, "TbB");
    lines.setTableName("dbo.orderb");
    lines.setIndexFieldNames("orderno;sequence");
    lines.setRange({"PS101E26000001"}, {"PS101E26000001"});
    lines.open();
    const int before = lines.recordCount();
    lines.append();
    lines.setValue("orderno", "PS101E26000001");
    lines.setValue("goodno", "NEW-1");
    lines.setValue("sequence", 990);
    lines.setValue("quantity", 12.5);
    lines.post();
    lines.applyUpdates();
    const QVariant id = lines.value("id");
    ASSERT_FALSE(id.isNull());
    EXPECT_GT(id.toInt(), 0);
    lines.edit();
    lines.setValue("quantity", 13.0);
    lines.post();
    lines.applyUpdates();
    EXPECT_EQ(scalar("ctr_current", "select quantity from orderb where id=?", {id}).toDouble(),
              13.0);
    lines.refresh();
    EXPECT_EQ(lines.recordCount(), before + 1);
}

TEST_P(EngineClient, RowChangedByAnotherUserFailsTheApplyAndStaysPending) {
    connect(ord, "ctr_current", "WS1,S101,Ctr5.4");
    connect(other, "ctr_current", "WS2,S102,Ctr5.4");
    const QString no = "PS101E26000001";
    Table mine(&ord, "tbA"), theirs(&other, "tbA");
    openHeader(mine, no);
    openHeader(theirs, no);

    theirs.edit();
    theirs.setValue("sign_site", "上海");
    theirs.post();
    theirs.applyUpdates();

    mine.edit();
    mine.setValue("total_amount", 1.0);
    mine.post();
    EXPECT_THROW(mine.applyUpdates(), ConflictError);
    EXPECT_TRUE(mine.updatesPending());
    EXPECT_FALSE(ord.inTransaction());
    EXPECT_EQ(corvane::gbk::rtrim(
                  scalar("ctr_current", "select sign_site from ordera where rtrim(orderno)=?", {no})
                      .toString()),
              "上海");
    EXPECT_NE(scalar("ctr_current", "select total_amount from ordera where rtrim(orderno)=?", {no})
                  .toDouble(),
              1.0);
}

TEST_P(EngineClient, DictionaryConnectionRefusesWrites) {
    Connection pub("dbOrdPub");
    connect(pub, "pubdict", "WS1,S101--Ctr--Dict", true);
    const int units = scalar("pubdict", "select count(*) from units").toInt();
    EXPECT_THROW(pub.exec("insert into units(code,name) values(:c,:n)",
                          {{"c", padFixed("BOX", 5)}, {"n", padFixed("盒", 20)}}),
                 DbError);
    EXPECT_THROW(pub.exec("delete from units"), DbError);
    EXPECT_EQ(scalar("pubdict", "select count(*) from units").toInt(), units);
    // Reading still works.
    QSqlQuery q = pub.exec(pub.statement("qrUnit"));
    EXPECT_TRUE(q.next());
}

TEST_P(EngineClient, UnknownDatabaseFailsTheConnection) {
    Connection c("dbOrd");
    c.params() << "USER NAME=" + demo->user() << "SERVER NAME=" + demo->server()
               << "DATABASE NAME=" + demo->dbName("no_such_db");
    EXPECT_THROW(c.open(), DbError);
    EXPECT_FALSE(c.isOpen());
}

// ---- PostgreSQL session settings ---------------------------------------------------------

class PostgresSession : public EngineClient {
  protected:
    void SetUp() override {}  // not over engines: the test itself asks for PostgreSQL
};

TEST_F(PostgresSession, ServerShowsTheHostTagAndKeepsTheQueryTimeLimit) {
    CORVANE_REQUIRE_ENGINE(Engine::Postgres);
    demo = std::make_unique<DemoDb>(Engine::Postgres);
    // Blanks, quotes and separators of a workstation name reach the server unchanged.
    const QString tag = "PC 'A'\\B,S101,Ctr5.4";
    connect(ord, "ctr_current", tag);
    QSqlQuery q = ord.exec(
        "select application_name, current_setting('statement_timeout'), "
        "current_setting('default_transaction_read_only') from pg_stat_activity "
        "where pid = pg_backend_pid()");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), tag);
    EXPECT_EQ(q.value(1).toString(), "5min");
    EXPECT_EQ(q.value(2).toString(), "off");
    QSqlQuery wait = ord.exec("select current_setting('lock_timeout')");
    ASSERT_TRUE(wait.next());
    EXPECT_EQ(wait.value(0).toString(), "5s");  // the busy timeout the connection was given

    // The server's own message, for the general error report.
    try {
        ord.exec("select * from no_such_table");
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("relation \"no_such_table\" does not exist"))
            << e.message().toStdString();
    }
}

TEST_F(PostgresSession, SessionRunsInTheWorkstationsZoneOrItsOffset) {
    CORVANE_REQUIRE_ENGINE(Engine::Postgres);
    demo = std::make_unique<DemoDb>(Engine::Postgres);
    struct Case {
        const char* why;
        const char* zone;
        QString session;  // the server's TimeZone setting
    };
    const Case cases[] = {
        {"a zone the server knows goes by its name", "Asia/Shanghai", "Asia/Shanghai"},
        {"a zone the server does not know goes by its offset (glibc takes it for UTC)",
         "Corvane/Nowhere", "CLT+0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const corvane::test::ZoneGuard zone(c.zone);
        Connection conn("dbOrd");
        connect(conn, "ctr_current", "WS1,S101,Ctr5.4");
        QSqlQuery q = conn.exec("select current_setting('TimeZone')");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), c.session);
        conn.close();
    }
}

// Moving from contract to contract binds new values to the header and line selects made
// at the first move: two statements a move, nothing prepared again on the server.
TEST_P(EngineClient, MovesBindTheSelectsMadeOnceAndReadEachContractsOwnRows) {
    connect(ord, "ctr_current", "WS1,S101,Ctr5.4");
    corvane::db::ContractTables contract(ord, "PS101E26000001");
    Table &header = contract.header, &lines = contract.lines;
    ASSERT_EQ(header.recordCount(), 1);
    const QString preparedOnServer =
        "select count(*) from pg_prepared_statements where name like 'corvane%'";
    const bool postgres = ord.engine() == Engine::Postgres;
    const int preparedBefore = postgres ? ord.selectValue(preparedOnServer).toInt() : 0;
    const QStringList contracts = {"PS101E26000002", "PS101E25000010", "PS101E26000001"};
    for (int round = 0; round < 3; ++round) {
        for (const QString& no : contracts) {
            const quint64 before = ord.statementCount();
            header.setRange({no}, {no});
            header.applyRange();
            EXPECT_EQ(ord.statementCount() - before, 2u) << no.toStdString();
            ASSERT_EQ(header.recordCount(), 1);
            EXPECT_EQ(header.field("orderno").text(), no);
            const int stored =
                scalar("ctr_current", "select count(*) from orderb where rtrim(orderno) = ?", {no})
                    .toInt();
            EXPECT_EQ(lines.recordCount(), stored) << no.toStdString();
            for (int r = 0; r < lines.recordCount(); ++r)
                EXPECT_EQ(lines.rowValue(r, lines.fieldIndex("orderno")).toString().trimmed(), no);
        }
    }
    if (postgres) {
        EXPECT_EQ(ord.selectValue(preparedOnServer).toInt(), preparedBefore);
        // The header's select stays prepared on the session, once (by the driver, on the
        // generic path, as the text of its PREPARE).
        EXPECT_EQ(ord.selectValue("select count(*) from pg_prepared_statements "
                                  "where statement like '%select %from ordera where%' "
                                  "and statement not like '%pg_prepared_statements%'")
                      .toInt(),
                  1);
    }
}

// The engine's own path hands each row over as the driver would: the same values of the same
// types as the generic path, column for column, nulls as no value at all, the result's
// columns described alike, and the same text where a list is read as text. Both run against
// the same stored rows in one test.
class StatementPaths : public EngineClient {};

INSTANTIATE_TEST_SUITE_P(Engines, StatementPaths, corvane::test::bothEngines());

TEST_P(StatementPaths, OwnPathGivesEachValueAsTheDriverWould) {
    Connection generic{"dbOrd"};
    connect(ord, "ctr_current", "WS1,S101,Ctr5.4");
    connect(generic, "ctr_current", "WS2,S101,Ctr5.4");
    corvane::db::GenericStatementPath::use(generic);
    // A contract with every column of both tables set, signed and applied ones, and the
    // literals of every kind a statement of the module computes.
    namespace stmt = corvane::db::stmt;
    const struct {
        const char* why;
        QString sql;
        bool asText;  // also read as text, as a list is (date-times are not read so)
    } cases[] = {
        {"every header column", "select * from ordera order by orderno", false},
        {"every line column", "select * from orderb order by orderno, sequence", false},
        {"a date-time read as text, as the tables read them",
         "select orderno, inputdate" + QString(GetParam() == Engine::Postgres ? "::text" : "") +
             " as d from ordera order by orderno",
         true},
        {"computed values and nulls of each kind",
         "select 1 as i, 2.5 as f, 'text' as t, null as n, count(*) as c, "
         "sum(quantity) as q, max(amount) as a from orderb",
         true},
        {"the key list's select",
         ord.statement(stmt::qrKeySelect) + ord.statement(stmt::qrKeyFrom) +
             ord.statement(stmt::qrKeyWhereC) + ord.statement(stmt::qrKeyOrder),
         true},
    };
    auto rows = [](Connection& c, const QString& sql, QList<corvane::db::ColumnInfo>& columns) {
        QList<QVector<QVariant>> out;
        columns = c.select(sql, {}, [&](QVector<QVariant>& v) { out.append(v); });
        return out;
    };
    auto texts = [](Connection& c, const QString& sql) {
        QStringList out;
        c.selectText(sql, {}, [&](const char* const* t, const int* n, int count) {
            for (int i = 0; i < count; ++i)
                out << (t[i] ? QString::fromUtf8(t[i], n[i]) : QStringLiteral("<null>"));
        });
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QList<corvane::db::ColumnInfo> ownColumns, driverColumns;
        const auto own = rows(ord, c.sql, ownColumns);
        const auto driver = rows(generic, c.sql, driverColumns);
        ASSERT_EQ(own.size(), driver.size());
        ASSERT_FALSE(own.isEmpty());
        ASSERT_EQ(ownColumns.size(), driverColumns.size());
        for (int col = 0; col < ownColumns.size(); ++col) {
            EXPECT_EQ(ownColumns[col].name, driverColumns[col].name);
            EXPECT_EQ(ownColumns[col].kind, driverColumns[col].kind)
                << ownColumns[col].name.toStdString();
        }
        for (int r = 0; r < own.size(); ++r)
            for (int col = 0; col < own[r].size(); ++col) {
                const QVariant& v = own[r][col];
                const QVariant& w = driver[r][col];
                const std::string where = ownColumns[col].name.toStdString() + " of row " +
                                          std::to_string(r) + ": " + v.toString().toStdString() +
                                          " / " + w.toString().toStdString();
                EXPECT_EQ(v.metaType(), w.metaType())
                    << where << " " << v.typeName() << " / " << w.typeName();
                EXPECT_EQ(v, w) << where;
                EXPECT_EQ(v.isValid(), !v.isNull()) << where << ": a null is no value at all";
                EXPECT_EQ(w.isValid(), !w.isNull()) << where << ": a null is no value at all";
            }
        if (c.asText) {
            EXPECT_EQ(texts(ord, c.sql), texts(generic, c.sql));
        }
    }
}

// Named values reach a server as numbered parameters; a name used in two places gets two
// numbers so the server types each place by itself, and quoted text and casts stay as
// they are.
TEST_P(EngineClient, LongListsComeWholeAndInOrderAcrossBatches) {
    // A server hands a long list over in batches (or whole, when asked); the rows around
    // each batch's end and a list that ends on one are where a row would go missing or
    // come twice.
    connect(ord, "ctr_current", "WS1,S101,Ctr5.4");
    using Read = corvane::db::Statement::TextRead;
    for (const Read how : {Read::Batched, Read::Whole}) {
        SCOPED_TRACE(how == Read::Batched ? "batched" : "whole");
        corvane::db::KeyList list(&ord, "qrKey");
        list.setTextRead(how);
        const QString numbers =
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < :last) "
            "select i, 'T' || i as t from n order by i";
        list.setSql(numbers);
        for (int last : {1, 16383, 16384, 16385, 32768, 40001}) {
            list.close();
            list.setParam("last", last);
            list.open();
            ASSERT_EQ(list.recordCount(), last);
            EXPECT_EQ(list.rowValue(0, 1).toString(), "T1");
            EXPECT_EQ(list.rowValue(last - 1, 1).toString(), "T" + QString::number(last));
            if (last > 16384) {
                EXPECT_EQ(list.rowValue(16384, 0).toString(), "16385");
            }
        }

        // Read inside a transaction of the caller's, the list leaves it open and working.
        ord.begin();
        list.refresh();
        EXPECT_EQ(list.recordCount(), 40001);
        EXPECT_TRUE(ord.inTransaction());
        ord.rollback();

        // A row the server cannot make, past the first batch: the reading fails as a whole
        // and the connection reads again afterwards.
        list.close();
        list.setSql(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < :last) "
            "select i, case when i = 20000 then abs(-9223372036854775807 - 1) else i end as t "
            "from n");
        EXPECT_THROW(list.open(), DbError);
        EXPECT_FALSE(list.active());
        list.setSql(numbers);
        list.setParam("last", 10);
        list.open();
        EXPECT_EQ(list.recordCount(), 10);
    }
}

TEST(NamedMarkers, AreNumberedByPlaceOutsideQuotesAndCasts) {
    struct Case {
        const char* why;
        QString sql, numbered;
        QStringList names;
    };
    const Case cases[] = {
        {"plain",
         "select a from t where b = :b and c = :c",
         "select a from t where b = $1 and c = $2",
         {"b", "c"}},
        {"a name used twice gets a number in each place",
         "insert into t select :no, x from u where rtrim(k) = rtrim(:no)",
         "insert into t select $1, x from u where rtrim(k) = rtrim($2)",
         {"no", "no"}},
        {"casts and quoted colons are text",
         "select d::text, ':x', \":y\" from t where e = :e",
         "select d::text, ':x', \":y\" from t where e = $1",
         {"e"}},
        {"no markers", "select 1", "select 1", {}},
    };
    for (const Case& c : cases) {
        QStringList names;
        EXPECT_EQ(corvane::db::numberedMarkers(c.sql, names), c.numbered) << c.why;
        EXPECT_EQ(names, c.names) << c.why;
        QStringList unique = c.names;
        unique.removeDuplicates();
        EXPECT_EQ(corvane::db::markers(c.sql), unique) << c.why;
    }
}

}  // namespace
