// The server procedures on each engine, called as the module calls them: through the
// contract connection's backend (C++ in one IMMEDIATE transaction on SQLite, functions on
// the PostgreSQL server).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "sql/sqlite/procedures.h"
#include "support/demo_db.h"

using corvane::db::DbError;
using corvane::db::Engine;
using corvane::gbk::padFixed;
using corvane::test::DemoDb;
namespace procs = corvane::sqlite_procs;

namespace {

// Prepares, binds values by position, runs, and returns the first column of the first row, or a
// null QVariant when there is no row. Failures are recorded as test failures, not thrown, so the
// calling test goes on.
QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : values) q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    return q.next() ? q.value(0) : QVariant();
}

void exec(QSqlDatabase db, const QString& sql, const QVariantList& values = {}) {
    scalar(db, sql, values);
}

// Before 2003 the group is two digits ("00", "02"), 2003 to 2009 one digit, 2010 to 2029 two
// digits, and from 2030 a letter per decade (A0 to Z9). Years outside 2000 to 2289 throw DbError.
TEST(PeriodGroup, OneDigitFor2003To2009TwoDigitsTo2029ThenALetterPerDecade) {
    const struct {
        int year;
        const char* group;
    } cases[] = {{2000, "00"}, {2002, "02"}, {2003, "3"},  {2009, "9"},  {2010, "10"},
                 {2026, "26"}, {2029, "29"}, {2030, "A0"}, {2031, "A1"}, {2039, "A9"},
                 {2040, "B0"}, {2041, "B1"}, {2289, "Z9"}};
    for (const auto& c : cases) EXPECT_EQ(procs::periodGroup(c.year), c.group) << c.year;
    for (int year : {1999, 2290}) EXPECT_THROW(procs::periodGroup(year), DbError) << year;
}

// Each test gets a fresh demo database per engine and statement path. ord is a direct handle on
// ctr_current for checking results; conn is a connection named dbOrd that calls procedures as the
// module does.
class Procedures : public ::testing::TestWithParam<corvane::test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<DemoDb>(GetParam());
        ord = demo->open("ctr_current");
        conn.params() << demo->libraryParams(false);
        conn.open();
        corvane::test::useStatementPath(conn, GetParam());
    }

    // Goes through the backend as the module does; the map returned holds the output parameters by
    // name, such as @out_orderno.
    QVariantMap call(const QString& name, const QVariantMap& inputs) {
        return conn.backend().callProcedure(conn, name, inputs);
    }
    QString draw(const QString& user = "S101") {
        return call("get_next_orderno_n", {{"@user_code", user}, {"@head", "P"}})
            .value("@out_orderno")
            .toString();
    }
    // A number for S101 issued as in the given year. The module's call leaves the year to
    // the server's clock, so on PostgreSQL the function is called with its year directly.
    QString drawIn(int year) {
        if (GetParam() == Engine::Postgres) {
            QSqlQuery q = conn.exec("select out_orderno from get_next_orderno_n(:u, :h, :y)",
                                    {{"u", "S101"}, {"h", "P"}, {"y", year}});
            return q.next() ? q.value(0).toString() : QString();
        }
        // On SQLite the year is passed as an extra input to the C++ procedure.
        return call("get_next_orderno_n",
                    {{"@user_code", "S101"}, {"@head", "P"}, {"@issue_year", year}})
            .value("@out_orderno")
            .toString();
    }
    // Stored padded to 16 as the fixed-width columns keep them; numc gets the same value for every
    // contract added.
    void addContract(const QString& orderno) {
        exec(ord, "insert into ordera(orderno,numc) values(?,?)",
             {padFixed(orderno, 16), padFixed("26HF-E0001", 16)});
    }
    void reserve(const QString& orderno) {
        exec(ord, "insert into orderno_inuse_table(orderno) values(?)", {padFixed(orderno, 16)});
    }
    // rtrim on the padded column lets the unpadded number match.
    QString header(const QString& orderno, const QString& column) {
        return scalar(ord, QString("select %1 from ordera where rtrim(orderno)=?").arg(column),
                      {orderno})
            .toString();
    }
    int count(const QString& sql, const QVariantList& values = {}) {
        return scalar(ord, sql, values).toInt();
    }

    std::unique_ptr<DemoDb> demo;
    QSqlDatabase ord;
    corvane::db::Connection conn{"dbOrd"};
    // Taken from today's year, so the expected numbers follow the date the tests run.
    const QString group = procs::periodGroup(QDate::currentDate().year());
};

