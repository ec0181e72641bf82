// Saving a contract through the client layer on each engine, against the demo company:
// what another workstation changed meanwhile fails the save, only what the user changed is
// written, stored values come back exactly as stored, and a busy database or a conflict
// reaches the user as the module's own message with every change still pending.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <ctime>

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/table.h"
#include "support/demo_db.h"
#include "support/zone_guard.h"

using namespace corvane::db;
using corvane::test::DemoDb;

namespace {

const QString kContract = QStringLiteral("PS101E26000001");  // three lines in the demo

using corvane::test::ZoneGuard;

std::string wallText(const QDateTime& dt) {
    return dt.toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
}

class EngineSave : public ::testing::TestWithParam<corvane::test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<DemoDb>(GetParam());
    }

    void connect(Connection& c, const QString& tag, const QStringList& extra = {}) {
        c.params() << "HOST NAME=" + tag << "USER NAME=" + demo->user()
                   << "SERVER NAME=" + demo->server()
                   << "DATABASE NAME=" + demo->dbName("ctr_current") << "OPEN MODE=READ/WRITE"
                   << extra;
        c.open();
        corvane::test::useStatementPath(c, GetParam());
    }

    // The contract's header and lines as the editor reads them.
    using Contract = ContractTables;

    // One value read straight from the database, past the client layer.
    QVariant stored(const QString& sql, const QVariantList& values = {kContract}) {
        QSqlQuery q(demo->open("ctr_current"));
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values) q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    // A statement (or several) sent as they are, on a connection of its own.
    void run(QSqlDatabase db, const QString& sql) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    void store(const QString& sql, const QVariantList& values = {kContract}) {
        QSqlQuery q(demo->open("ctr_current"));
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    std::unique_ptr<DemoDb> demo;
    Connection ord{"dbOrd"};
    Connection other{"dbOrd"};
};

INSTANTIATE_TEST_SUITE_P(Engines, EngineSave, corvane::test::enginesAndStatementPaths());

// A manager signs the contract on another workstation while this one changes a line: the
// line-only save checks the header as read and fails, the signature stands.
TEST_P(EngineSave, LineOnlySaveFailsWhenTheHeaderChangedMeanwhile) {
    connect(ord, "WS1,S101,Ctr5.4");
    connect(other, "WS2,M001,Ctr5.4");
    Contract mine(ord, kContract);
    {
        Contract manager(other, kContract);
        manager.header.edit();
        manager.header.setValue("comments", "经理改过");
        manager.header.post();
        Table::applyUpdates(other, {&manager.lines, &manager.header});
    }
    const double before = stored(
                              "select quantity from orderb where rtrim(orderno) = ? "
                              "and sequence = 10")
                              .toDouble();
    mine.lines.edit();
    mine.lines.setValue("quantity", before + 5);
    mine.lines.post();
    EXPECT_THROW(Table::applyUpdates(ord, {&mine.lines, &mine.header}, {&mine.header}),
                 ConflictError);
    EXPECT_FALSE(ord.inTransaction());
    EXPECT_TRUE(mine.lines.updatesPending());
    EXPECT_EQ(
        stored("select quantity from orderb where rtrim(orderno) = ? and sequence = 10").toDouble(),
        before);
    EXPECT_EQ(stored("select comments from ordera where rtrim(orderno) = ?").toString(),
              QStringLiteral("经理改过"));

    // Read again, the same change goes through with the header checked.
    Table::cancelUpdates({&mine.header, &mine.lines});
    mine.lines.edit();
    mine.lines.setValue("quantity", before + 5);
    mine.lines.post();
    Table::applyUpdates(ord, {&mine.lines, &mine.header}, {&mine.header});
    EXPECT_EQ(
        stored("select quantity from orderb where rtrim(orderno) = ? and sequence = 10").toDouble(),
        before + 5);
}

