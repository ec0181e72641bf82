// The embedded engine's server procedures, run as the SQLite backend runs them: inside an
// IMMEDIATE transaction on the contract database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "sql/sqlite/procedures.h"
#include "support/demo_db.h"

using corvane::db::DbError;
using corvane::gbk::padFixed;
using corvane::gbk::rtrim;
using corvane::test::DemoDb;
namespace procs = corvane::sqlite_procs;

namespace {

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

class Procedures : public ::testing::Test {
  protected:
    DemoDb demo;
    QSqlDatabase ord = demo.open("ctr_current");
    const QString group = procs::periodGroup(QDate::currentDate().year());

    // One call in its own IMMEDIATE transaction; rolled back when the procedure throws.
    QVariantMap call(const QString& name, const QVariantMap& inputs) {
        exec(ord, "begin immediate");
        try {
            QVariantMap out = procs::call(ord, name, inputs);
            exec(ord, "commit");
            return out;
        } catch (...) {
            exec(ord, "rollback");
            throw;
        }
    }
    QString draw(const QString& user = "S101") {
        return call("get_next_orderno_n", {{"@user_code", user}, {"@head", "P"}})
            .value("@out_orderno")
            .toString();
    }
    void addContract(const QString& orderno) {
        exec(ord, "insert into ordera(orderno,numc) values(?,?)",
             {padFixed(orderno, 16), padFixed("26HF-E0001", 16)});
    }
    void reserve(const QString& orderno) {
        exec(ord, "insert into orderno_inuse_table(orderno) values(?)", {padFixed(orderno, 16)});
    }
    QString header(const QString& orderno, const QString& column) {
        return scalar(ord, QString("select %1 from ordera where rtrim(orderno)=?").arg(column),
                      {orderno})
            .toString();
    }
};

TEST(PeriodGroup, OneDigitFor2003To2009OtherwiseTwo) {
    const struct {
        int year;
        const char* group;
    } cases[] = {{2002, "02"}, {2003, "3"}, {2009, "9"}, {2010, "10"}, {2026, "26"}};
    for (const auto& c : cases) EXPECT_EQ(procs::periodGroup(c.year), c.group) << c.year;
}

TEST_F(Procedures, NumberFormAndReservation) {
    // Highest serial of this period: a contract whose 6th character came from its export
    // contract, and a pending reservation of another salesman.
    addContract("PS201X" + group + "000500");
    reserve("PS102Q" + group + "000700");

    const QString number = draw("S101");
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
    int serial = 702;
    for (const auto& u : users)
        EXPECT_EQ(draw(u.user), QString("P%1").arg(u.part) + "0" + group +
                                    QString("%1").arg(serial++, 6, 10, QChar('0')))
            << u.user;
}

TEST_F(Procedures, NeverIssuesANumberTakenWhateverItsSixthCharacter) {
    // The serials just above the counter are taken by a contract and a reservation whose
    // 6th characters differ from the placeholder.
    const QString first = draw();
    const int next = first.right(6).toInt() + 1;
    const auto numberAt = [&](int serial, QChar sixth) {
        return "PS101" + QString(sixth) + group + QString("%1").arg(serial, 6, 10, QChar('0'));
    };
    addContract(numberAt(next, 'E'));
    reserve(numberAt(next + 1, 'J'));
    EXPECT_EQ(draw(), numberAt(next + 2, '0'));

    // A drawn number whose reservation was released without a contract is not reused.
    exec(ord, "delete from orderno_inuse_table");
    exec(ord, "delete from ordera where rtrim(orderno)=?", {numberAt(next, 'E')});
    EXPECT_EQ(draw(), numberAt(next + 3, '0'));
}

TEST_F(Procedures, RefusesWhenThePeriodsSerialsAreUsedUp) {
    addContract("PS101E" + group + "999999");
    EXPECT_THROW(draw(), DbError);
    EXPECT_EQ(scalar(ord, "select count(*) from orderno_inuse_table").toInt(), 0);
}

TEST_F(Procedures, ApplicationLetterFollowsTheTickedLevels) {
    const struct {
        const char* manager;
        const char* general;
        const char* onDuty;
        const char* letter;
    } cases[] = {
        {"Y", "Y", "Y", "Z"}, {"Y", "Y", "N", "Z"}, {"Y", "N", "Y", "Z"}, {"Y", "N", "N", "W"},
        {"N", "Y", "N", "X"}, {"N", "N", "Y", "X"}, {"N", "Y", "Y", "X"}, {"N", "N", "N", " "},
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
    const QString doc =
        scalar(ord, "select document from order_change_document order by id desc").toString();
    EXPECT_TRUE(doc.contains("PS101E26000001"));
    EXPECT_TRUE(doc.contains("首次申请"));
    EXPECT_EQ(scalar(ord, "select count(*) from order_change_document").toInt(), 8);
}

TEST_F(Procedures, UnknownContractOrProcedureIsAnError) {
    const QVariantMap unknown{{"@update_numc", "PS999E26000001"}, {"@user_name", "张伟"}};
    EXPECT_THROW(call("order_update_compare", unknown), DbError);
    EXPECT_THROW(call("order_update_archieve", unknown), DbError);
    EXPECT_THROW(call("order_update_archieve", {{"@update_numc", ""}}), DbError);
    EXPECT_THROW(call("no_such_procedure", {}), DbError);
    EXPECT_EQ(call("get_password_display", {{"@password", "1"}}).value("@RETURN_VALUE"), 0);
}

TEST_F(Procedures, ArchiveKeepsTheSignedContractAndOpensItAgain) {
    const QString no = "PS101E25000012";  // signed by manager, finance and general manager
    const int lines =
        scalar(ord, "select count(*) from orderb where rtrim(orderno)=?", {no}).toInt();
    const QString log = header(no, "process_record");
    call("order_update_archieve", {{"@update_numc", no + "  "}, {"@user_name", "张伟"}});

    EXPECT_EQ(
        scalar(ord, "select sign_general_manager from backup_ordera where rtrim(orderno)=?", {no})
            .toString(),
        "G001");
    EXPECT_EQ(scalar(ord,
                     "select count(*) from backup_orderb where rtrim(orderno)=? and "
                     "archive_no=1",
                     {no})
                  .toInt(),
              lines);
    for (const char* col :
         {"sign_depart_manager", "sign_general_manager", "sign_chairman", "sign_checker"})
        EXPECT_TRUE(
            scalar(ord, QString("select %1 from ordera where rtrim(orderno)=?").arg(col), {no})
                .isNull())
            << col;
    EXPECT_EQ(header(no, "backup_n"), " ");
    const QString newLog = header(no, "process_record");
    EXPECT_TRUE(newLog.startsWith(log));
    EXPECT_TRUE(newLog.endsWith(",张伟, 更改\r")) << newLog.toStdString();
    EXPECT_TRUE(
        newLog.mid(log.size()).startsWith("!" + QDate::currentDate().toString("yyyy.MM.dd")));

    // A contract that was never signed and had no log starts one with a blank.
    call("order_update_archieve", {{"@update_numc", "PS101E26000001"}, {"@user_name", "李娜"}});
    EXPECT_TRUE(header("PS101E26000001", "process_record").startsWith(" !"));

    // Archived again: a second copy beside the first.
    call("order_update_archieve", {{"@update_numc", no}, {"@user_name", "张伟"}});
    EXPECT_EQ(scalar(ord, "select max(archive_no) from backup_ordera where rtrim(orderno)=?", {no})
                  .toInt(),
              2);
    EXPECT_EQ(
        scalar(ord, "select count(*) from backup_orderb where rtrim(orderno)=?", {no}).toInt(),
        2 * lines);
}

TEST_F(Procedures, ChangeDocumentComparesWithTheLatestArchive) {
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
    // The signatures the archive withdrew are no change of the contract.
    EXPECT_FALSE(doc.contains("sign_")) << doc.toStdString();
}

TEST_F(Procedures, PasswordNumberMatchesTheStoredOneOnlyForTheRightPassword) {
    QSqlDatabase mis = demo.open("miskernel");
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
    // SHA-256("8888") begins 2926a2731f4b...: first four bytes, sign bit cleared.
    EXPECT_EQ(procs::passwordNumber("8888"), 0x2926a273);
}

// ---- two processes drawing at once -------------------------------------------------------

QString dbTool() {
    const QString env = qEnvironmentVariable("CORVANE_DB_TOOL");
    if (!env.isEmpty()) return env;
    return QCoreApplication::applicationDirPath() + "/../apps/db/corvane-db";
}

TEST_F(Procedures, TwoProcessesDrawingAtOnceGetDistinctReservedNumbers) {
    const int each = 100;
    QProcess a, b;
    for (QProcess* p : {&a, &b}) p->start(dbTool(), {"draw", demo.folder(), QString::number(each)});
    QStringList numbers;
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(120000)) << dbTool().toStdString();
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        numbers << QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    ASSERT_EQ(numbers.size(), 2 * each);
    EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 2 * each);
    for (const QString& n : numbers) {
        EXPECT_EQ(n.left(6), "PS1010");
        EXPECT_EQ(
            scalar(ord, "select count(*) from orderno_inuse_table where rtrim(orderno)=?", {n})
                .toInt(),
            1)
            << n.toStdString();
    }
}

}  // namespace