INSTANTIATE_TEST_SUITE_P(Engines, Procedures, corvane::test::enginesAndStatementPaths());

// The highest serial in the period is 700, from the reservation, so the next draw is 701 whatever
// the 6th character or salesman of the taken numbers.
TEST_P(Procedures, NumberFormAndReservation) {
    // Highest serial of this period: a contract whose 6th character came from its export
    // contract, and a pending reservation of another salesman.
    addContract("PS201X" + group + "000500");
    reserve("PS102Q" + group + "000700");

    const QString number = draw("S101");
    // Composed as "P", the four-character user part, a "0" placeholder, the period group, and a
    // six-digit serial.
    EXPECT_EQ(number, "PS1010" + group + "000701");
    EXPECT_LE(number.size(), 15);
    EXPECT_EQ(
        scalar(ord, "select orderno from orderno_inuse_table where rtrim(orderno)=?", {number})
            .toString(),
        padFixed(number, 16));

    const struct {
        const char* user;
        const char* part;
    } users[] = {{"S1", "S100"}, {"S10199", "S101"}, {"", "0000"}, {"A B", "A0B0"}};
    // Each draw reserves its number, so the serials continue upward from 702 across users.
    int serial = 702;
    for (const auto& u : users)
        EXPECT_EQ(draw(u.user), QString("P%1").arg(u.part) + "0" + group +
                                    QString("%1").arg(serial++, 6, 10, QChar('0')))
            << u.user;
}

TEST_P(Procedures, NeverIssuesANumberTakenWhateverItsSixthCharacter) {
    // The serials just above the counter are taken by a contract and a reservation whose
    // 6th characters differ from the placeholder.
    const QString first = draw();
    const int next = first.right(6).toInt() + 1;
    const auto numberAt = [&](int serial, QChar sixth) {
        return "PS101" + QString(sixth) + group + QString("%1").arg(serial, 6, 10, QChar('0'));
    };
    addContract(numberAt(next, 'E'));
    reserve(numberAt(next + 1, 'J'));
    // Both taken serials are skipped: next + 2 is issued, with the placeholder '0'.
    EXPECT_EQ(draw(), numberAt(next + 2, '0'));

    // A drawn number whose reservation was released without a contract is not reused.
    exec(ord, "delete from orderno_inuse_table");
    exec(ord, "delete from ordera where rtrim(orderno)=?", {numberAt(next, 'E')});
    EXPECT_EQ(draw(), numberAt(next + 3, '0'));
}

TEST_P(Procedures, RefusesWhenThePeriodsSerialsAreUsedUp) {
    // Serial 999999 is taken, so the period has no serial left.
    addContract("PS101E" + group + "999999");
    try {
        draw();
        ADD_FAILURE() << "a number was issued";
    } catch (const DbError& e) {
        // The server's own words, without the driver's decoration.
        EXPECT_EQ(e.message(), "合同号已用完: 期号 " + group + " 的六位序号已到 999999");
    }
    // The refused draw leaves no reservation behind.
    EXPECT_EQ(count("select count(*) from orderno_inuse_table"), 0);
}

