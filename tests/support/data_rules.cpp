#include "data_rules.h"

#include <QSqlQuery>

#include "host/startup.h"
#include "module_state.h"
#include "state/hostrecord.h"
#include "state/mainstate.h"

namespace corvane::test {

void RecordingView::prset_input_readonly(bool lock) {
    locks.append(lock);
    state::mainState().input_enabled = !lock;
}

void DataRulesTest::SetUp() {
    resetModuleState();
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
    host::prInitialDateFormat();
    host::prInitialDatabase(dm);
    host::prOpenDictionary(dm);
    host::prOpenDatabase(dm);
}

void DataRulesTest::sql(const QString& dbName, const QString& statement) {
    QSqlQuery q(demo().open(dbName));
    ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
}

void closeConnections(DataModule& dm) {
    for (db::Connection* c : {&dm.dbOrd, &dm.dbOrdPub, &dm.OrdMISKer}) c->close();
}

}  // namespace corvane::test
