// The start and close sequences of the module, driven as dllmain drives them.
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlQuery>
#include <QTabWidget>

#include "data/data_module.h"
#include "editor/fmmain.h"
#include "host/module.h"
#include "platform/db/gbk.h"
#include "platform/ui/date_format.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "support/running_module.h"

using namespace corvane;
using namespace corvane::host;
using namespace corvane::state;

namespace {

// S101's contract that is neither signed nor applied for: the server refuses any other edit.
const QString kOpenContract = QStringLiteral("PS101E26000001");

// S201 on his own contracts.
test::SignOn secondSalesman() {
    // Fields that are not named keep their SignOn defaults.
    return {.user = QStringLiteral("S201"),
            .userName = QStringLiteral("王芳"),
            .rights = QStringLiteral("S201SW****SW"),
            .scope = QStringLiteral("S"),
            .scopeCode = QStringLiteral("S201"),
            .salerDepart = QStringLiteral("01")};
}

// Empty fixture; each test starts the module itself through start() or dllmain.
class HostModule : public test::RunningModuleTest {};

}  // namespace

// Non-default run state and a '/' date separator are set first, so the checks below show that a
// start overwrites them.
TEST_F(HostModule, StartTakesTheRecordAndResetsTheRunState) {
    TMain_state& st = mainState();
    st.new_contract_pending = 1;
    st.view_history = 1;
    st.next_sequence = 50;
    ui::dateSettings().separator = QLatin1Char('/');

    test::SignOn withModuleRights = test::salesman();
    // The spaces are kept on purpose; the record must keep the string exactly as given.
    withModuleRights.moduleRights = QStringLiteral("  ****CW  ");
    test::HostPara first(withModuleRights, demo());
    module().dllmain(&first.p);
    ASSERT_TRUE(Module::onScreen()) << Module::lastError();
    EXPECT_TRUE(dialogs.messages.isEmpty());

    EXPECT_EQ(hostRecord().rights(), QStringLiteral("  ****CW  "));
    EXPECT_EQ(hostRecord().userName(), QStringLiteral("张伟"));
    // A count of 2 means the module holds its own reference to the host's user-name string; the
    // next start releases it, bringing the count back to 1 at the later check.
    EXPECT_EQ(countedRefCount(first.p.user_name), 2);  // the host's and the module's
    EXPECT_EQ(st.new_contract_pending, 0);
    EXPECT_EQ(st.view_history, 0);
    // Reset, then taken from the first contract's current line as the line rules do.
    ASSERT_FALSE(dm().TbB.isEmpty());
    // Example: if the first contract's current line has sequence 30, next_sequence is 40.
    EXPECT_EQ(st.next_sequence, dm().TbB.field(QStringLiteral("sequence")).asInteger() + 10);
    EXPECT_EQ(dm().dbOrd.param(QStringLiteral("DATABASE NAME")), QStringLiteral("ctr_current"));
    EXPECT_NE(module().fmPrint(), nullptr);

    // Once the window shows, dates are written with "." and months have English names.
    EXPECT_EQ(ui::formatDate(QDate(2004, 5, 17)), QStringLiteral("2004.05.17"));
    EXPECT_EQ(ui::parseDate(QStringLiteral("2004.05.17")), QDate(2004, 5, 17));
    EXPECT_EQ(ui::dateSettings().longMonthNames.value(0), QStringLiteral("January"));
    EXPECT_EQ(ui::dateSettings().longMonthNames.value(11), QStringLiteral("December"));

    // Closing the window releases fmPrint and closes all three connections.
    module().fmMain()->close();
    EXPECT_FALSE(Module::onScreen());
    EXPECT_EQ(module().fmPrint(), nullptr);
    EXPECT_FALSE(dm().dbOrd.isOpen());
    EXPECT_FALSE(dm().dbOrdPub.isOpen());
    EXPECT_FALSE(dm().OrdMISKer.isOpen());

    // The next start replaces the record and gives the first name back to its host.
    test::HostPara second(secondSalesman(), demo());
    module().dllmain(&second.p);
    ASSERT_TRUE(Module::onScreen()) << Module::lastError();
    EXPECT_EQ(countedRefCount(first.p.user_name), 1);
    EXPECT_EQ(countedRefCount(second.p.user_name), 2);
    EXPECT_EQ(hostRecord().rights(), QStringLiteral("S201SW****SW"));
    EXPECT_EQ(hostRecord().user_code(), QStringLiteral("S201"));
}