// A save writes only the columns the user changed; the others keep the form another
// program stored them in, and the next save still finds the row by that form.
TEST_P(EngineSave, OnlyChangedColumnsAreWrittenAndOthersKeepTheirStoredForm) {
    const bool sqlite = GetParam() == Engine::Sqlite;
    QString probe;
    if (sqlite) {
        // Unpadded fixed text, a date-time without milliseconds, a value longer than its
        // column: SQLite keeps each as given.
        store(
            "update ordera set sign_site = 'AB', numc = 'EX1', inputdate = "
            "'2026-03-02 09:31:00', supplier = 'F0012345' where rtrim(orderno) = ?");
        probe =
            "select quote(sign_site) || quote(numc) || quote(inputdate) || quote(supplier) "
            "|| quote(telephone) from ordera where rtrim(orderno) = ?";
    } else {
        // The server refuses a value longer than its column; unpadded text it keeps.
        store(
            "update ordera set sign_site = 'AB', numc = 'EX1', telephone = ' 0574 ' "
            "where rtrim(orderno) = ?");
        probe =
            "select concat_ws('|', quote_nullable(sign_site), quote_nullable(numc), "
            "quote_nullable(inputdate::text), quote_nullable(supplier), "
            "quote_nullable(telephone)) from ordera where rtrim(orderno) = ?";
    }
    const std::string before = stored(probe).toString().toStdString();
    connect(ord, "WS1,S101,Ctr5.4");
    Contract c(ord, kContract);
    for (double amount : {1234.5, 2345.5}) {
        // The second save finds the row by the forms the first one left.
        c.header.edit();
        c.header.setValue("total_amount", amount);
        c.header.setValue("sign_site", "AB");  // the same text, typed again: not a change
        c.header.post();
        ASSERT_NO_THROW(Table::applyUpdates(ord, {&c.lines, &c.header}, {&c.header})) << amount;
    }
    EXPECT_EQ(stored(probe).toString().toStdString(), before);
    EXPECT_EQ(stored("select total_amount from ordera where rtrim(orderno) = ?").toDouble(),
              2345.5);
}

// Date-times are wall times on every engine: one the workstation's clock skips (New York
// moving to summer time) is read as stored, survives saves of other columns untouched, and
// one written by the client keeps its milliseconds and is found again by the next save.
TEST_P(EngineSave, DateTimesAreWallTimesWhateverTheWorkstationZone) {
    const ZoneGuard zone("America/New_York");
    const bool sqlite = GetParam() == Engine::Sqlite;
    store("update ordera set signdate = '2026-03-08 02:30:00' where rtrim(orderno) = ?");
    const QString probe = sqlite ? "select signdate || '|' || inputdate from ordera where "
                                   "rtrim(orderno) = ?"
                                 : "select signdate::text || '|' || inputdate::text from ordera "
                                   "where rtrim(orderno) = ?";
    const QString inputBefore = stored(probe).toString().section('|', 1);
    connect(ord, "WS1,S101,Ctr5.4");
    Contract c(ord, kContract);
    EXPECT_EQ(wallText(c.header.field("signdate").asDateTime()), "2026-03-08 02:30:00.000");

    c.header.edit();
    c.header.setValue("total_amount", 77.5);
    c.header.post();
    ASSERT_NO_THROW(Table::applyUpdates(ord, {&c.lines, &c.header}, {&c.header}));
    EXPECT_EQ(stored(probe).toString().toStdString(),
              ("2026-03-08 02:30:00|" + inputBefore).toStdString());

    const QDateTime skipped(QDate(2026, 3, 8), QTime(2, 45, 10, 123), Qt::UTC);
    c.header.edit();
    c.header.setValue("inputdate", skipped);
    c.header.post();
    ASSERT_NO_THROW(Table::applyUpdates(ord, {&c.lines, &c.header}, {&c.header}));
    EXPECT_EQ(stored(probe).toString().section('|', 1), "2026-03-08 02:45:10.123");
    c.header.edit();
    c.header.setValue("total_amount", 78.5);
    c.header.post();
    ASSERT_NO_THROW(Table::applyUpdates(ord, {&c.lines, &c.header}, {&c.header}));

    // A local time of the workstation goes in as the wall time it shows.
    c.header.edit();
    c.header.setValue("signdate", QDateTime(QDate(2026, 7, 1), QTime(9, 15)));
    c.header.post();
    Table::applyUpdates(ord, {&c.lines, &c.header}, {&c.header});
    EXPECT_EQ(stored(probe).toString().section('|', 0, 0).left(19), "2026-07-01 09:15:00");

    Contract again(ord, kContract);
    EXPECT_EQ(wallText(again.header.field("inputdate").asDateTime()), "2026-03-08 02:45:10.123");
    EXPECT_EQ(again.header.value("total_amount").toDouble(), 78.5);
}

