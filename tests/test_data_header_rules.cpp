// The header's display rules and the input lock, run through the data module on a demo
// library with a recording view in place of the main window.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "data/data_module.h"
#include "host/startup.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "support/data_rules.h"

using namespace corvane;
using namespace corvane::host;
using namespace corvane::state;

namespace {

// Fixture over the shared demo library; show narrows the header to one contract and insists it
// exists, naming the number on failure.
class HeaderRules : public test::DataRulesTest {
  protected:
    // Shows one contract as the key selector would.
    void show(const char* orderno) {
        dm.tbA.setRange({QString::fromLatin1(orderno)}, {QString::fromLatin1(orderno)});
        dm.tbA.applyRange();
        ASSERT_EQ(dm.tbA.recordCount(), 1) << orderno;
    }
};

TEST_F(HeaderRules, LockFollowsSignaturesLetterAndAuthor) {
    // A finance check alone, and a general manager's signature alone, on contracts of S101.
    sql(QStringLiteral("ctr_current"),
        QStringLiteral(
            "update ordera set sign_checker='F001' where rtrim(orderno)='PS101E26000001'"));
    // The second contract's backup_n is blanked, so its general manager's signature is the only
    // reason left to lock it.
    sql(QStringLiteral("ctr_current"),
        QStringLiteral("update ordera set backup_n=' ', sign_general_manager='G001' "
                       "where rtrim(orderno)='PS101E26000002'"));
    // The view is set before opening so it records every lock decision from the first contract
    // shown.
    dm.setView(&view);
    open();
    const struct {
        const char* orderno;
        bool locked;
        const char* why;
    } cases[] = {
        {"PS101E26000001", false, "own contract with only the finance check"},
        {"PS101E26000002", true, "general manager's signature"},
        {"PS101J26000003", true, "pending letter W"},
        {"PS101E25000010", true, "department manager's signature"},
        {"PS201E10000002", true, "chairman's signature, another author"},
        {"PS101E9000006", true, "written by another user"},
    };
    for (const auto& c : cases) {
        show(c.orderno);
        // Each show reports one decision; the last entry is for this contract, and input_enabled
        // in the main state must agree with it.
        ASSERT_FALSE(view.locks.isEmpty());
        EXPECT_EQ(view.locks.last(), c.locked) << c.why;
        EXPECT_EQ(mainState().input_enabled, !c.locked) << c.why;
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// With op_type R and rights ****CR the show reports no lock decision at all, though the header's
// captions are still filled.
TEST_F(HeaderRules, ReadOnlyLibraryLeavesTheLockAlone) {
    HostRecord r = hostRecord();
    r.setText(Slot::op_type, QStringLiteral("R"));
    r.setText(Slot::rights, QStringLiteral("****CR"));
    hostRecord() = r;
    dm.setView(&view);
    open();
    // Decisions made while opening are dropped so only the show's would be counted.
    view.locks.clear();
    show("PS101E26000001");
    EXPECT_TRUE(view.locks.isEmpty());
    EXPECT_EQ(view.captions.value(Caption::lbSaler), QStringLiteral("张伟"));
}

// The labels in front of the general manager's and chairman's names follow authority_set_id: 1 and
// 0.6 give one pair, 0, 2 and a missing row give another, 7 gives none, and only a missing row
// raises a message.
TEST_F(HeaderRules, NamesAndSignatureCaptionsByAuthoritySet) {
    // X999 belongs to no user, so the finance caption shows the lookup's fallback name.
    sql(QStringLiteral("ctr_current"),
        QStringLiteral(
            "update ordera set sign_checker='X999' where rtrim(orderno)='PS201E10000002'"));
    const struct {
        const char* value;  // null: the parameter is missing
        const char* general;
        const char* chairman;
    } cases[] = {
        {"0", "总经理签字:", "董事长签字:"},
        {"1", "分管总签字:", "总经理签字:"},
        {"2", "总经理签字:", "董事长签字:"},
        {"0.6", "分管总签字:", "总经理签字:"},
        {"7", "", ""},
        {nullptr, "总经理签字:", "董事长签字:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        if (c.value)
            sql(QStringLiteral("pubdict"), QStringLiteral("update running_parameter set value='%1' "
                                                          "where rtrim(code)='authority_set_id'")
                                               .arg(QLatin1String(c.value)));
        else
            sql(QStringLiteral("pubdict"),
                QStringLiteral(
                    "delete from running_parameter where rtrim(code)='authority_set_id'"));
        // A fresh module per case, so each case's parameter is read by a module opened after it
        // was written.
        DataModule fresh;
        test::RecordingView v;
        fresh.setView(&v);
        openLibrary(fresh);
        // Cleared after opening, so the missing-parameter message is counted only when it comes
        // while the contract is shown.
        dialogs.messages.clear();
        fresh.tbA.setRange({QStringLiteral("PS201E10000002")}, {QStringLiteral("PS201E10000002")});
        fresh.tbA.applyRange();

        EXPECT_EQ(v.captions.value(Caption::lbSaler), QStringLiteral("王芳"));
        EXPECT_EQ(v.captions.value(Caption::LbInputer), QStringLiteral("王芳"));
        EXPECT_EQ(v.captions.value(Caption::lbManagerSign),
                  QStringLiteral("经理签字：") + fresh.fcUserName(QStringLiteral("M002")));
        EXPECT_EQ(v.captions.value(Caption::lbCheckerSign), QStringLiteral("财务：无此人:X999"));
        EXPECT_EQ(v.captions.value(Caption::lbGmanagerSign),
                  QString::fromUtf8(c.general) + QStringLiteral("黄磊"));
        EXPECT_EQ(v.captions.value(Caption::lbChairmanSign),
                  QString::fromUtf8(c.chairman) + QStringLiteral("周强"));
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
                  c.value
                      ? QStringList()
                      : QStringList{QStringLiteral("系统运行参数表:authority_set_id没有设置！")});
        // Its connections are closed before the next case opens another module on the same
        // library.
        test::closeConnections(fresh);
    }
}

TEST_F(HeaderRules, UnsignedContractHasEmptySignatureCaptions) {
    dm.setView(&view);
    open();
    // A stale caption proves the show writes empty text rather than leaving the old label.
    view.captions[Caption::lbManagerSign] = QStringLiteral("left over");
    show("PS101E26000001");
    for (Caption c : {Caption::lbManagerSign, Caption::lbCheckerSign, Caption::lbGmanagerSign,
                      Caption::lbChairmanSign}) {
        // Checked with contains as well as the empty value: each caption must be set, not merely
        // absent.
        ASSERT_TRUE(view.captions.contains(c)) << captionName(c).toStdString();
        EXPECT_EQ(view.captions.value(c), QString()) << captionName(c).toStdString();
    }
}

// Codes match users whatever their case; an unknown code fails locate and is named with the
// fallback text plus the code.
TEST_F(HeaderRules, UserLookUpIgnoresCaseAndNamesUnknownCodes) {
    open();
    EXPECT_TRUE(dm.fcLocateUser(QStringLiteral("m001")));
    EXPECT_EQ(dm.qrUsers.field(QStringLiteral("UserID")).text(), QStringLiteral("M001"));
    EXPECT_EQ(dm.fcUserName(QStringLiteral("g001")), QStringLiteral("黄磊"));
    EXPECT_FALSE(dm.fcLocateUser(QStringLiteral("Z9")));
    EXPECT_EQ(dm.fcUserName(QStringLiteral("Z9")), QStringLiteral("无此人:Z9"));
}

TEST_F(HeaderRules, OpeningFollowsTheKeyListAndClosingTakesTheLines) {
    dm.setView(&view);
    open();
    // Opening reads the key list and marks it ready, and the header follows its current contract.
    EXPECT_EQ(mainState().key_list_ready, 1);
    const QString first = dm.qrKey.field(QStringLiteral("orderno")).text();
    EXPECT_EQ(dm.tbA.field(QStringLiteral("orderno")).text(), first);

    // Opened on another range, the header is put back on the key list's contract.
    dm.tbA.close();
    // Closing the header closes its lines in TbB too.
    EXPECT_FALSE(dm.TbB.active());
    const QString other = QStringLiteral("PS101E26000001");
    dm.tbA.setRange({other}, {other});
    // The range given here is overridden: the header still holds one record, the key list's
    // contract.
    dm.tbA.open();
    EXPECT_EQ(dm.tbA.recordCount(), 1);
    EXPECT_EQ(dm.tbA.field(QStringLiteral("orderno")).text(), first);
}

// The contract shown moves only through showContract: the key list's moves are muted while it
// looks and live again after; a number no contract has either shows the last contract (a
// list read again) or leaves everything where it was (a search).
TEST_F(HeaderRules, ShowContractMovesKeyListAndHeaderTogether) {
    dm.setView(&view);
    open();
    // At least three rows, so row 1 and the last row both differ from the starting row 0.
    const int last = dm.qrKey.recordCount() - 1;
    ASSERT_GT(last, 1);
    auto keyAt = [&](int row) {
        return gbk::rtrim(dm.qrKey.rowValue(row, dm.qrKey.fieldIndex("orderno")).toString());
    };
    using W = DataModule::WhenMissing;
    struct Case {
        const char* why;
        QString orderno;
        W missing;
        bool found;
        int row;  // where the key list and the header end
    };
    const Case cases[] = {
        {"a number in the list", keyAt(1), W::ShowLast, true, 1},
        {"a refresh that finds none shows the last", QStringLiteral("ZZ"), W::ShowLast, false,
         last},
        {"a search that finds none moves nothing", QStringLiteral("ZZ"), W::KeepShown, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Every case starts from row 0, so a search that finds nothing is seen to stay there.
        ASSERT_TRUE(dm.showContract(keyAt(0)));
        EXPECT_EQ(dm.showContract(c.orderno, c.missing), c.found);
        EXPECT_EQ(mainState().key_list_ready, 1);
        EXPECT_EQ(dm.qrKey.recNo(), c.row);
        EXPECT_EQ(dm.shownOrderno(), keyAt(c.row));
    }

    // Read again, the list shows the contract it was asked for.
    dm.prRefreshKeyList(keyAt(1));
    // prRefreshKeyList reads the list again and lands on the number it was given.
    EXPECT_EQ(dm.qrKey.recNo(), 1);
    EXPECT_EQ(dm.shownOrderno(), keyAt(1));
    EXPECT_EQ(mainState().key_list_ready, 1);
    dm.qrKey.close();
    // Closing the key list clears the ready flag that opening set.
    EXPECT_EQ(mainState().key_list_ready, 0);
}

TEST_F(HeaderRules, InputLockRefusesHeaderAndLineChangesSilently) {
    open();
    // The contract must have lines so the line changes have something to refuse.
    ASSERT_GT(dm.TbB.recordCount(), 0);
    mainState().input_enabled = false;
    EXPECT_THROW(dm.tbA.edit(), db::AbortError);
    EXPECT_THROW(dm.tbA.remove(), db::AbortError);
    EXPECT_THROW(dm.TbB.edit(), db::AbortError);
    EXPECT_THROW(dm.TbB.append(), db::AbortError);
    EXPECT_THROW(dm.TbB.remove(), db::AbortError);
    // After the refusals both datasets are still browsing and the header record was not removed.
    EXPECT_EQ(dm.tbA.state(), db::Dataset::Browse);
    EXPECT_EQ(dm.TbB.state(), db::Dataset::Browse);
    EXPECT_EQ(dm.tbA.recordCount(), 1);

    mainState().input_enabled = true;
    // Clearing the flag again lets the same edit go through, so the lock is what refused the
    // changes above.
    EXPECT_NO_THROW(dm.tbA.edit());
    EXPECT_TRUE(dm.tbA.editing());
}

}  // namespace