// Numbers issued from 2030 on read back in the key list above those of 2010 to 2029 and
// in the order of their years; the numbers of earlier years keep their form and place.
TEST_P(Procedures, NumbersOfEveryYearSortByYearInTheKeyList) {
    // On PostgreSQL the server's group function is compared with the C++ one for every year in
    // range, joined in year order.
    if (GetParam() == Engine::Postgres) {
        // The server's groups are the embedded engine's, year for year.
        QStringList embedded;
        for (int year = 2000; year <= 2289; ++year) embedded << procs::periodGroup(year);
        EXPECT_EQ(scalar(ord,
                         "select string_agg(orderno_period_group(y), ',' order by y) "
                         "from generate_series(2000, 2289) y")
                      .toString(),
                  embedded.join(','));
    }

    QHash<int, QString> drawn;
    // Years chosen to cover one-digit, two-digit and letter groups; each drawn number is stored as
    // a contract before the next draw.
    for (int year : {2009, 2010, 2029, 2030, 2035, 2041}) {
        drawn[year] = drawIn(year);
        addContract(drawn[year]);
    }
    // The demo's highest serials are 000006 in period "9" and 000002 in period "10".
    EXPECT_EQ(drawn[2009], "PS10109000007");
    EXPECT_EQ(drawn[2010], "PS101010000003");
    EXPECT_EQ(drawn[2029], "PS101029000001");
    EXPECT_EQ(drawn[2030], "PS1010A0000001");
    EXPECT_EQ(drawn[2035], "PS1010A5000001");
    EXPECT_EQ(drawn[2041], "PS1010B1000001");
    // A letter period continues after the highest serial stored in it.
    addContract("PS201EA0000500");
    const QString next2030 = drawIn(2030);
    EXPECT_EQ(next2030, "PS1010A0000501");
    addContract(next2030);
    try {
        // 2290 lies past the last letter decade, so the server refuses with its own message.
        drawIn(2290);
        ADD_FAILURE() << "a number was issued for 2290";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "2290 年没有合同号的期号");
    }

    QSqlQuery q(ord);
    // The key list as the module builds it from the connection's statements; the line break
    // separates the where clause from the order clause.
    const QString keyList = conn.statement(corvane::db::stmt::qrKeySelect) +
                            conn.statement(corvane::db::stmt::qrKeyFrom) +
                            conn.statement(corvane::db::stmt::qrKeyWhereC) + "\r\n" +
                            conn.statement(corvane::db::stmt::qrKeyOrder);
    ASSERT_TRUE(q.exec(keyList)) << q.lastError().text().toStdString();
    QStringList order;
    while (q.next()) order << corvane::gbk::rtrim(q.value(0).toString());
    // The first seven are the letter periods and 2029, latest year first; the last five are the
    // earliest years.
    EXPECT_EQ(order.mid(0, 7), (QStringList{drawn[2041], drawn[2035], "PS201EA0000500", next2030,
                                            drawn[2030], drawn[2029], "PS201E26000007"}));
    EXPECT_EQ(order.mid(order.size() - 5), (QStringList{"PS201E10000002", drawn[2010], drawn[2009],
                                                        "PS101E9000006", "PS101E9000005"}));
}

// With the manager ticked, the letter is Z if general or on duty is also ticked, else W. Without
// the manager, either of the others gives X, and none gives a blank. Lowercase ticks count the
// same.
TEST_P(Procedures, ApplicationLetterFollowsTheTickedLevels) {
    const struct {
        const char* manager;
        const char* general;
        const char* onDuty;
        const char* letter;
    } cases[] = {
        {"Y", "Y", "Y", "Z"}, {"Y", "Y", "N", "Z"}, {"Y", "N", "Y", "Z"},
        {"Y", "N", "N", "W"}, {"N", "Y", "N", "X"}, {"N", "N", "Y", "X"},
        {"N", "Y", "Y", "X"}, {"n", "y", "n", "X"}, {"N", "N", "N", " "},
    };
    for (const auto& c : cases) {
        call("order_update_compare", {{"@update_numc", "PS101E26000001"},
                                      {"@user_name", "张伟"},
                                      {"@apply_to_depart_manager", c.manager},
                                      {"@apply_to_general_manager", c.general},
                                      {"@apply_to_on_duty", c.onDuty},
                                      {"@valid_contract", QVariant()}});
        EXPECT_EQ(header("PS101E26000001", "backup_n"), c.letter)
            << c.manager << c.general << c.onDuty;
    }
    // Each call writes one change document, nine in all; the newest one is read here.
    const QString doc =
        scalar(ord, "select document from order_change_document order by id desc").toString();
    EXPECT_TRUE(doc.startsWith("收购合同更改书\r\n合同号: PS101E26000001\r\n申请人: 张伟\r\n"))
        << doc.toStdString();
    EXPECT_TRUE(doc.contains("首次申请"));
    EXPECT_EQ(count("select count(*) from order_change_document"), 9);
}

// Both an unknown number and an empty one throw, and neither writes a document or an archive row.
TEST_P(Procedures, UnknownContractIsAnErrorThatChangesNothing) {
    const QVariantMap unknown{{"@update_numc", "PS999E26000001"}, {"@user_name", "张伟"}};
    EXPECT_THROW(call("order_update_compare", unknown), DbError);
    EXPECT_THROW(call("order_update_archieve", unknown), DbError);
    EXPECT_THROW(call("order_update_archieve", {{"@update_numc", ""}}), DbError);
    EXPECT_EQ(count("select count(*) from order_change_document"), 0);
    EXPECT_EQ(count("select count(*) from backup_ordera"), 0);
    // A later call on the same connection still succeeds, with return value 0.
    EXPECT_EQ(call("get_password_display", {{"@password", "1"}}).value("@RETURN_VALUE"), 0);
}

