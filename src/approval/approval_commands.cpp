/*
 * Connects the approval rules to the main window and the two dialogs, acting as the rules' view.
 * The constructor hands the sign dialog a password check that calls Approval::passwordAccepted,
 * and it connects the buttons sp_sign, spApply and spUpdate, found by name, to slots that forward
 * to the rules. execSign and execApply fill a dialog, show it modally, and return its password or
 * ticks only when it closes with Accepted.
 */
#include "approval/approval_commands.h"

#include <QAbstractButton>
#include <QDialog>

#include "approval/fmapply.h"
#include "approval/fmsign.h"
#include "platform/prompt/dialogs.h"
#include "platform/ui/commands.h"

namespace corvane::approval {

ApprovalCommands::ApprovalCommands(DataModule* dm, QWidget* fmMain, TfmSign* fmSign,
                                   TfmApply* fmApply, QObject* parent)
    : QObject(parent), approval_(*dm, *this), fmSign_(fmSign), fmApply_(fmApply) {
    fmSign_->setPasswordCheck(
        [this](const QString& typed) { return approval_.passwordAccepted(typed); });
    // Pairs each button name with the slot it runs; ui::connectCommand is called once for each
    // pair.
    const struct {
        const char* name;
        void (ApprovalCommands::*command)();
    } buttons[] = {{"sp_sign", &ApprovalCommands::sp_signClick},
                   {"spApply", &ApprovalCommands::spApplyClick},
                   {"spUpdate", &ApprovalCommands::spUpdateClick}};
    for (const auto& b : buttons)
        ui::connectCommand(fmMain, QLatin1String(b.name), this, b.command);
}

std::optional<QString> ApprovalCommands::execSign(const QStringList& summary) {
    fmSign_->setSummary(summary);
    if (prompt::dialogs().execModal(fmSign_) != QDialog::Accepted) return std::nullopt;
    // The password is read after the dialog has closed, so the box still holds the typed text
    // until clearSignPassword empties it.
    return fmSign_->password();
}

void ApprovalCommands::clearSignPassword() {
    fmSign_->clearPassword();
}

std::optional<ApplyChoice> ApprovalCommands::execApply(const ApplyCaptions& captions,
                                                       const QStringList& summary) {
    fmApply_->setCaptions(captions);
    fmApply_->setSummary(summary);
    if (prompt::dialogs().execModal(fmApply_) != QDialog::Accepted) return std::nullopt;
    return fmApply_->choice();
}

}  // namespace corvane::approval
