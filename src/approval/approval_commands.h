#pragma once
#include <QObject>

#include "approval/approval.h"

class QWidget;
class TfmSign;
class TfmApply;

namespace corvane {
class DataModule;
}

namespace corvane::approval {

// The approval commands on the main window's buttons sp_sign, spApply and spUpdate, found by
// name, with the two dialogs as the rules' view. Made once with the windows.
class ApprovalCommands : public QObject, public ApprovalView {
    Q_OBJECT
  public:
    ApprovalCommands(DataModule* dm, QWidget* fmMain, TfmSign* fmSign, TfmApply* fmApply,
                     QObject* parent = nullptr);

    Approval& rules() { return approval_; }

    std::optional<QString> execSign(const QStringList& summary) override;
    void clearSignPassword() override;
    std::optional<ApplyChoice> execApply(const ApplyCaptions& captions,
                                         const QStringList& summary) override;

  public slots:
    void sp_signClick() { approval_.sp_signClick(); }
    void spApplyClick() { approval_.spApplyClick(); }
    void spUpdateClick() { approval_.spUpdateClick(); }

  private:
    Approval approval_;
    TfmSign* fmSign_;
    TfmApply* fmApply_;
};

}  // namespace corvane::approval
