#pragma once
#include <gtest/gtest.h>

#include <QList>
#include <QQueue>
#include <QStringList>
#include <optional>

#include "approval/approval.h"
#include "data/data_module.h"
#include "data_rules.h"

namespace corvane::test {

// The approval dialogs answered from a script. A showing of the signature dialog types each
// password of its list in turn and presses OK until one is accepted; when none is, it
// cancels. A showing may instead close with OK past the dialog's own check, as a scripted
// accept does, handing back whatever its box holds. A dialog shown with nothing queued fails
// the test and is cancelled.
class ScriptedApprovalView : public approval::ApprovalView {
  public:
    struct SignShowing {
        QStringList typed;
        std::optional<QString> closedWithOk;
    };
    approval::Approval* approval = nullptr;
    QQueue<SignShowing> signShowings;
    QQueue<std::optional<approval::ApplyChoice>> applyAnswers;
    int signShown = 0;
    int passwordCleared = 0;
    QList<approval::ApplyCaptions> applyCaptionsShown;
    QList<QStringList> summariesShown;  // of either dialog, in the order shown

    void sign(QStringList typed) { signShowings.enqueue({std::move(typed), std::nullopt}); }
    void cancelSign() { signShowings.enqueue({}); }
    void closeWithOk(QString inTheBox) { signShowings.enqueue({{}, std::move(inTheBox)}); }
    void apply(std::optional<approval::ApplyChoice> choice) { applyAnswers.enqueue(choice); }

    std::optional<QString> execSign(const QStringList& summary) override;
    void clearSignPassword() override { ++passwordCleared; }
    std::optional<approval::ApplyChoice> execApply(const approval::ApplyCaptions& c,
                                                   const QStringList& summary) override;
};

// One workstation of the approval tests: a data module of its own on the demo, opened for
// the host record of the moment, with the approval commands over it. The recording view's
// number field follows the header, as the window's does.
struct ApprovalDesk {
    DataModule dm;
    RecordingView view;
    ScriptedApprovalView dialogs;
    approval::Approval approval{dm, dialogs};

    ApprovalDesk();
    ~ApprovalDesk();
    // The library's start, as the module runs it (host::openLibrary).
    void open();
    // Shows the contract with this number.
    void show(const QString& orderno);
    QVariant header(const QString& column) const;
};

}  // namespace corvane::test