TEST_P(Procedures, ArchiveKeepsTheSignedContractAndOpensItAgain) {
    const QString no = "PS101E25000012";  // signed by manager, finance and general manager
    const int lines = count("select count(*) from orderb where rtrim(orderno)=?", {no});
    ASSERT_GT(lines, 0);
    const QString log = header(no, "process_record");
    // The trailing spaces still find the contract, as the procedure compares trimmed numbers.
    call("order_update_archieve", {{"@update_numc", no + "  "}, {"@user_name", "张伟"}});

    // The archived header keeps the signatures the live contract is about to lose.
    EXPECT_EQ(
        scalar(ord, "select sign_general_manager from backup_ordera where rtrim(orderno)=?", {no})
            .toString(),
        "G001");
    EXPECT_EQ(
        count("select count(*) from backup_orderb where rtrim(orderno)=? and archive_no=1", {no}),
        lines);
    // The archived lines are the contract's, value for value.
    EXPECT_EQ(count("select count(*) from orderb b join backup_orderb k on k.id=b.id "
                    "and k.sequence=b.sequence and k.goodno=b.goodno and k.amount=b.amount "
                    "where rtrim(b.orderno)=?",
                    {no}),
              lines);
    // Archiving withdraws every signature from the live header, reopening it for change.
    for (const char* col :
         {"sign_depart_manager", "sign_general_manager", "sign_chairman", "sign_checker"})
        EXPECT_TRUE(
            scalar(ord, QString("select %1 from ordera where rtrim(orderno)=?").arg(col), {no})
                .isNull())
            << col;
    // The application letter is reset to a blank.
    EXPECT_EQ(header(no, "backup_n"), " ");
    const QString newLog = header(no, "process_record");
    // The log grows by one entry of "!" and today's date, ending in the user's name, 更改 and a
    // carriage return.
    EXPECT_TRUE(newLog.startsWith(log));
    EXPECT_TRUE(newLog.endsWith(",张伟, 更改\r")) << newLog.toStdString();
    EXPECT_TRUE(
        newLog.mid(log.size()).startsWith("!" + QDate::currentDate().toString("yyyy.MM.dd")));

    // A contract that was never signed and had no log starts one with a blank.
    call("order_update_archieve", {{"@update_numc", "PS101E26000001"}, {"@user_name", "李娜"}});
    // A contract with no log gets a leading blank before its first "!".
    EXPECT_TRUE(header("PS101E26000001", "process_record").startsWith(" !"));

    // Archived again: a second copy beside the first.
    call("order_update_archieve", {{"@update_numc", no}, {"@user_name", "张伟"}});
    // Each archive takes the next archive_no and copies the lines again.
    EXPECT_EQ(count("select max(archive_no) from backup_ordera where rtrim(orderno)=?", {no}), 2);
    EXPECT_EQ(count("select count(*) from backup_orderb where rtrim(orderno)=?", {no}), 2 * lines);
}

TEST_P(Procedures, ChangeDocumentComparesWithTheLatestArchive) {
    const QString no = "PS101E25000012";
    call("order_update_archieve", {{"@update_numc", no}, {"@user_name", "张伟"}});
    exec(ord, "update ordera set supplier=? where rtrim(orderno)=?", {padFixed("F0004", 5), no});
    exec(ord, "update orderb set quantity=quantity+1 where rtrim(orderno)=? and sequence=10", {no});
    exec(ord, "delete from orderb where rtrim(orderno)=? and sequence=20", {no});
    exec(ord, "insert into orderb(orderno,goodno,sequence) values(?,?,30)",
         {padFixed(no, 16), padFixed("NEW-1", 20)});
    call("order_update_compare", {{"@update_numc", no},
                                  {"@user_name", "张伟"},
                                  {"@apply_to_depart_manager", "Y"},
                                  {"@apply_to_general_manager", "N"},
                                  {"@apply_to_on_duty", "N"}});
    const QString doc = scalar(ord,
                               "select document from order_change_document where "
                               "rtrim(orderno)=? order by id desc",
                               {no})
                            .toString();
    EXPECT_TRUE(doc.contains("supplier: F0005 → F0004")) << doc.toStdString();
    EXPECT_TRUE(doc.contains("删除 第20行")) << doc.toStdString();
    EXPECT_TRUE(doc.contains("新增 第30行 NEW-1")) << doc.toStdString();
    EXPECT_TRUE(doc.contains("更改 第10行")) << doc.toStdString();
    EXPECT_TRUE(doc.contains("quantity: 600 → 601")) << doc.toStdString();
    EXPECT_TRUE(doc.contains("与第1次存档(" + QDate::currentDate().toString("yyyy-MM-dd")))
        << doc.toStdString();
    // The signatures the archive withdrew are no change of the contract.
    EXPECT_FALSE(doc.contains("sign_")) << doc.toStdString();
    // Only the manager ticked gives W, as in the letter table.
    EXPECT_EQ(header(no, "backup_n"), "W");
}

