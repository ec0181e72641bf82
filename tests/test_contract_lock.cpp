// The lock the contract databases keep themselves: a write that changes a signed or applied
// contract is refused by the server whoever sends it (here the module's own connection,
// outside the window's checks), while the signing, the finance check, the application and
// the amendment still go through in every state.
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

#include "approval/approval.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "support/demo_db.h"

using namespace corvane;
using approval::SignLevel;
using test::DemoDb;

namespace {

// A demo contract in one state of the approval cycle, reached through the sanctioned paths
// where the demo has none in that state.
struct State {
    const char* name;
    const char* orderno;
    enum Arrange { AsDemo, FinanceChecked, Amended } arrange;
    bool locked;
};
const State kStates[] = {
    {"open", "PS101E26000001", State::AsDemo, false},
    {"applied Z", "PS101E26000002", State::AsDemo, true},
    {"applied W", "PS101J26000003", State::AsDemo, true},
    {"applied X, manager signed", "PS101E26000004", State::AsDemo, true},
    {"department manager signed", "PS101E25000010", State::AsDemo, true},
    {"general manager signed", "PS101E25000012", State::AsDemo, true},
    {"chairman signed and executed", "PS201E10000002", State::AsDemo, true},
    {"finance check only", "PS101E9000006", State::FinanceChecked, false},
    {"amended and reopened", "PS101E25000011", State::Amended, false},
};

// Statements another program (or a careless one with the library's login) could send.
struct Write {
    const char* name;
    const char* sql;  // :no is the contract's number
    bool lockable;    // false: allowed whatever the state
};
const Write kWrites[] = {
    {"amount", "update ordera set total_amount=coalesce(total_amount,0)+1 where rtrim(orderno)=:no",
     true},
    {"supplier", "update ordera set supplier='F0009' where rtrim(orderno)=:no", true},
    {"terms", "update ordera set general_terms='另议' where rtrim(orderno)=:no", true},
    {"line price", "update orderb set price=coalesce(price,0)+1 where rtrim(orderno)=:no", true},
    {"line added",
     "insert into orderb(orderno,goodno,sequence) select orderno,'LOCKTEST',999 from ordera "
     "where rtrim(orderno)=:no",
     true},
    {"line deleted", "delete from orderb where rtrim(orderno)=:no", true},
    {"contract deleted", "delete from ordera where rtrim(orderno)=:no", true},
    // Every locked contract has a signature or a letter to lose; an open one at most the
    // finance check, which its author's next save may void.
    {"approval cleared",
     "update ordera set sign_depart_manager=null, sign_general_manager=null, sign_chairman=null, "
     "sign_checker=null, backup_n=' ' where rtrim(orderno)=:no",
     true},
    // Marking a signed contract executed changes nothing that was signed.
    {"marked executed", "update ordera set complete='1' where rtrim(orderno)=:no", false},
};

class ContractLock : public ::testing::TestWithParam<test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<DemoDb>(GetParam());
        // The lock holds against every login, the administrative one too: these cases write
        // what the module's own login is not even granted (tests/test_pg_access.cpp).
        conn.params() << demo->libraryParams(true, QStringLiteral("TEST,F001,Ctr5.4"));
        conn.open();
        for (const State& s : kStates) arrange(s);
    }

    void arrange(const State& s) {
        if (s.arrange == State::FinanceChecked) {
            ASSERT_EQ(sign(s.orderno, SignLevel::Checker), 1);
        }
        if (s.arrange == State::Amended) amend(s.orderno);
    }

    QVariantMap row(const QString& orderno) {
        QVariantMap out;
        conn.select(
            "select backup_n,sign_depart_manager,sign_checker,sign_general_manager,"
            "sign_chairman,inputer,process_record from ordera where rtrim(orderno)=:no",
            {{"no", orderno}}, [&](QVector<QVariant>& v) {
                const char* names[] = {"backup_n",      "sign_depart_manager",
                                       "sign_checker",  "sign_general_manager",
                                       "sign_chairman", "inputer",
                                       "process_record"};
                for (int i = 0; i < v.size(); ++i) out.insert(names[i], v.at(i));
            });
        return out;
    }
    static bool blank(const QVariant& v) { return gbk::rtrim(v.toString()).isEmpty(); }

    // The signing statement as the signing command sends it for the state it read; the rows
    // it wrote.
    int sign(const QString& orderno, SignLevel level) {
        const QVariantMap r = row(orderno);
        const approval::ApprovalState before{gbk::rtrim(r.value("backup_n").toString()).trimmed(),
                                             !blank(r.value("sign_depart_manager")),
                                             !blank(r.value("sign_general_manager")),
                                             !blank(r.value("sign_chairman"))};
        QVariantMap binds{{"user_code", "T001"},
                          {"log_line", approval::logLine(QDate::currentDate(), "测试")},
                          {"orderno", gbk::padFixed(orderno, 16)}};
        for (auto it = r.begin(); it != r.end(); ++it) binds.insert("read_" + it.key(), *it);
        if (const auto letter = approval::letterAfterSign(level, before))
            binds.insert("backup_n", *letter);
        const QLatin1String statement =
            level == SignLevel::Checker          ? db::stmt::signChecker
            : level == SignLevel::DepartManager  ? db::stmt::signDepartManager
            : level == SignLevel::GeneralManager ? db::stmt::signGeneralManager
                                                 : db::stmt::signChairman;
        return conn.run(conn.statement(statement), binds);
    }
    void amend(const QString& orderno) {
        conn.backend().callProcedure(conn, db::stmt::order_update_archieve,
                                     {{"@update_numc", orderno}, {"@user_name", "测试"}});
    }
    void apply(const QString& orderno) {
        conn.backend().callProcedure(conn, db::stmt::order_update_compare,
                                     {{"@update_numc", orderno},
                                      {"@user_name", "测试"},
                                      {"@apply_to_depart_manager", "Y"},
                                      {"@apply_to_general_manager", "Y"},
                                      {"@apply_to_on_duty", "N"},
                                      {"@valid_contract", QVariant()}});
    }

    // Runs work in a transaction that is rolled back, so that every case starts from the
    // arranged state; whether the server refused it as a locked contract.
    bool refused(const std::function<void()>& work) {
        conn.begin();
        bool locked = false;
        try {
            work();
        } catch (const db::LockedError&) {
            locked = true;
        }
        conn.rollback();
        return locked;
    }

    std::unique_ptr<DemoDb> demo;
    db::Connection conn{"dbOrd"};
};

