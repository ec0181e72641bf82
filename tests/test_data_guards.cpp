// The save-or-discard guard that the window's navigation, the library commands and the
// approval commands share, run through the data module on a demo library.
#include <gtest/gtest.h>

#include "data/data_module.h"
#include "host/startup.h"
#include "platform/prompt/scripted_dialogs.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "support/data_rules.h"
#include "support/demo_db.h"
#include "support/sign_on.h"

using namespace corvane;
using namespace corvane::state;

namespace {

const QString kMessage = QStringLiteral("请存盘或放弃存盘后再执行该操作!");

// Each test starts signed on to scope S101, browsing exactly one contract with input enabled and
// no recorded messages; a skipped or failed base setup stops here before signing on.
class SaveOrDiscard : public test::DataRulesTest {
  protected:
    void SetUp() override {
        DataRulesTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        signOn({.rights = QStringLiteral("S101SW"),
                .scope = QStringLiteral("S"),
                .scopeCode = QStringLiteral("S101"),
                .salerDepart = QStringLiteral("01")});
        open();
        showOnly(QStringLiteral("PS101E26000001"));
        ASSERT_EQ(dm.tbA.recordCount(), 1);
        ASSERT_TRUE(mainState().input_enabled);
        // Messages raised while opening are dropped so each test counts only its own.
        dialogs.messages.clear();
    }
    // Both bounds are the same number, so the header holds that contract alone, or nothing when no
    // contract has the number.
    void showOnly(const QString& orderno) {
        dm.tbA.setRange({orderno}, {orderno});
        dm.tbA.applyRange();
    }
};

TEST_F(SaveOrDiscard, BrowsingPassesBothGuardsSilently) {
    EXPECT_TRUE(dm.saveOrDiscardGuard());
    EXPECT_TRUE(dm.prcheckTableState());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(SaveOrDiscard, AnEditOrInsertIsRefusedWithTheMessageAndKept) {
    const struct {
        void (db::Dataset::*start)();
        db::Dataset::State state;
    } cases[] = {{&db::Dataset::edit, db::Dataset::Edit},
                 {&db::Dataset::insert, db::Dataset::Insert}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        // Cleared per case: each guard shows the message once, so a refused pair of calls leaves
        // exactly two copies.
        dialogs.messages.clear();
        (dm.tbA.*c.start)();
        ASSERT_EQ(dm.tbA.state(), c.state);
        EXPECT_FALSE(dm.saveOrDiscardGuard());
        EXPECT_FALSE(dm.prcheckTableState());
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")), (QStringList{kMessage, kMessage}));
        // The guards only refuse; the pending edit or insert survives them, and is cancelled below
        // so the next case starts from browse.
        EXPECT_EQ(dm.tbA.state(), c.state);
        dm.tbA.cancel();
    }
}

TEST_F(SaveOrDiscard, NoContractShownStopsTheCheckedCommandsWithoutAWord) {
    showOnly(QStringLiteral("NOSUCHNUMBER"));
    ASSERT_TRUE(dm.tbA.isEmpty());
    EXPECT_TRUE(dm.saveOrDiscardGuard());
    EXPECT_FALSE(dm.prcheckTableState());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

}  // namespace
