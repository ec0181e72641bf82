/*
 * Scripted answers for the approval dialogs, and a test workstation that wires a data module, a
 * recording view and the approval commands together. Each showing takes the next queued answer and
 * records the summary it was shown. ApprovalDesk points the scripted view at its own approval, so
 * typed passwords pass through the real password check; open must run before show.
 */
#include "approval_desk.h"

#include "host/startup.h"
#include "platform/db/gbk.h"
#include "state/main_state.h"

namespace corvane::test {

std::optional<QString> ScriptedApprovalView::execSign(const QStringList& summary) {
    ++signShown;
    summariesShown.append(summary);
    if (signShowings.isEmpty()) {
        ADD_FAILURE() << "signature dialog shown with no answer queued";
        return std::nullopt;
    }
    const SignShowing s = signShowings.dequeue();
    // An OK-closed showing hands back its box as it is, without the password check the typed list
    // goes through.
    if (s.closedWithOk) return s.closedWithOk;
    for (const QString& typed : s.typed)
        if (approval && approval->passwordAccepted(typed)) return typed;
    return std::nullopt;
}

std::optional<approval::ApplyChoice> ScriptedApprovalView::execApply(
    const approval::ApplyCaptions& c, const QStringList& summary) {
    applyCaptionsShown.append(c);
    summariesShown.append(summary);
    if (applyAnswers.isEmpty()) {
        ADD_FAILURE() << "application dialog shown with no answer queued";
        return std::nullopt;
    }
    return applyAnswers.dequeue();
}

ApprovalDesk::ApprovalDesk() {
    dialogs.approval = &approval;
}

ApprovalDesk::~ApprovalDesk() {
    closeConnections(dm);
}

void ApprovalDesk::open() {
    dm.setView(&view);
    host::openLibrary(dm);
}

void ApprovalDesk::show(const QString& orderno) {
    dm.prRefreshKeyList(orderno);
    ASSERT_EQ(gbk::rtrim(dm.tbA.value(QStringLiteral("orderno")).toString()), orderno);
}

QVariant ApprovalDesk::header(const QString& column) const {
    return const_cast<DataModule&>(dm).tbA.value(column);
}

}  // namespace corvane::test