// The typed value becomes a whole number, so the string, the integer and a leading zero all give
// the stored number. Non-digits and empty text throw.
TEST_P(Procedures, PasswordNumberMatchesTheStoredOneOnlyForTheRightPassword) {
    QSqlDatabase mis = demo->open("miskernel");
    const int stored =
        scalar(mis, "select sign_password from users where rtrim(UserID)='M001'").toInt();
    auto display = [&](const QVariant& typed) {
        return call("get_password_display", {{"@password", typed}}).value("@i").toInt();
    };
    EXPECT_EQ(display("8888"), stored);
    EXPECT_EQ(display(8888), stored);
    EXPECT_EQ(display("08888"), stored);  // the same whole number
    EXPECT_NE(display("8887"), stored);
    EXPECT_NE(display("88880"), stored);
    EXPECT_NE(stored, 8888);  // the password itself is not kept
    EXPECT_GE(stored, 0);
    EXPECT_THROW(display("88a8"), DbError);
    EXPECT_THROW(display(""), DbError);
    // SHA-256("8888") begins 2926a2731f4b...: first four bytes, sign bit cleared.
    EXPECT_EQ(procs::passwordNumber("8888"), 0x2926a273);
    // The kernel's own copy gives the same number.
    if (GetParam() == Engine::Postgres) {
        EXPECT_EQ(scalar(mis, "select i from get_password_display(?)", {"8888"}).toInt(), stored);
    }
}

// ---- workstations drawing at once --------------------------------------------------------

QString dbTool() {
    // The environment variable wins, then a build-time path, then a path relative to the test
    // binary.
    const QString env = qEnvironmentVariable("CORVANE_DB_TOOL");
    if (!env.isEmpty()) return env;
#ifdef CORVANE_DB_TOOL
    return QStringLiteral(CORVANE_DB_TOOL);
#else
    return QCoreApplication::applicationDirPath() + "/../apps/db/corvane-db";
#endif
}

// Eight separate processes draw 40 numbers each at the same time. All 320 must be distinct, and
// each must be reserved exactly once.
TEST_P(Procedures, EightProcessesDrawingAtOnceGetDistinctReservedNumbers) {
    constexpr int kProcesses = 8, kEach = 40;
    std::vector<std::unique_ptr<QProcess>> tools;
    for (int i = 0; i < kProcesses; ++i) {
        tools.push_back(std::make_unique<QProcess>());
        // Arguments are "draw", the demo database's connection arguments and the count; each
        // number comes back on its own output line.
        tools.back()->start(dbTool(),
                            QStringList{"draw"} << demo->toolArgs() << QString::number(kEach));
    }
    QStringList numbers;
    for (auto& p : tools) {
        // Each process gets up to 180 seconds; its stderr is shown if it exits non-zero.
        ASSERT_TRUE(p->waitForFinished(180000)) << dbTool().toStdString();
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        numbers << QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    ASSERT_EQ(numbers.size(), kProcesses * kEach);
    EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), kProcesses * kEach);
    EXPECT_EQ(count("select count(*) from orderno_inuse_table"), kProcesses * kEach);
    for (const QString& n : numbers) {
        // Every number the tool draws carries the S101 user part and the '0' placeholder, as
        // draw() in this fixture does.
        EXPECT_EQ(n.left(6), "PS1010");
        EXPECT_EQ(count("select count(*) from orderno_inuse_table where rtrim(orderno)=?", {n}), 1)
            << n.toStdString();
    }
}

}  // namespace