// Two workstations change the same line: the second save is told in the module's words,
// the first change stands, the second stays pending to be abandoned.
TEST_P(EngineSave, SecondWorkstationGetsTheConflictMessageAndKeepsItsChange) {
    connect(ord, "WS1,S101,Ctr5.4");
    connect(other, "WS2,S101,Ctr5.4");
    Contract first(ord, kContract), second(other, kContract);
    const QString line = "select quantity from orderb where rtrim(orderno) = ? and sequence = 10";
    const double q0 = stored(line).toDouble();
    for (Contract* c : {&first, &second}) {
        c->lines.edit();
        c->lines.setValue("quantity", q0 + (c == &first ? 1 : 2));
        c->lines.post();
    }
    Table::applyUpdates(ord, {&first.lines, &first.header}, {&first.header});
    try {
        Table::applyUpdates(other, {&second.lines, &second.header}, {&second.header});
        FAIL() << "the second save went through";
    } catch (const ConflictError& e) {
        EXPECT_EQ(e.message(), "该合同已被其他用户修改，请放弃后重新读取再改。");
    }
    EXPECT_EQ(stored(line).toDouble(), q0 + 1);
    EXPECT_TRUE(second.lines.updatesPending());
    EXPECT_EQ(second.lines.value("quantity").toDouble(), q0 + 2);
    EXPECT_FALSE(other.inTransaction());

    // A line the first workstation deleted meanwhile is a conflict too.
    Table::cancelUpdates({&second.header, &second.lines});  // read again: the line at 10
    first.lines.remove();
    Table::applyUpdates(ord, {&first.lines, &first.header}, {&first.header});
    second.lines.edit();
    second.lines.setValue("quantity", 5.0);
    second.lines.post();
    EXPECT_THROW(Table::applyUpdates(other, {&second.lines, &second.header}, {&second.header}),
                 ConflictError);
    EXPECT_TRUE(second.lines.updatesPending());
}

// Another workstation holds the database (SQLite) or the contract's row (PostgreSQL) past
// the wait: the save fails with the module's message, the engine's text apart, every
// change pending; once the other lets go the same save goes through.
TEST_P(EngineSave, BusyDatabaseIsToldInTheModulesWordsAndTheChangesStay) {
    connect(ord, "WS1,S101,Ctr5.4", {"BUSY TIMEOUT=200"});
    Contract c(ord, kContract);
    c.lines.edit();
    c.lines.setValue("quantity", 4321.0);
    c.lines.post();

    QSqlDatabase holder = demo->open("ctr_current");
    if (GetParam() == Engine::Sqlite) {
        run(holder, "BEGIN IMMEDIATE");
    } else {
        ASSERT_TRUE(holder.transaction());
        run(holder, "select 1 from ordera where rtrim(orderno) = 'PS101E26000001' for update");
    }
    try {
        Table::applyUpdates(ord, {&c.lines, &c.header}, {&c.header});
        FAIL() << "saved through the other workstation's lock";
    } catch (const BusyError& e) {
        EXPECT_EQ(e.message(), "数据库正忙，修改仍保留，请稍后再存盘。");
        EXPECT_FALSE(e.detail().isEmpty());
        EXPECT_FALSE(e.message().contains(e.detail()));
    }
    EXPECT_TRUE(c.lines.updatesPending());
    EXPECT_FALSE(ord.inTransaction());
    if (GetParam() == Engine::Sqlite)
        run(holder, "ROLLBACK");
    else
        ASSERT_TRUE(holder.rollback());
    Table::applyUpdates(ord, {&c.lines, &c.header}, {&c.header});
    EXPECT_FALSE(c.lines.updatesPending());
    EXPECT_EQ(
        stored("select quantity from orderb where rtrim(orderno) = ? and sequence = 10").toDouble(),
        4321.0);
}

// PostgreSQL rolls a transaction back to let another through (serialization failure,
// deadlock): the save runs again, a bounded number of times, and then tells the user the
// database is busy with everything still pending.
class PostgresRetry : public EngineSave {};

INSTANTIATE_TEST_SUITE_P(Engines, PostgresRetry,
                         ::testing::Values(corvane::test::EngineCase{Engine::Postgres},
                                           corvane::test::EngineCase{Engine::Postgres, true}));

