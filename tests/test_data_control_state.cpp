// The main window's control state decided in the data layer: approval buttons by rights and
// library view, the new-contract button by scope, the library's lock and the signer's stored
// password.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "data/control_state.h"
#include "data/data_module.h"
#include "host/startup.h"
#include "platform/prompt/scripted_dialogs.h"
#include "state/host_para.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "support/data_rules.h"
#include "support/demo_db.h"
#include "support/sign_on.h"

using namespace corvane;
using namespace corvane::state;

namespace {

// One signed-on user's facts as plain C strings; make hands each of them unchanged to the host
// parameters that fcControlState reads.
struct User {
    const char* code;
    const char* rights;
    const char* scope;
    const char* scopeCode;
};

// Builds the host record that fcControlState takes. The user's code, rights, scope and scope code
// come from u; the user and saler departments are fixed at 01, and fill gets an empty second
// argument.
HostRecord make(const User& u) {
    HostPara p;
    p.fill({.userCode = QString::fromUtf8(u.code),
            .userDepart = QStringLiteral("01"),
            .rights = QString::fromUtf8(u.rights),
            .scope = QString::fromUtf8(u.scope),
            .scopeCode = QString::fromUtf8(u.scopeCode),
            .salerDepart = QStringLiteral("01")},
           {});
    return HostRecord(*p.get());
}

// kManager and kQueryManager differ only in rights, R where W stands, which the table below shows
// as the difference between amending or not; kManagerChecker is kManager's rights with a checker
// right added.
const User kSalesman{"S101", "S101SW", "S", "S101"};
const User kManager{"M001", "**01DW**01DN", "D", "01"};
const User kQueryManager{"M001", "**01DR**01DN", "D", "01"};
const User kChecker{"F001", "****CR****CH", "C", ""};
const User kManagerChecker{"M001", "**01DW**01DN****CH", "D", "01"};
const User kCompanySigner{"G001", "****CW****CN", "C", ""};

// Each row fixes what fcControlState takes (the user, whether the library is writable, the history
// view and the kernel's stored password) and every field of the result it checks.
TEST(ControlState, ByRightsViewAndScope) {
    const char* manager = "经理签字";
    const char* check = "财务审核";
    const struct {
        User user;
        bool writable;
        // Nonzero means the history view. Both rows with 1 expect apply, update and sign hidden,
        // whatever the user's rights.
        int history;
        // The password the kernel holds for the user, or nullopt when the kernel has no row. With
        // nullopt a signer's userSignPassword is expected as -1.
        std::optional<int> stored;
        bool canSign, checker;
        int password;  // read only when canSign
        bool apply, update, sign;
        // The button text expected is the finance-check text when the user is a finance checker
        // outside the history view, and the manager text otherwise, even for users who cannot
        // sign.
        const char* hint;
        // In every row inputLocked is expected true exactly when the library is not writable.
        bool newContract, locked;
        const char* why;
    } cases[] = {
        {kSalesman, true, 0, 11, false, false, 0, true, true, false, manager, true, false,
         "writable library: apply and amend for everybody, no signing without the right"},
        {kManager, true, 0, 4321, true, false, 4321, true, true, true, manager, false, false,
         "department manager in the current, writable library"},
        {kManager, false, 1, 4321, true, false, 4321, false, false, false, manager, false, true,
         "history view: nobody signs or applies, managers included"},
        {kQueryManager, false, 0, 4321, true, false, 4321, true, false, true, manager, false, true,
         "manager with op_type R: signs and applies, cannot amend, locked"},
        {kChecker, false, 0, 55, false, true, 0, true, false, true, check, false, true,
         "finance checker alone: signing offered as the finance check"},
        {kManagerChecker, true, 0, 4321, true, true, 4321, true, true, true, check, false, false,
         "manager and finance checker: the finance check names the button"},
        {kChecker, false, 1, 55, false, true, 0, false, false, false, manager, false, true,
         "finance checker in the history view sees nothing"},
        {kManager, true, 0, std::nullopt, true, false, -1, true, true, true, manager, false, false,
         "manager the kernel does not know: no stored password"},
        {kCompanySigner, true, 0, 9, true, false, 9, true, true, true, manager, false, false,
         "company-wide signing right"},
        {{"S101", "S101SW", "s", "S101"},
         true,
         0,
         11,
         false,
         false,
         0,
         true,
         true,
         false,
         manager,
         false,
         false,
         "scope 's' is not the salesman scope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ControlState cs = fcControlState(make(c.user), c.writable, c.history, c.stored);
        EXPECT_EQ(cs.canSign, c.canSign);
        EXPECT_EQ(cs.financeChecker, c.checker);
        // userSignPassword is compared only for signers; rows for non-signers carry 0 and the
        // field is left unchecked for them.
        if (c.canSign) {
            EXPECT_EQ(cs.userSignPassword, c.password);
        }
        EXPECT_EQ(cs.showApply, c.apply);
        EXPECT_EQ(cs.showUpdate, c.update);
        EXPECT_EQ(cs.showSign, c.sign);
        EXPECT_EQ(cs.signHint, QString::fromUtf8(c.hint));
        // Only the first row, the salesman with scope S, expects the new-contract button. The last
        // row, with a lower-case s and otherwise the same user, expects none, so the scope is
        // matched with case.
        EXPECT_EQ(cs.showNewContract, c.newContract);
        EXPECT_EQ(cs.inputLocked, c.locked);
    }
}

// The data module looks the user up in the kernel's list and keeps the signing facts in
// the run state.
class ControlStateOfTheModule : public test::DataRulesTest {
  protected:
    // Signs on first and then reinitialises the global run state. The connections and the user
    // list are closed before the library is opened again, so each case starts from the new sign-on
    // and not from the previous user's list.
    void signOnAs(const char* user, const char* rights, const char* scope, const char* code) {
        signOn({.user = QString::fromUtf8(user),
                .rights = QString::fromUtf8(rights),
                .scope = QString::fromUtf8(scope),
                .scopeCode = QString::fromUtf8(code)});
        prInitialglobalVar();
        test::closeConnections(dm);
        dm.qrUsers.close();
        host::openLibrary(dm);
    }
    // Reads sign_password straight from miskernel with a bound UserID. This is the value
    // prSetControlState is expected to copy into the run state, and the test fails when the user
    // has no row.
    int storedPassword(const char* user) {
        QSqlQuery q(demo().open(QStringLiteral("miskernel")));
        q.prepare(QStringLiteral("select sign_password from users where UserID=?"));
        q.addBindValue(QString::fromUtf8(user));
        EXPECT_TRUE(q.exec() && q.next());
        return q.value(0).toInt();
    }
};

TEST_F(ControlStateOfTheModule, SignersPasswordIsTheirOwnOrNone) {
    const struct {
        const char* user;
        const char* rights;
        const char* scope;
        const char* code;
        const char* canSign;
        const char* storedOf;  // null: no row, -1
        const char* why;
    } cases[] = {
        {"M001", "**01DW**01DN", "D", "01", "Y", "M001", "manager known to the kernel"},
        {"M009", "**01DW**01DN", "D", "01", "Y", nullptr, "manager the kernel does not know"},
        {"m001", "**01DW**01DN", "D", "01", "Y", nullptr,
         "the user's row is found by the exact code, case included"},
    };
    // The stand-in value below must not be a password the kernel holds.
    ASSERT_NE(storedPassword("M001"), 77);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        signOnAs(c.user, c.rights, c.scope, c.code);
        // Set before each case, so a signer without a row must overwrite it with -1, and a value
        // left from the previous case cannot pass.
        mainState().user_sign_password = 77;
        dm.prSetControlState();
        EXPECT_EQ(mainState().can_sign, QString::fromUtf8(c.canSign));
        // M009 and the lower-case m001 both expect -1, because the user's row is looked up by the
        // exact code.
        EXPECT_EQ(mainState().user_sign_password, c.storedOf ? storedPassword(c.storedOf) : -1);
    }
}

// A user without the signing right: prSetControlState sets can_sign to N, leaves
// user_sign_password as it was, and still reports the new-contract button for the salesman scope.
TEST_F(ControlStateOfTheModule, NonSignerLeavesTheStoredPasswordAlone) {
    signOnAs("S101", "S101SW", "S", "S101");
    mainState().user_sign_password = 77;
    const ControlState cs = dm.prSetControlState();
    EXPECT_EQ(mainState().can_sign, QStringLiteral("N"));
    EXPECT_EQ(mainState().user_sign_password, 77);
    EXPECT_TRUE(cs.showNewContract);
    // No dialog of any kind is shown for a user who cannot sign.
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

}  // namespace