TEST_F(HostModule, ClosingWithAnUnsavedEditAsksToSaveDiscardOrStay) {
    using Choice = prompt::Dialogs::SaveChoice;
    // Each case starts a fresh run, edits the telephone of the open contract, answers the save
    // prompt with its own choice, then closes.
    const struct {
        Choice answer;
        bool closes;
        bool written;
        const char* why;
    } cases[] = {
        {Choice::Stay, false, false, "stay: the window and the edit remain"},
        {Choice::Discard, true, false, "discard: closed, the server keeps the stored value"},
        {Choice::Save, true, true, "save: the change is written, then the window closes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_NO_FATAL_FAILURE(start(test::salesman()));
        showContract(kOpenContract);
        db::Table& tbA = dm().tbA;
        ASSERT_EQ(tbA.recordCount(), 1);
        const QString orderno = tbA.field(QStringLiteral("orderno")).text();
        const QString telephone = tbA.field(QStringLiteral("telephone")).text();
        mainState().input_enabled = true;  // a contract open for input
        tbA.edit();
        tbA.setValue(QStringLiteral("telephone"), QStringLiteral("0000-0000000"));

        // The answer is set before close() because the close is what raises the save prompt.
        dialogs.answerSave(c.answer);
        module().fmMain()->close();
        EXPECT_EQ(dialogs.texts(QStringLiteral("save")),
                  QStringList{QStringLiteral("合同尚未存盘，要存盘后再退出吗？")});
        // Stay keeps both the window and the edit; Discard and Save end both.
        EXPECT_EQ(Module::onScreen(), !c.closes);
        EXPECT_EQ(tbA.editing(), !c.closes);

        // The stored value is read on a separate connection, so it shows what the server holds and
        // not the module's edit buffer.
        QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
        q.prepare(QStringLiteral("select telephone from ordera where rtrim(orderno)=?"));
        q.addBindValue(orderno);
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(q.value(0).toString().trimmed(),
                  c.written ? QStringLiteral("0000-0000000") : telephone);
        // After Stay the edit is cancelled and the window closed, so the next case's start()
        // begins from a closed run.
        if (!c.closes) {
            tbA.cancel();
            module().fmMain()->close();
        }
        // Clearing the messages makes the next case's texts("save") check see only its own prompt.
        dialogs.messages.clear();
    }
}

// insert() draws a contract number into pending_orderno; discarding at close must remove that
// number from orderno_inuse_table.
TEST_F(HostModule, NewContractLeftAtCloseGivesItsNumberBack) {
    ASSERT_NO_FATAL_FAILURE(start(test::salesman()));
    dm().tbA.insert();
    const QString drawn = dm().pending_orderno;
    ASSERT_FALSE(drawn.isEmpty());
    dialogs.answerSave(prompt::Dialogs::SaveChoice::Discard);
    module().fmMain()->close();
    QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
    q.prepare(QStringLiteral("select count(*) from orderno_inuse_table where rtrim(orderno)=?"));
    q.addBindValue(drawn);
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

// Unlike closing the window, destroy() asks nothing and the edit is lost, so the server keeps the
// stored telephone.
TEST_F(HostModule, UnloadDropsAnUnsavedEditWithoutAQuestion) {
    ASSERT_NO_FATAL_FAILURE(start(test::salesman()));
    showContract(kOpenContract);
    db::Table& tbA = dm().tbA;
    const QString orderno = tbA.field(QStringLiteral("orderno")).text();
    const QString telephone = tbA.field(QStringLiteral("telephone")).text();
    mainState().input_enabled = true;  // a contract open for input
    tbA.edit();
    tbA.setValue(QStringLiteral("telephone"), QStringLiteral("0000-0000000"));

    Module::destroy();  // the host unloads the library with the window up
    EXPECT_TRUE(dialogs.messages.isEmpty());
    QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
    q.prepare(QStringLiteral("select telephone from ordera where rtrim(orderno)=?"));
    q.addBindValue(orderno);
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(q.value(0).toString().trimmed(), telephone);
}

// Panels shown and the tab selected in one run must be reset when the next run starts.
TEST_F(HostModule, NewRunShowsNoPanelTheLastRunLeftOpen) {
    ASSERT_NO_FATAL_FAILURE(start(test::salesman()));
    auto* pages = module().fmMain()->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    ASSERT_NE(pages, nullptr);
    for (const char* panel : {"PanelB", "pl2_Ord", "PanelInsert"})
        module().fmMain()->findChild<QWidget*>(QLatin1String(panel))->show();
    pages->setCurrentIndex(2);
    module().fmMain()->close();
    ASSERT_NO_FATAL_FAILURE(start(test::salesman()));
    for (const char* panel : {"PanelB", "pl2_Ord", "PanelInsert"})
        EXPECT_FALSE(module().fmMain()->findChild<QWidget*>(QLatin1String(panel))->isVisible())
            << panel;
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("pgContractA"))
        << "a new run opens on \"合同\"";
}

// A restart against a missing order database returns false with one error, leaves the window up
// with dbOrd and tbA closed and dbOrdPub open; once the slot is restored, a second restart
// succeeds.
TEST_F(HostModule, FailedRestartReportsAndLeavesTheWindowOpen) {
    ASSERT_NO_FATAL_FAILURE(start(test::salesman()));

    hostRecord().setText(Slot::db_order, QStringLiteral("no_such_db"));
    EXPECT_FALSE(module().restart());
    EXPECT_EQ(dialogs.texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(Module::onScreen());
    EXPECT_TRUE(module().fmMain()->isVisible());
    EXPECT_FALSE(dm().tbA.active());
    EXPECT_FALSE(dm().dbOrd.isOpen());
    EXPECT_TRUE(dm().dbOrdPub.isOpen());

    hostRecord().setText(Slot::db_order, QStringLiteral("ctr_current"));
    EXPECT_TRUE(module().restart());
    EXPECT_TRUE(dm().tbA.active());
}
