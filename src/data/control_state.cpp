// The control state of the main window: approval buttons by rights and view, the
// new-contract button by scope, the library's own input lock, and the save-or-discard
// guard that most commands share.
#include "data/control_state.h"

#include "data/data_module.h"
#include "platform/prompt/dialogs.h"
#include "state/main_state.h"
#include "state/rights.h"

namespace corvane {

ControlState fcControlState(const state::HostRecord& record, bool libraryWritable, int viewHistory,
                            std::optional<int> storedSignPassword) {
    ControlState cs;
    cs.canSign = state::fcSignRight(record);
    cs.financeChecker = state::fcIsChecker(record);
    // The signature password is the signing user's own: when the kernel has no row for
    // the user, no row of anybody else may stand in, and no typed password will match.
    cs.userSignPassword = storedSignPassword.value_or(-1);

    cs.signHint = QStringLiteral("经理签字");
    cs.showApply = cs.showUpdate = libraryWritable;
    // Nobody signs or applies in the history view, managers included.
    if (viewHistory == 0) {
        if (cs.canSign) cs.showSign = cs.showApply = true;
        // The finance check wins the hint over the manager's signature.
        if (cs.financeChecker) {
            cs.showSign = cs.showApply = true;
            cs.signHint = QStringLiteral("财务审核");
        }
    }
    // New contracts belong to a salesman: only his own scope offers them.
    cs.showNewContract = record.scope() == QLatin1String("S");
    cs.inputLocked = !libraryWritable;
    return cs;
}

bool serverChecksSigner(db::Engine engine) {
    return engine == db::Engine::Postgres;
}

ControlState DataModule::prSetControlState() {
    const state::HostRecord& rec = state::hostRecord();
    std::optional<int> stored;
    if (!serverChecksSigner(OrdMISKer.engine()) && qrUsers.active() &&
        qrUsers.locate(QStringLiteral("Userid"), rec.user_code()))
        stored = qrUsers.field(QStringLiteral("sign_password")).asInteger();
    state::TMain_state& st = state::mainState();
    const ControlState cs = fcControlState(rec, !tbA.readOnly(), st.view_history, stored);
    st.can_sign = cs.canSign ? QStringLiteral("Y") : QStringLiteral("N");
    if (cs.canSign) st.user_sign_password = cs.userSignPassword;
    return cs;
}

bool DataModule::saveOrDiscardGuard() {
    // Changes posted but not yet sent count like an edit in progress: leaving would lose them.
    if (!tbA.editing() && !TbB.editing() && !tbA.updatesPendingWithDetails()) return true;
    prompt::dialogs().info(kSaveOrDiscard);
    return false;
}

bool DataModule::prcheckTableState() {
    if (!saveOrDiscardGuard()) return false;
    return tbA.active() && !tbA.isEmpty();
}

}  // namespace corvane
