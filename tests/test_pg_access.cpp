// What the module's PostgreSQL login may not do, straight on the server: write what the
// approval cycle writes, read the signature numbers or reach them through the contract
// databases. The module's own work with that login is every other PostgreSQL test.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <memory>

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "support/demo_db.h"

using corvane::db::Engine;
using corvane::test::DemoDb;

namespace {

// Each test gets its own DemoDb, built in SetUp only after the PostgreSQL requirement is stated,
// and every test below dereferences it.
class ModuleLogin : public ::testing::Test {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(Engine::Postgres);
        demo = std::make_unique<DemoDb>(Engine::Postgres);
    }
    std::unique_ptr<DemoDb> demo;
};

// The first query shows that the session runs as the demo's user without superuser rights. A
// PostgreSQL superuser passes every privilege check, so otherwise none of the refusals below would
// prove anything.
TEST_F(ModuleLogin, IsNoSuperuserAndIsRefusedSignaturesAndPasswordNumbers) {
    QSqlQuery who(demo->openAsModule(QStringLiteral("ctr_current")));
    ASSERT_TRUE(who.exec(QStringLiteral("select current_user, rolsuper from pg_roles "
                                        "where rolname = current_user")) &&
                who.next());
    EXPECT_EQ(who.value(0).toString(), demo->user());
    EXPECT_FALSE(who.value(1).toBool());

    // Every update, and the fingerprint insert, target one contract. rtrim matches its number
    // whatever trailing blanks the stored value carries.
    const QString contract = QStringLiteral(" where rtrim(orderno)='PS101E26000002'");
    // Each case names the database to connect to, the statement the module login tries, and the
    // reason SCOPED_TRACE shows when the statement is not refused.
    const struct {
        const char* database;
        QString statement;
        const char* why;
    } refused[] = {
        {"ctr_current", "update ordera set sign_depart_manager='M001'" + contract,
         "a manager's signature"},
        {"ctr_current", "update ordera set sign_general_manager='G001'" + contract,
         "a general manager's signature"},
        {"ctr_current", "update ordera set sign_chairman='C001'" + contract, "a chairman's"},
        {"ctr_current", "update ordera set total_amount_sign=1, supplier_sign='F0001'" + contract,
         "what the finance check fixes"},
        {"ctr_current", "update ordera set sign_checker='F001'" + contract,
         "the finance check itself (a save may only withdraw it)"},
        {"ctr_current", "update ordera set backup_n=' '" + contract,
         "the pending letter, which only the approval cycle moves"},
        {"ctr_current", "update ordera set process_record=' '" + contract, "the log"},
        {"ctr_current",
         "insert into ordera(orderno, numc, inputer, backup_n, sign_depart_manager) "
         "values('PS101E26009999', '26HF-E0001', 'S101', ' ', 'M001')",
         "a new contract signed already"},
        {"ctr_current", "insert into bbs(title) values('x')", "a notice in a signer's name"},
        {"ctr_current",
         "insert into contract_signature(orderno, level, signer, fingerprint) "
         "select orderno, 'depart_manager', 'M001', contract_fingerprint(orderno) from ordera" +
             contract,
         "a fingerprint record of a signature nobody gave"},
        {"ctr_current", "delete from contract_signature", "the records of signatures given"},
        {"ctr_current", "delete from backup_contract_signature", "the archived records"},
        {"miskernel", "select sign_password from users", "the numbers themselves"},
        {"miskernel", "select * from users", "every column, the numbers with them"},
        {"ctr_current", "select * from kernel_sign_password", "the numbers through the link"},
        {"ctr_current", "select sign_password_matches('M001', '8888')",
         "the signing's own check, a question without a signature"},
    };
    // Each case opens its own connection as the module login, so no case depends on the session
    // state another one left.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        QSqlQuery q(demo->openAsModule(QString::fromUtf8(c.database)));
        // The statement must fail, and with SQLSTATE 42501, insufficient privilege. A syntax error
        // or a missing table cannot then pass for a refusal.
        EXPECT_FALSE(q.exec(c.statement)) << c.statement.toStdString();
        EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("42501"))
            << q.lastError().text().toStdString();
    }

    // Nothing of it was written.
    QSqlQuery stored(demo->open(QStringLiteral("ctr_current")));
    // The rows are read back through demo->open rather than the module login, to see what the
    // server really holds.
    ASSERT_TRUE(
        stored.exec("select backup_n, sign_depart_manager, sign_checker from ordera" + contract) &&
        stored.next());
    // The pending letter still reads "Z" and both signature columns are still null, so none of the
    // refused updates left a trace.
    EXPECT_EQ(stored.value(0).toString(), QStringLiteral("Z"));
    EXPECT_TRUE(stored.value(1).isNull());
    EXPECT_TRUE(stored.value(2).isNull());
}

}  // namespace

namespace {

// A refusal that comes through the library's Connection must arrive as a DeniedError. Its message
// is the fixed DeniedError::text(), and its detail keeps the server's own wording.
TEST_F(ModuleLogin, ARefusalReachesTheUserInTheModulesWords) {
    corvane::db::Connection conn{QStringLiteral("dbOrd")};
    conn.params() << demo->libraryParams(false);
    conn.open();
    try {
        // This is the same finance-check update the table above refuses, here with the contract
        // number bound by name through :no.
        conn.run("update ordera set sign_checker='F001' where rtrim(orderno)=:no",
                 {{"no", QStringLiteral("PS101E26000001")}});
        // This line is reached only if run returned without throwing.
        ADD_FAILURE() << "the finance check went in by a plain statement";
    } catch (const corvane::db::DeniedError& e) {
        EXPECT_EQ(e.message(), corvane::db::DeniedError::text());
        EXPECT_FALSE(e.detail().isEmpty()) << "the server's own words kept for the log";
    }
}

}  // namespace
