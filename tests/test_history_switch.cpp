// The history switch of the running module: it reconnects the contract database to the
// other library and leaves the dictionary and kernel connections alone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSignalSpy>
#include <QSqlQuery>

#include "data/data_module.h"
#include "editor/fmmain.h"
#include "host/module.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "support/running_module.h"

using namespace corvane;
using namespace corvane::host;
using namespace corvane::state;

namespace {

// Fixture that signs on through start() before each test and keeps the history button for the
// tests to click.
class HistorySwitch : public test::RunningModuleTest {
  protected:
    void SetUp() override {
        // If the base setup fails fatally, SetUp returns here, so start() never runs against a
        // module that did not come up.
        ASSERT_NO_FATAL_FAILURE(RunningModuleTest::SetUp());
        start();
    }
    // G001, the general manager, on the whole library.
    void start() {
        // start() runs again in NewRunStartsInTheCurrentView after the window closes, so it looks
        // the button up afresh each time instead of trusting the earlier pointer.
        ASSERT_NO_FATAL_FAILURE(
            RunningModuleTest::start({.user = QStringLiteral("G001"),
                                      .userName = QStringLiteral("黄磊"),
                                      .depart = QStringLiteral("10"),
                                      .rights = QStringLiteral("****CW****GM")}));
        // A missing or disabled button fails the fixture before any test body runs.
        button = module().fmMain()->findChild<QAbstractButton*>(QStringLiteral("btViewHistory"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
    }

    // Reads contract numbers directly from the named demo database, not through the module, so
    // they can be compared with what the module's key query shows; rtrim drops padding so the
    // values match the field text.
    QStringList contractsOf(const QString& dbName) {
        QSqlQuery q(demo().open(dbName));
        EXPECT_TRUE(q.exec(QStringLiteral("select rtrim(orderno) from ordera order by 1")));
        QStringList out;
        while (q.next()) out << q.value(0).toString();
        return out;
    }
    // Walks qrKey row by row and sorts the result, matching the order contractsOf gets from "order
    // by 1"; the loop leaves qrKey positioned on its last row.
    QStringList keyList() {
        QStringList out;
        for (int row = 0; row < dm().qrKey.recordCount(); ++row) {
            dm().qrKey.moveTo(row);
            out << dm().qrKey.field(QStringLiteral("orderno")).text();
        }
        out.sort();
        return out;
    }

    QAbstractButton* button = nullptr;
};

}  // namespace

TEST_F(HistorySwitch, ReconnectsOnlyTheContractDatabase) {
    // The history list must be non-empty and differ from the current one, or the keyList checks
    // below could pass with no switch at all.
    const QStringList history = contractsOf(QStringLiteral("ctr_history"));
    const QStringList current = contractsOf(QStringLiteral("ctr_current"));
    ASSERT_FALSE(history.isEmpty());
    ASSERT_NE(history, current);

    // The spies count closing signals per connection; only dbOrd is expected to close, once per
    // click.
    QSignalSpy ordClosed(&dm().dbOrd, &db::Connection::closing);
    QSignalSpy pubClosed(&dm().dbOrdPub, &db::Connection::closing);
    QSignalSpy kernelClosed(&dm().OrdMISKer, &db::Connection::closing);
    // The kernel connection's name is saved so that a reopen under a new name would be caught even
    // though isOpen() stays true.
    const QString kernelName = dm().OrdMISKer.sqlConnectionName();

    button->click();
    EXPECT_EQ(mainState().view_history, 1);
    EXPECT_EQ(button->toolTip(), QStringLiteral("查看当前库"));
    EXPECT_EQ(dm().dbOrd.param(QStringLiteral("DATABASE NAME")), QStringLiteral("ctr_history"));
    EXPECT_EQ(keyList(), history);
    EXPECT_TRUE(dm().tbA.readOnly());  // the history library is never written
    EXPECT_EQ(ordClosed.count(), 1);
    EXPECT_EQ(pubClosed.count(), 0);
    EXPECT_EQ(kernelClosed.count(), 0);
    EXPECT_TRUE(dm().OrdMISKer.isOpen());
    EXPECT_EQ(dm().OrdMISKer.sqlConnectionName(), kernelName);
    // The lookup queries on the other connections must stay active across the switch.
    for (db::Query* q : {&dm().qrUnit, &dm().qrcorp, &dm().qrParameter, &dm().qrUsers})
        EXPECT_TRUE(q->active()) << q->name().toStdString();

    button->click();
    EXPECT_EQ(mainState().view_history, 0);
    EXPECT_EQ(button->toolTip(), QStringLiteral("查看历史库"));
    EXPECT_EQ(dm().dbOrd.param(QStringLiteral("DATABASE NAME")), QStringLiteral("ctr_current"));
    EXPECT_EQ(keyList(), current);
    EXPECT_FALSE(dm().tbA.readOnly());
    // Spy counts are cumulative, so one close per click gives 2 after the second click.
    EXPECT_EQ(ordClosed.count(), 2);
    EXPECT_EQ(pubClosed.count(), 0);
    EXPECT_EQ(kernelClosed.count(), 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// With the header in edit mode the click is refused with a single info message, and the view,
// tooltip, connection and pending edit all stay as they were.
TEST_F(HistorySwitch, RefusedWhileTheHeaderIsEdited) {
    QSignalSpy ordClosed(&dm().dbOrd, &db::Connection::closing);
    ASSERT_EQ(dm().tbA.recordCount(), 1);
    mainState().input_enabled = true;  // a contract open for input
    dm().tbA.edit();
    button->click();
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("请存盘或放弃存盘后再执行该操作!")});
    EXPECT_EQ(mainState().view_history, 0);
    EXPECT_EQ(button->toolTip(), QStringLiteral("查看历史库"));
    EXPECT_EQ(ordClosed.count(), 0);
    EXPECT_TRUE(dm().tbA.editing());
    // Drops the edit that the refusal left open.
    dm().tbA.cancel();
}

// Pointing the history slot at a missing database makes the reconnect fail, with one error dialog;
// the window stays up, dbOrd and tbA end closed, and dbOrdPub is not touched.
TEST_F(HistorySwitch, FailedReconnectIsReportedAndTheWindowStays) {
    hostRecord().setText(Slot::db_order_history, QStringLiteral("no_such_history"));
    button->click();
    EXPECT_EQ(dialogs.texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(Module::onScreen());
    EXPECT_TRUE(module().fmMain()->isVisible());
    EXPECT_FALSE(dm().dbOrd.isOpen());
    EXPECT_FALSE(dm().tbA.active());
    EXPECT_TRUE(dm().dbOrdPub.isOpen());

    // Switching back reaches the current library again.
    button->click();
    // The second click opens the current library again, even though the first switch did not
    // complete.
    EXPECT_EQ(mainState().view_history, 0);
    EXPECT_TRUE(dm().tbA.active());
    EXPECT_EQ(keyList(), contractsOf(QStringLiteral("ctr_current")));
}

// The history view is not carried over: after closing in that view, the next start() is back on
// the current library with the matching tooltip.
TEST_F(HistorySwitch, NewRunStartsInTheCurrentView) {
    button->click();
    ASSERT_EQ(button->toolTip(), QStringLiteral("查看当前库"));
    module().fmMain()->close();
    start();
    EXPECT_EQ(mainState().view_history, 0);
    EXPECT_EQ(dm().dbOrd.param(QStringLiteral("DATABASE NAME")), QStringLiteral("ctr_current"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("查看历史库"));
}
