#pragma once
#include <QDate>
#include <QString>
#include <optional>

namespace corvane {
class DataModule;
}

// Signing, application for signatures and amendment: the rules of the three commands,
// free of widgets. The dialogs are reached through ApprovalView, messages through the
// module's Dialogs.
namespace corvane::approval {

// The level a user signs at; the first that holds wins.
enum class SignLevel { Checker, Chairman, GeneralManager, DepartManager };

struct SignRights {
    bool checker = false;         // "****CH"
    bool generalManager = false;  // "****GM"
    bool chairman = false;        // "**GMGM"
};

// scheme is the rounded "authority_set_id": only schemes 1 and 2 have a signer above the
// general manager's column.
SignLevel signLevel(const SignRights& rights, int scheme);

// The approval state of a contract as the signer was shown it.
struct ApprovalState {
    QString backup_n;  // without blanks: "", "W", "X", "Z"
    bool departManagerSigned = false;
    bool generalManagerSigned = false;
    bool chairmanSigned = false;
};

// The pending letter a signature at this level leaves (" " for none); nothing for the
// finance checker, whose signature leaves the letter alone.
std::optional<QString> letterAfterSign(SignLevel level, const ApprovalState& before);

// "!yyyy.mm.dd,name, 签字" and a carriage return.
QString logLine(const QDate& date, const QString& userName);
// The notice's title and content, each cut to the 100 GBK bytes of its column.
QString noticeTitle(const QString& orderno, const QString& userName);
QString noticeContent(const QString& inputerName, const QString& title);
inline constexpr int kNoticeBytes = 100;

// The captions of the second and third check boxes of the application dialog.
struct ApplyCaptions {
    QString general;
    QString onDuty;
};
ApplyCaptions applyCaptions(int scheme);

// The levels applied for.
struct ApplyChoice {
    bool depart = false;
    bool general = false;
    bool onDuty = false;
};

// Texts the user meets.
inline const QString kSigned = QStringLiteral("签字成功!");
inline const QString kResultError = QStringLiteral("！\r\nError ,Message:");
inline const QString kApplyFirst =
    QStringLiteral("请业务员或经理先执行确认/申请签字功能,\r\n以便系统自动记录有关状态!");
inline const QString kPasswordNotNumber = QStringLiteral("密码不正确! ");
inline const QString kPasswordWrong = QStringLiteral("密码不对!");
inline const QString kChangedMeanwhile =
    QStringLiteral("该合同已被其他用户修改，签字没有写入。\r\n合同已重新读取，请核对后重新签字。");
inline const QString kApplyChangedMeanwhile =
    QStringLiteral("该合同已被其他用户修改，申请没有写入。\r\n合同已重新读取，请核对后重新申请。");
inline const QString kSignBusy = QStringLiteral("数据库正忙，签字没有写入，请稍后再签。");
inline const QString kBusy = QStringLiteral("数据库正忙，没有写入，请稍后再试。");
inline const QString kSignFailed = QStringLiteral("异常出错！");
inline const QString kDirectChange = QStringLiteral("现在就可以直接更改合同!");
inline const QString kNoRightToChange = QStringLiteral("无权修改!");
inline const QString kAskAmend = QStringLiteral("要求更改本合同?");

// What the commands need of the windows: the two modal dialogs.
class ApprovalView {
  public:
    virtual ~ApprovalView() = default;
    // Shows the signature dialog modally (its OK runs Approval::passwordAccepted and keeps
    // the dialog open on a refused password). The password it closed with, however it was
    // closed with OK; nothing when it was cancelled. The signing checks that password again.
    // The summary says what is being signed (contract_diff::summary).
    virtual std::optional<QString> execSign(const QStringList& summary) = 0;
    // Empties the signature dialog's password box.
    virtual void clearSignPassword() = 0;
    // Shows the application dialog with these captions and the summary of what is being
    // applied for; the ticks chosen on OK, nothing on cancel.
    virtual std::optional<ApplyChoice> execApply(const ApplyCaptions& captions,
                                                 const QStringList& summary) = 0;
};

// The three commands on the contract the data module shows.
class Approval {
  public:
    Approval(DataModule& dm, ApprovalView& view) : dm_(dm), view_(view) {}

    // sp_signClick: guard, apply-first check, dialog, password check, the signature in one
    // transaction, result message, refresh.
    void sp_signClick();
    // The password check of the signature dialog's OK and of the signing: true when the
    // password is accepted (the finance checker needs none); otherwise the user has been
    // told (and the dialog stays open).
    bool passwordAccepted(const QString& typed);
    // spApplyClick: guard, dialog, order_update_compare, refresh.
    void spApplyClick();
    // spUpdateClick: guard, lock and author checks, question, order_update_archieve,
    // refresh.
    void spUpdateClick();

    // The signature scheme ("authority_set_id", rounded).
    int scheme();

    // The signature of this level on the contract shown, in one transaction: the header and
    // lines checked as shown, the level's update, the notice and the fingerprint the server
    // computes. Where the server checks the signer (PostgreSQL) it takes the typed password
    // and refuses it (PasswordWrong) when it is not the signer's; elsewhere sp_signClick has
    // checked it before it gets here.
    enum class Written { Signed, Changed, PasswordWrong, Busy, Failed };
    Written writeSignature(SignLevel level, const QString& typed);

  private:
    // false, with nothing written, when the contract is no longer stored as shown.
    bool prApplySign(const ApplyChoice& choice);
    // In the caller's transaction: whether header and lines are stored as the user was
    // shown them (and, where the engine locks rows, held so until the commit).
    // What the signer or the applying author reads in the dialog: the shown contract against
    // its latest archived copy.
    QStringList decisionSummary();
    bool shownContractStored();
    void prUPdate();
    // Shows the contract again after an approval action: key list, header, after-scroll.
    void refresh();

    DataModule& dm_;
    ApprovalView& view_;
};

}  // namespace corvane::approval
