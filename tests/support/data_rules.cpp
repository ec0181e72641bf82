/*
 * Test fixtures for the data module's rules. Set-up resets module-wide state, checks that the
 * engine can run, copies a fresh demo, signs on and starts a run. Tear-down closes the module's
 * connections before resetting state again and verifying the scripted dialogs. The
 * contract-writing fixture signs on as S101, hands the recording view to all three view slots and
 * then opens the library; its helpers run statements on the contract database beside the module.
 */
#include "data_rules.h"

#include <QSqlQuery>

#include "host/startup.h"
#include "module_state.h"
#include "state/host_record.h"
#include "state/main_state.h"

namespace corvane::test {

void RecordingView::prset_input_readonly(bool lock) {
    locks.append(lock);
    state::mainState().input_enabled = !lock;
}

void DataRulesTest::SetUp() {
    resetModuleState();
    // On a PostgreSQL case without a server this skips or fails and returns, before any demo is
    // made.
    CORVANE_REQUIRE_ENGINE(engine());
    demo_ = std::make_unique<DemoDb>(engine());
    signOn({});
    // A new run, as dllmain starts one.
    state::prInitialglobalVar();
}

void DataRulesTest::TearDown() {
    closeConnections(dm);
    resetModuleState();
    dialogs.verify();
}

void DataRulesTest::signOn(const SignOn& s) {
    const HostPara para(s, demo());
    state::hostRecord() = state::HostRecord(para.p);
}

void DataRulesTest::open() {
    host::openLibrary(dm);
}

void DataRulesTest::sql(const QString& dbName, const QString& statement) {
    QSqlQuery q(demo().openUnlocked(dbName));
    ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
}

void ContractWritingOnEngines::SetUp() {
    DataRulesOnEngines::SetUp();
    // A skipped base set-up leaves no demo, so signing on and opening must not run.
    if (IsSkipped() || HasFatalFailure()) return;
    signOn({.scope = QStringLiteral("S"),
            .scopeCode = QStringLiteral("S101"),
            .salerDepart = QStringLiteral("01")});
    dm.setView(&view);
    dm.setLineView(&view);
    dm.setEditView(&view);
    open();
}

void ContractWritingOnEngines::exec(const QString& statement, const QVariantList& binds) {
    QSqlQuery q(demo().openUnlocked(QStringLiteral("ctr_current")));
    ASSERT_TRUE(q.prepare(statement)) << statement.toStdString();
    for (const QVariant& b : binds) q.addBindValue(b);
    ASSERT_TRUE(q.exec()) << statement.toStdString();
}

QVariant ContractWritingOnEngines::scalar(const QString& statement, const QVariantList& binds) {
    // Reads through open rather than openUnlocked, so the engine's lock and triggers stay in
    // force; a failed or empty query reports a failure and returns an invalid value.
    QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
    q.prepare(statement);
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec() || !q.next()) {
        ADD_FAILURE() << statement.toStdString();
        return {};
    }
    return q.value(0);
}

void closeConnections(DataModule& dm) {
    for (db::Connection* c : {&dm.dbOrd, &dm.dbOrdPub, &dm.OrdMISKer}) c->close();
}

}  // namespace corvane::test