TEST_P(PostgresRetry, SaveRunsAgainWhenTheServerGivesUpTheTransaction) {
    // The first two line updates fail as the server fails a transaction it gave up.
    demo->giveUpTransactions("ctr_current", "orderb", 2);
    connect(ord, "WS1,S101,Ctr5.4");
    Contract c(ord, kContract);
    c.lines.edit();
    c.lines.setValue("quantity", 77.0);
    c.lines.post();
    Table::applyUpdates(ord, {&c.lines, &c.header}, {&c.header});
    EXPECT_FALSE(c.lines.updatesPending());
    EXPECT_EQ(stored("select last_value from give_up_count", {}).toInt(), 3);

    demo->giveUpTransactions("ctr_current", "orderb", 1000, "40P01");
    c.lines.edit();
    c.lines.setValue("quantity", 78.0);
    c.lines.post();
    try {
        Table::applyUpdates(ord, {&c.lines, &c.header}, {&c.header});
        FAIL() << "saved through a server that gives up every time";
    } catch (const BusyError& e) {
        EXPECT_EQ(e.message(), "数据库正忙，修改仍保留，请稍后再存盘。");
        EXPECT_TRUE(e.detail().contains("gave up the transaction")) << e.detail().toStdString();
    }
    EXPECT_EQ(stored("select last_value from give_up_count", {}).toInt(), Table::applyAttempts);
    EXPECT_TRUE(c.lines.updatesPending());
    EXPECT_EQ(
        stored("select quantity from orderb where rtrim(orderno) = ? and sequence = 10").toDouble(),
        77.0);
}

// A new contract of 200 lines goes in as 201 inserts; a one-field change of it sends one
// update that sets that field alone, with the header checked by one more statement, and
// nothing at all for the 199 lines left as they were.
TEST_P(EngineSave, SaveSendsOneStatementPerChangedRowAndNothingForTheRest) {
    connect(ord, "WS1,S101,Ctr5.4");
    QStringList sent;
    ord.setStatementObserver(
        [&](const QString& sql, const QVariantMap&) { sent << sql.simplified().toLower(); });
    const QString no = "PS101E26000900";
    {
        Contract c(ord, no);
        ASSERT_TRUE(c.header.isEmpty());
        c.header.append();
        c.header.setValue("orderno", no);
        c.header.setValue("numc", "EX26E900");
        c.header.post();
        for (int i = 1; i <= 200; ++i) {
            c.lines.append();
            c.lines.setValue("goodno", QString("G%1").arg(i));
            c.lines.setValue("sequence", i * 10);
            c.lines.setValue("quantity", double(i));
            c.lines.post();
        }
        sent.clear();
        const quint64 before = ord.statementCount();
        Table::applyUpdates(ord, {&c.lines, &c.header});
        EXPECT_EQ(ord.statementCount() - before, 201u);
        EXPECT_EQ(sent.filter(QRegularExpression("^insert into orderb ")).size(), 200);
        EXPECT_EQ(sent.filter(QRegularExpression("^insert into ordera ")).size(), 1);
    }
    Contract c(ord, no);
    ASSERT_EQ(c.lines.recordCount(), 200);
    c.lines.moveTo(137);
    c.lines.edit();
    c.lines.setValue("quantity", 1000.5);
    c.lines.post();
    c.lines.moveTo(20);
    c.lines.edit();
    c.lines.setValue("goodno", "G21");  // typed again as it was: no change
    c.lines.post();
    sent.clear();
    Table::applyUpdates(ord, {&c.lines});
    ASSERT_EQ(sent.size(), 1) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.at(0).startsWith("update orderb set \"quantity\" = ? where "))
        << sent.at(0).toStdString();
    EXPECT_EQ(
        stored("select quantity from orderb where rtrim(orderno) = ? and sequence = 1380", {no})
            .toDouble(),
        1000.5);

    c.lines.edit();
    c.lines.setValue("quantity", 1001.5);
    c.lines.post();
    sent.clear();
    Table::applyUpdates(ord, {&c.lines, &c.header}, {&c.header});
    ASSERT_EQ(sent.size(), 2) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.at(0).startsWith("update ordera set \"orderno\" = \"orderno\" where "));
    EXPECT_TRUE(sent.at(1).startsWith("update orderb set \"quantity\" = ? where "));
}

}  // namespace
