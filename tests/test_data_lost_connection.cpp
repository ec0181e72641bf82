// A contract kept through a lost connection, through the data module on a PostgreSQL server
// of the test's own that the test stops and starts again: the save reaches the server once it
// is back, exactly once, the user is told in the module's words while it is down, and
// abandoning needs no server.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "apps/db/seed.h"
#include "data/data_module.h"
#include "host/startup.h"
#include "platform/db/backend.h"
#include "platform/db/errors.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "support/data_rules.h"
#include "support/module_state.h"
#include "support/own_postgres.h"
#include "support/sign_on.h"

using namespace corvane;

namespace {

const QString kContract = QStringLiteral("PS101E26000001");  // three lines in the demo

class LostConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        test::resetModuleState();
        if (const std::string why = test::OwnPostgres::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        server = std::make_unique<test::OwnPostgres>();
        target.server = server->server();
        target.user = server->user();
        seed::createDemo(target);
        para = std::make_unique<test::HostPara>(test::salesman(), target);
        state::hostRecord() = state::HostRecord(para->p);
        state::prInitialglobalVar();
        dm.setView(&view);
        dm.setLineView(&view);
        dm.setEditView(&view);
        host::openLibrary(dm);
        dm.tbA.setRange({kContract}, {kContract});
        dm.tbA.applyRange();
        dm.tbAAfterScroll();
        ASSERT_TRUE(state::mainState().input_enabled);
    }
    void TearDown() override {
        test::closeConnections(dm);
        test::resetModuleState();
        dialogs.verify();
    }

    // One value read past the module, on a connection of its own (the server must be up).
    QVariant stored(const QString& sql) {
        const QString name = QUuid::createUuid().toString();
        QVariant v;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            const db::ServerName s = db::parseServerName(target.server);
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setUserName(target.user);
            db.setDatabaseName(target.dbOrder);
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            if (q.next()) v = q.value(0);
        }
        QSqlDatabase::removeDatabase(name);
        return v;
    }
    int lineCount() {
        return stored("select count(*) from orderb where rtrim(orderno) = '" + kContract + "'")
            .toInt();
    }

    // The user's change: a header field, a line's quantity and a new line, all pending.
    void change() {
        dm.tbA.edit();
        dm.tbA.setValue(QStringLiteral("sign_site"), QStringLiteral("舟山"));
        dm.TbB.first();
        dm.TbB.edit();
        // The demo's export line HF26-101 is bought already: more is asked about.
        dialogs.answerConfirm(true);
        dm.TbB.setValue(QStringLiteral("quantity"), 4321.0);
        dm.TbB.post();
        dm.TbB.append();
        dm.TbB.setValue(QStringLiteral("goodno"), QStringLiteral("HF26-299"));
        dm.TbB.setValue(QStringLiteral("quantity"), 7.0);
        dm.TbB.post();
        ASSERT_TRUE(dm.TbB.updatesPending());
    }
    void expectLanded() {
        EXPECT_FALSE(dm.tbA.editing());
        EXPECT_FALSE(dm.TbB.updatesPending());
        EXPECT_EQ(
            stored("select rtrim(sign_site) from ordera where rtrim(orderno) = '" + kContract + "'")
                .toString(),
            QStringLiteral("舟山"));
        EXPECT_EQ(stored("select quantity from orderb where rtrim(orderno) = '" + kContract +
                         "' and sequence = 10")
                      .toDouble(),
                  4321.0);
        EXPECT_EQ(lineCount(), 4) << "the new line is stored once";
    }

    std::unique_ptr<test::OwnPostgres> server;  // outlives the data module's connections
    seed::Target target;
    std::unique_ptr<test::HostPara> para;
    test::StrictDialogs dialogs;
    test::RecordingView view;
    DataModule dm;
};

// The server went away and came back while the user was still typing: the save finds the
// session gone before it sends anything, opens it again and goes through at once.
TEST_F(LostConnection, ServerRestartedBetweenTheEditAndTheSave) {
    change();
    server->stop();
    server->start();
    dm.tbA.post();
    expectLanded();
}

// While the server is down every save is told in the module's words, the engine's text kept
// apart, with every change still pending; once it is back the next save goes through, once.
TEST_F(LostConnection, SaveWhileTheServerIsDownKeepsTheChangeUntilItIsBack) {
    change();
    server->stop();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            dm.tbA.post();
            ADD_FAILURE() << "saved without a server";
        } catch (const db::ConnectionLostError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("数据库连接中断，修改仍保留，请稍后再存盘。"));
            EXPECT_FALSE(e.detail().isEmpty());
            EXPECT_FALSE(e.message().contains(e.detail()));
        }
        EXPECT_TRUE(dm.tbA.editing()) << "the user can save again or abandon";
        EXPECT_TRUE(dm.TbB.updatesPending());
        EXPECT_EQ(dm.tbA.field(QStringLiteral("sign_site")).text(), QStringLiteral("舟山"));
    }
    server->start();
    dm.tbA.post();
    expectLanded();
}

// Abandoning drops the changes and shows the contract as it was read without asking the
// server; a new contract's reserved number stays reserved (it is only a reservation). Once
// the server is back the module reads from it again.
TEST_F(LostConnection, AbandonNeedsNoServer) {
    const double quantity = dm.TbB.field(QStringLiteral("quantity")).asFloat();
    change();
    server->stop();
    EXPECT_NO_THROW(dm.abandonContract());
    EXPECT_FALSE(dm.tbA.editing());
    EXPECT_FALSE(dm.hasUnsavedChanges());
    EXPECT_TRUE(dm.saveOrDiscardGuard());
    EXPECT_EQ(dm.tbA.field(QStringLiteral("orderno")).text(), kContract);
    EXPECT_NE(dm.tbA.field(QStringLiteral("sign_site")).text(), QStringLiteral("舟山"));
    ASSERT_EQ(dm.TbB.recordCount(), 3);
    dm.TbB.first();
    EXPECT_EQ(dm.TbB.field(QStringLiteral("quantity")).asFloat(), quantity);

    server->start();
    dm.tbA.insert();
    ASSERT_FALSE(dm.pending_orderno.isEmpty());
    server->stop();
    EXPECT_NO_THROW(dm.tbA.cancel());
    EXPECT_FALSE(dm.hasUnsavedChanges());
    EXPECT_FALSE(view.keyEditable);
    EXPECT_EQ(state::mainState().new_contract_pending, 0);
    EXPECT_EQ(dm.tbA.field(QStringLiteral("orderno")).text(), kContract);

    server->start();
    dm.tbA.setRange({QStringLiteral("PS101E26000002")}, {QStringLiteral("PS101E26000002")});
    dm.tbA.applyRange();
    EXPECT_EQ(dm.tbA.field(QStringLiteral("orderno")).text(), QStringLiteral("PS101E26000002"));
    EXPECT_GT(dm.TbB.recordCount(), 0);
}

}  // namespace

// The coverage question reads the library; without a server the typed quantity is still
// taken (the save then tells of the lost connection and keeps it).
TEST_F(LostConnection, QuantityTypedWithoutTheServerIsTakenUnasked) {
    server->stop();
    dm.TbB.first();
    dm.TbB.edit();
    EXPECT_NO_THROW(dm.TbB.setValue(QStringLiteral("quantity"), 4321.0));
    EXPECT_EQ(dm.TbB.field(QStringLiteral("quantity")).asFloat(), 4321.0);
    EXPECT_TRUE(dialogs.texts(QStringLiteral("confirm")).isEmpty());
    EXPECT_NO_THROW(dm.abandonContract());
    server->start();
}