INSTANTIATE_TEST_SUITE_P(Engines, ContractLock, test::bothEngines());

TEST_P(ContractLock, DirectWritesAreRefusedExactlyWhereTheContractIsLocked) {
    for (const State& s : kStates) {
        for (const Write& w : kWrites) {
            SCOPED_TRACE(std::string(s.name) + " / " + w.name);
            EXPECT_EQ(refused([&] {
                          conn.run(w.sql, {{"no", QString(s.orderno)}});
                      }),
                      s.locked && w.lockable);
        }
    }
}

TEST_P(ContractLock, OneStepOfTheApprovalUndoneIsRefused) {
    const struct {
        const char* why;
        const char* orderno;
        const char* sql;
    } cases[] = {
        {"a manager's signature cleared", "PS101E25000010",
         "update ordera set sign_depart_manager=null where rtrim(orderno)=:no"},
        {"a signature put in another's name", "PS201E10000002",
         "update ordera set sign_chairman='X999' where rtrim(orderno)=:no"},
        {"the finance check cleared on a signed contract", "PS101E25000012",
         "update ordera set sign_checker=null where rtrim(orderno)=:no"},
        {"the checked amount changed", "PS101E25000012",
         "update ordera set total_amount_sign=1 where rtrim(orderno)=:no"},
        {"the application withdrawn", "PS101J26000003",
         "update ordera set backup_n=' ' where rtrim(orderno)=:no"},
        {"the letter moved without a signature", "PS101E26000002",
         "update ordera set backup_n='X' where rtrim(orderno)=:no"},
        {"the log rewritten", "PS101E25000010",
         "update ordera set process_record=' ' where rtrim(orderno)=:no"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(refused([&] { conn.run(c.sql, {{"no", QString(c.orderno)}}); })) << c.why;
}

TEST_P(ContractLock, ARefusalSaysWhyAndWritesNothing) {
    const QString no = "PS101E25000010";
    const QVariant before =
        conn.selectValue("select sum(price) from orderb where rtrim(orderno)=:no", {{"no", no}});
    conn.begin();
    try {
        conn.run("update orderb set price=price+1 where rtrim(orderno)=:no", {{"no", no}});
        ADD_FAILURE() << "the change of a signed line went through";
    } catch (const db::LockedError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("合同已签字或已申请签字，不能修改。"));
    }
    conn.rollback();
    EXPECT_EQ(
        conn.selectValue("select sum(price) from orderb where rtrim(orderno)=:no", {{"no", no}}),
        before);
}

TEST_P(ContractLock, SanctionedPathsGoThroughInEveryState) {
    const SignLevel levels[] = {SignLevel::Checker, SignLevel::DepartManager,
                                SignLevel::GeneralManager, SignLevel::Chairman};
    const char* columns[] = {"sign_checker", "sign_depart_manager", "sign_general_manager",
                             "sign_chairman"};
    for (const State& s : kStates) {
        SCOPED_TRACE(s.name);
        // Every signature not yet given, one after the other.
        EXPECT_FALSE(refused([&] {
            for (int i = 0; i < 4; ++i)
                if (blank(row(s.orderno).value(columns[i]))) {
                    EXPECT_EQ(sign(s.orderno, levels[i]), 1) << columns[i];
                }
        }));
        EXPECT_FALSE(refused([&] { apply(s.orderno); }));
        // The amendment reopens the contract: its lines can be changed again.
        EXPECT_FALSE(refused([&] {
            amend(s.orderno);
            EXPECT_TRUE(blank(row(s.orderno).value("sign_depart_manager")));
            conn.run("update orderb set price=coalesce(price,0)+1 where rtrim(orderno)=:no",
                     {{"no", QString(s.orderno)}});
        }));
    }
}

TEST_P(ContractLock, TheFinanceCheckSignsAgainAfterTheContractWasReopenedAndChanged) {
    // Checked while open, withdrawn to open by an application without ticks, changed, applied
    // for again: the checker's second signature records the amount and supplier of now.
    const QString no = "PS101E9000006";
    const bool resignRefused = refused([&] {
        conn.run(
            "update ordera set total_amount=coalesce(total_amount,0)+7, supplier='F0009' "
            "where rtrim(orderno)=:no",
            {{"no", no}});
        apply(no);
        ASSERT_EQ(sign(no, SignLevel::Checker), 1);
        EXPECT_EQ(conn.selectValue("select count(*) from ordera where rtrim(orderno)=:no "
                                   "and total_amount_sign=total_amount "
                                   "and rtrim(supplier_sign)='F0009'",
                                   {{"no", no}})
                      .toInt(),
                  1);
    });
    EXPECT_FALSE(resignRefused);
    // What is not a signing still may not move the checked figures.
    EXPECT_TRUE(refused([&] {
        apply(no);
        conn.run(
            "update ordera set total_amount_sign=total_amount+1, "
            "process_record=process_record||'x' where rtrim(orderno)=:no",
            {{"no", no}});
    }));
}

TEST_P(ContractLock, AnotherProgramCannotClearASignature) {
    // A plain connection, as any program with the login would open it, without the module.
    QSqlDatabase raw = demo->open("ctr_current");
    if (GetParam() == db::Engine::Sqlite) {
        raw = QSqlDatabase::addDatabase("QSQLITE", "another-program");
        raw.setDatabaseName(demo->folder() + "/ctr_current.db");
        ASSERT_TRUE(raw.open());
    }
    QSqlQuery q(raw);
    EXPECT_FALSE(
        q.exec("update ordera set sign_depart_manager=null "
               "where rtrim(orderno)='PS101E25000010'"));
    QSqlQuery check(raw);
    ASSERT_TRUE(
        check.exec("select sign_depart_manager from ordera "
                   "where rtrim(orderno)='PS101E25000010'"));
    ASSERT_TRUE(check.next());
    EXPECT_EQ(gbk::rtrim(check.value(0).toString()), "M001");
    q = QSqlQuery();
    check = QSqlQuery();
    raw.close();
    raw = QSqlDatabase();
    QSqlDatabase::removeDatabase("another-program");
}

}  // namespace
