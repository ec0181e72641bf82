// Signing, application and amendment through their rules, without windows, on both engines:
// a workstation is a data module of its own with scripted dialogs, the demo company's
// contracts in their approval states, and the server's rows read behind the module's back.
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>

#include "approval/approval.h"
#include "data/contract_diff.h"
#include "data/control_state.h"
#include "platform/db/gbk.h"
#include "sql/sqlite/procedures.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "support/approval_desk.h"
#include "support/data_rules.h"

using namespace corvane;
using namespace corvane::approval;

namespace {

// The letters in these comments are each row's backup_n as the demo holds it, and "signed" means a
// non-null sign_depart_manager. Several tests reset these columns with their own SQL before they
// sign, so a case does not depend on what an earlier case left behind.
const QString kZ = QStringLiteral("PS101E26000002");        // "Z", nobody signed
const QString kW = QStringLiteral("PS101J26000003");        // "W"
const QString kX = QStringLiteral("PS101E26000004");        // "X", manager signed
const QString kBlank = QStringLiteral("PS101E26000001");    // blank, nobody signed
const QString kManaged = QStringLiteral("PS101E25000010");  // blank, manager signed
// Every scripted signer types this password. PasswordIsTheSignersOwnInTheKernelOfTheMoment shows
// that the kernel holds it for the signers until a test stores another number.
const QString kPassword = QStringLiteral("8888");

// Its user id is "M001", the value that the sign_depart_manager checks below expect after a
// manager signs.
test::SignOn deptManager() {
    return test::manager();
}
// The extra text is appended to the rights string. Cases pass "**GMGM" to add the chairman right,
// which sends the signature to sign_chairman under schemes 1 and 2 and to sign_general_manager
// under scheme 0.
test::SignOn generalManager(const QString& extra = {}) {
    return {.user = QStringLiteral("G001"),
            .userName = QStringLiteral("黄磊"),
            .depart = QStringLiteral("10"),
            .rights = QStringLiteral("****CN****GM") + extra,
            .scope = QStringLiteral("C")};
}
// This is the finance checker "F001". Its OK needs no password, and its signature leaves the
// pending letter as it was.
test::SignOn checker() {
    return {.user = QStringLiteral("F001"),
            .userName = QStringLiteral("赵敏"),
            .depart = QStringLiteral("09"),
            .rights = QStringLiteral("****CH"),
            .scope = QStringLiteral("C")};
}
// The author's user id is "S101", which appears as the notice recipient ",S101". An amendment by
// this user reaches the confirm question, while managers are refused on kZ.
test::SignOn author() {
    return test::salesman();
}

// ---- The tables, as plain functions ------------------------------------------------------

TEST(SignLevelTable, FirstRightThatHoldsWinsBySchemes) {
    const struct {
        SignRights rights;
        int scheme;
        SignLevel level;
    } cases[] = {
        {{true, false, false}, 0, SignLevel::Checker},
        {{true, true, true}, 1, SignLevel::Checker},  // both rights: finance check only
        {{false, true, false}, 0, SignLevel::GeneralManager},
        {{false, true, false}, 1, SignLevel::GeneralManager},
        {{false, true, true}, 0, SignLevel::GeneralManager},
        {{false, true, true}, 1, SignLevel::Chairman},
        {{false, true, true}, 2, SignLevel::Chairman},
        {{false, true, true}, 3, SignLevel::GeneralManager},
        {{false, true, true}, -1, SignLevel::GeneralManager},
        {{false, false, true}, 2, SignLevel::DepartManager},
        {{false, false, false}, 1, SignLevel::DepartManager},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rights.checker << c.rights.generalManager
                                        << c.rights.chairman << " scheme " << c.scheme);
        // signLevel takes the rights flags and the scheme number only, so the table runs without a
        // database.
        EXPECT_EQ(signLevel(c.rights, c.scheme), c.level);
    }
}

// Traces from the table: "Z" signed by a manager with no general signature becomes "X". "Z" signed
// by a general manager becomes "W", unless the manager had already signed, in which case it
// becomes blank. "X" becomes blank once a general manager signs. An empty or unknown letter always
// ends blank.
TEST(PendingLetterTable, SignatureMovesTheLetter) {
    const struct {
        const char* before;
        bool managerSigned, generalSigned;
        SignLevel level;
        const char* after;
    } cases[] = {
        {"Z", false, false, SignLevel::DepartManager, "X"},
        {"Z", false, true, SignLevel::DepartManager, " "},
        {"Z", false, false, SignLevel::GeneralManager, "W"},
        {"Z", true, false, SignLevel::GeneralManager, " "},
        {"Z", false, false, SignLevel::Chairman, "W"},
        {"X", false, false, SignLevel::DepartManager, "X"},
        {"X", false, true, SignLevel::DepartManager, " "},
        {"X", false, false, SignLevel::GeneralManager, " "},
        {"W", false, false, SignLevel::DepartManager, " "},
        {"W", false, false, SignLevel::GeneralManager, "W"},
        {"W", true, false, SignLevel::Chairman, " "},
        {"", true, false, SignLevel::GeneralManager, " "},
        {"", false, false, SignLevel::DepartManager, " "},
        {"Q", false, false, SignLevel::DepartManager, " "},
        {"Q", false, false, SignLevel::GeneralManager, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " level " << int(c.level));
        // The fourth flag stays false in every case, so none of these rows depend on it.
        const ApprovalState s{QString::fromUtf8(c.before), c.managerSigned, c.generalSigned, false};
        EXPECT_EQ(letterAfterSign(c.level, s), QString::fromUtf8(c.after));
    }
    // For the checker the result holds no letter at all. The engine case "finance checker keeps
    // the letter" confirms this: backup_n stays "Z".
    EXPECT_FALSE(letterAfterSign(SignLevel::Checker, {QStringLiteral("Z"), false, false, false}));
}

TEST(SignNotice, TitleAndContentCutToTheColumnsBytesNeverMidCharacter) {
    // "收购合同已签字:" is 15 bytes, the number 14, ";From:" 6: 35 before the name.
    const QString name = QStringLiteral("a") + QString(40, QChar(0x738B));  // 1 + 80 bytes
    // Blanks around the contract number are trimmed before it is written into the title, as the
    // startsWith check shows.
    const QString title = noticeTitle(QStringLiteral(" PS101E26000002 "), name);
    // The name is 81 bytes and the title head is 35 bytes, so the title would be 116 bytes. It is
    // cut to 100: the head, "a", and 32 of the double-byte characters.
    EXPECT_TRUE(title.startsWith(QStringLiteral("收购合同已签字:PS101E26000002;From:a")));
    EXPECT_EQ(gbk::byteLength(title), 100);
    // One more single-byte character at the end falls beyond the cut, so the length is still
    // exactly 100.
    const QString longer = noticeTitle(kZ, name + QStringLiteral("b"));
    EXPECT_EQ(gbk::byteLength(longer), 100);
    // The content's head "To:" and a name of odd length: the last character would straddle.
    const QString content = noticeContent(QStringLiteral("李a"), title);
    EXPECT_EQ(gbk::byteLength(content), 99);
    EXPECT_TRUE(content.startsWith(QStringLiteral("To:李a\r  收购合同已签字:")));
    // The log line is "!" followed by the dotted date, the signer's name, a comma, the sign word
    // and a carriage return. Signatures append one such line to process_record.
    EXPECT_EQ(logLine(QDate(2026, 5, 7), QStringLiteral("刘洋")),
              QStringLiteral("!2026.05.07,刘洋, 签字\r"));
}

// Scheme 1 has captions of its own. Every other number tried (0, 2 and 7) falls back to the same
// pair.
TEST(ApplyDialogCaptions, FollowTheScheme) {
    const struct {
        int scheme;
        const char* general;
        const char* onDuty;
    } cases[] = {{0, "申请总经理签字", "申请董事长签字"},
                 {1, "申请分管总经理签字", "申请总经理签字"},
                 {2, "申请总经理签字", "申请董事长签字"},
                 {7, "申请总经理签字", "申请董事长签字"}};
    for (const auto& c : cases) {
        EXPECT_EQ(applyCaptions(c.scheme).general, QString::fromUtf8(c.general)) << c.scheme;
        EXPECT_EQ(applyCaptions(c.scheme).onDuty, QString::fromUtf8(c.onDuty)) << c.scheme;
    }
}

// ---- On the engines ----------------------------------------------------------------------

class ApprovalRules : public test::DataRulesOnEngines {
  protected:
    // A workstation for sign-on s under signature scheme `scheme`, showing the contract.
    std::unique_ptr<test::ApprovalDesk> desk(const test::SignOn& s, const QString& orderno,
                                             int scheme = 0) {
        // The scheme is stored in the shared parameter table before sign-on and open, so the new
        // desk reads the value the case asks for.
        sql(QStringLiteral("pubdict"),
            QStringLiteral("update running_parameter set value=%1 where rtrim(code)="
                           "'authority_set_id'")
                .arg(scheme));
        signOn(s);
        auto d = std::make_unique<test::ApprovalDesk>();
        d->open();
        // An empty number leaves the desk with nothing shown; the later tests that need a contract
        // always pass one.
        if (!orderno.isEmpty()) d->show(orderno);
        // Messages go to the fixture's dialogs and not the desk's scripted ones. They are cleared
        // here so each check sees only what the command under test said.
        dialogs.messages.clear();
        return d;
    }
    // One column of a stored contract, without trailing blanks (null as null).
    QVariant stored(const QString& orderno, const QString& column) {
        // This reads on a connection of its own, past the module's datasets, so it sees what is
        // really stored and not what the desk shows.
        QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
        q.prepare(QStringLiteral("select %1 from ordera where rtrim(orderno)=?").arg(column));
        q.addBindValue(orderno);
        if (!q.exec() || !q.next()) {
            ADD_FAILURE() << "no contract " << orderno.toStdString();
            return {};
        }
        const QVariant v = q.value(0);
        // Trailing blanks are trimmed, but null is kept as null, so an unsigned column (null) can
        // be told apart from a blank one.
        return v.isNull() ? v : QVariant(gbk::rtrim(v.toString()));
    }
    // Rows of a table (a test's own name) meeting a condition whose values are bound.
    int count(const QString& table, const QString& where = QStringLiteral("1=1"),
              const QVariantList& values = {}) {
        QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
        // The table and condition are spliced into the SQL text, and the values are bound
        // positionally in the order they are given.
        q.prepare(QStringLiteral("select count(*) from %1 where %2").arg(table, where));
        for (const QVariant& v : values) q.addBindValue(v);
        if (!q.exec() || !q.next()) ADD_FAILURE() << table.toStdString();
        return q.value(0).toInt();
    }
    QSqlRecord lastNotice() {
        QSqlQuery q(demo().open(QStringLiteral("ctr_current")));
        // The newest notice has the highest id, so this is the one the last signing wrote.
        q.exec(QStringLiteral("select * from bbs order by id desc"));
        if (!q.next()) ADD_FAILURE() << "no notice";
        return q.record();
    }
    // This uses the same dotted date format as logLine, for building expected log text.
    QString today() const { return QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")); }
};

// Each case signs with the given sign-on and scheme, then checks the signed column, the letter,
// the log, the notice and the redisplay. Afterwards it puts the row back so the next case starts
// from the demo's state.
TEST_P(ApprovalRules, SignatureWritesColumnLetterLogAndNoticeByLevel) {
    const struct {
        const char* what;
        test::SignOn signer;
        int scheme;
        QString orderno;
        const char* column;
        QVariant letter;
    } cases[] = {
        {"manager on Z", deptManager(), 0, kZ, "sign_depart_manager", "X"},
        {"general manager on Z", generalManager(), 0, kZ, "sign_general_manager", "W"},
        {"chairman right, scheme 0", generalManager("**GMGM"), 0, kZ, "sign_general_manager", "W"},
        {"chairman right, scheme 1", generalManager("**GMGM"), 1, kZ, "sign_chairman", "W"},
        {"chairman right, scheme 2", generalManager("**GMGM"), 2, kW, "sign_chairman", "W"},
        {"general manager on X, manager signed", generalManager(), 0, kX, "sign_general_manager",
         ""},
        {"general manager on blank, manager signed", generalManager(), 0, kManaged,
         "sign_general_manager", ""},
        {"manager on W", deptManager(), 0, kW, "sign_depart_manager", ""},
        {"finance checker keeps the letter", checker(), 0, kZ, "sign_checker", "Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = desk(c.signer, c.orderno, c.scheme);
        const QVariant logBefore = stored(c.orderno, QStringLiteral("process_record"));
        // A log that was null starts with one blank.
        const QString logBase = logBefore.isNull() ? QStringLiteral(" ") : logBefore.toString();
        // This is the baseline, so the check below can demand exactly one new notice.
        const int notices = count(QStringLiteral("bbs"));
        // The checker's OK needs no password, not even a typed one.
        d->dialogs.sign({c.signer.user == QLatin1String("F001") ? QString() : kPassword});
        d->approval.sp_signClick();

        EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kSigned});
        EXPECT_EQ(d->dialogs.passwordCleared, 1);
        EXPECT_EQ(stored(c.orderno, QString::fromUtf8(c.column)), c.signer.user);
        // The expected letters follow letterAfterSign: "Z" becomes "X" for a manager, "Z" becomes
        // "W" for a general manager, "X" or blank with the manager signed becomes blank after a
        // general manager, and "W" becomes blank after a manager.
        EXPECT_EQ(stored(c.orderno, QStringLiteral("backup_n")).toString(), c.letter.toString());
        EXPECT_EQ(stored(c.orderno, QStringLiteral("process_record")).toString(),
                  logBase + logLine(QDate::currentDate(), c.signer.userName));
        ASSERT_EQ(count(QStringLiteral("bbs")), notices + 1);
        const QSqlRecord n = lastNotice();
        const QString title =
            QStringLiteral("收购合同已签字:%1;From:%2").arg(c.orderno, c.signer.userName);
        EXPECT_EQ(n.value("title").toString(), title);
        // The content is "To:", the recipient's name, a carriage return and two blanks, followed
        // by the whole title.
        EXPECT_EQ(n.value("content").toString(), QStringLiteral("To:张伟\r  ") + title);
        EXPECT_EQ(gbk::rtrim(n.value("fromwho").toString()), c.signer.user);
        // The recipient id is stored with a leading comma. The double-quote test shows that the id
        // comes from the contract's inputer column.
        EXPECT_EQ(n.value("userid").toString(), QStringLiteral(",S101"));
        EXPECT_EQ(gbk::rtrim(n.value("alluser").toString()), QStringLiteral("N"));
        EXPECT_FALSE(n.value("sendtime").isNull());
        // Shown again: the header holds the signature and the key list the new letter.
        EXPECT_EQ(gbk::rtrim(d->header(QString::fromUtf8(c.column)).toString()), c.signer.user);
        EXPECT_EQ(d->dm.shownOrderno(), c.orderno);
        // After a signature, input stays disabled: only an amendment, or an application that
        // leaves the letter blank, opens the contract again.
        EXPECT_FALSE(state::mainState().input_enabled);
        if (QLatin1String(c.column) == QLatin1String("sign_checker")) {
            // Only the checker's signature is followed by this check, which expects
            // total_amount_sign to hold the contract's total_amount.
            EXPECT_EQ(stored(c.orderno, QStringLiteral("total_amount_sign")).toDouble(),
                      stored(c.orderno, QStringLiteral("total_amount")).toDouble());
        }
        // The desk is dropped before the restore, so the next desk() opens on the restored row.
        d.reset();
        dialogs.messages.clear();
        // Each case starts from the demo's states again.
        sql(QStringLiteral("ctr_current"),
            QStringLiteral("update ordera set process_record=%1, %2=null, backup_n='%3' "
                           "where rtrim(orderno)='%4'")
                .arg(logBefore.isNull() ? QStringLiteral("null")
                                        : QLatin1Char('\'') + logBefore.toString() + '\'',
                     QString::fromUtf8(c.column),
                     c.orderno == kZ   ? "Z"
                     : c.orderno == kW ? "W"
                     : c.orderno == kX ? "X"
                                       : " ",
                     c.orderno));
        // kX and kManaged carry the manager's signature in the demo, and it is set again here.
        if (c.orderno == kX || c.orderno == kManaged)
            sql(QStringLiteral("ctr_current"),
                QStringLiteral("update ordera set sign_depart_manager='M001' where "
                               "rtrim(orderno)='%1'")
                    .arg(c.orderno));
    }
}

// When process_record is null, the first log line is stored after a single blank rather than on
// its own.
TEST_P(ApprovalRules, NullLogStartsWithOneBlank) {
    sql(QStringLiteral("ctr_current"),
        QStringLiteral("update ordera set process_record=null where rtrim(orderno)='") + kZ + "'");
    auto d = desk(deptManager(), kZ);
    d->dialogs.sign({kPassword});
    d->approval.sp_signClick();
    EXPECT_EQ(stored(kZ, QStringLiteral("process_record")).toString(),
              QStringLiteral(" !%1,刘洋, 签字\r").arg(today()));
}

// kBlank has a blank letter and no signatures. Every role, the checker included, is refused before
// the signature dialog opens, and the password box is left untouched.
TEST_P(ApprovalRules, ApplyFirstStopsBeforeTheDialogForEveryone) {
    for (const test::SignOn& s : {deptManager(), checker(), generalManager()}) {
        SCOPED_TRACE(s.user.toStdString());
        auto d = desk(s, kBlank);
        d->approval.sp_signClick();
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kApplyFirst});
        EXPECT_EQ(d->dialogs.signShown, 0);
        EXPECT_EQ(d->dialogs.passwordCleared, 0);
    }
    // A finance check alone does not open the signing either.
    sql(QStringLiteral("ctr_current"),
        QStringLiteral("update ordera set sign_checker='F001' where rtrim(orderno)='") + kBlank +
            "'");
    auto d = desk(generalManager(), kBlank);
    d->approval.sp_signClick();
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kApplyFirst});
    EXPECT_EQ(count(QStringLiteral("bbs")), 0);
}

// While the header dataset is in Edit, each of the three commands gives the same save-or-discard
// message. No dialog opens, and the edit is left pending.
TEST_P(ApprovalRules, GuardStopsEveryCommandWhileTheHeaderIsEdited) {
    auto d = desk(author(), kBlank);
    d->dm.tbA.edit();
    d->approval.sp_signClick();
    d->approval.spApplyClick();
    d->approval.spUpdateClick();
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList(3, kSaveOrDiscard));
    // The sum of the two counters shows that neither the signature dialog nor the apply dialog was
    // shown.
    EXPECT_EQ(d->dialogs.signShown + d->dialogs.applyCaptionsShown.size(), 0);
    EXPECT_EQ(d->dm.tbA.state(), db::Dataset::Edit);
    d->dm.tbA.cancel();
    // With no contract shown the commands stop without a word.
    d->dm.tbA.setRange({QStringLiteral("NOSUCH")}, {QStringLiteral("NOSUCH")});
    d->dm.tbA.applyRange();
    dialogs.messages.clear();
    d->approval.sp_signClick();
    d->approval.spApplyClick();
    d->approval.spUpdateClick();
    // With no contract shown, the three commands return before any message.
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// passwordAccepted first requires a number, so text with letters and empty text get the
// not-a-number message. A number that differs, even "-8888", gets the wrong-password message
// behind the result-error prefix.
TEST_P(ApprovalRules, PasswordCasesAndCancelWriteNothing) {
    auto d = desk(deptManager(), kZ);
    const struct {
        const char* typed;
        bool accepted;
        QStringList messages;
    } cases[] = {
        {"88a8", false, {kPasswordNotNumber}},
        {"", false, {kPasswordNotNumber}},
        {"1234", false, {kResultError + kPasswordWrong}},
        {"-8888", false, {kResultError + kPasswordWrong}},
        {"8888", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.messages.clear();
        EXPECT_EQ(d->approval.passwordAccepted(QString::fromUtf8(c.typed)), c.accepted);
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")), c.messages);
    }
    // Wrong passwords and then cancel: nothing written, no message, the box keeps its text.
    dialogs.messages.clear();
    // The scripted dialog is offered "1" and then "x". Each refused text adds its own message in
    // that order, and the cancel that follows adds none.
    d->dialogs.sign({QStringLiteral("1"), QStringLiteral("x")});
    d->approval.sp_signClick();
    d->dialogs.cancelSign();
    d->approval.sp_signClick();
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
              (QStringList{kResultError + kPasswordWrong, kPasswordNotNumber}));
    // The box is cleared only after a successful signature, and here none happened.
    EXPECT_EQ(d->dialogs.passwordCleared, 0);
    EXPECT_EQ(stored(kZ, QStringLiteral("backup_n")), QVariant(QStringLiteral("Z")));
    EXPECT_TRUE(stored(kZ, QStringLiteral("sign_depart_manager")).isNull());
    EXPECT_EQ(count(QStringLiteral("bbs")), 0);
    // The finance checker's OK takes any text.
    auto f = desk(checker(), kZ);
    // For the checker, passwordAccepted returns true for any text and for an empty one.
    EXPECT_TRUE(f->approval.passwordAccepted(QStringLiteral("not a number")));
    EXPECT_TRUE(f->approval.passwordAccepted(QString()));
}

// Whatever closes the signature dialog with OK (a scripted accept, a view of another kind),
// the signing checks the password handed back: without the signer's own nothing is written.
TEST_P(ApprovalRules, OkPastTheDialogsCheckSignsOnlyWithThePassword) {
    // closeWithOk skips the dialog's own check. Each refused text must still be stopped by
    // sp_signClick itself, with the same message passwordAccepted would give.
    auto d = desk(deptManager(), kZ);
    const struct {
        const char* inTheBox;
        QStringList messages;
        const char* why;
    } refused[] = {
        {"", {kPasswordNotNumber}, "nothing typed"},
        {" ", {kPasswordNotNumber}, "the blank an accepted OK leaves behind"},
        {"1234", {kResultError + kPasswordWrong}, "another number"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        dialogs.messages.clear();
        d->dialogs.closeWithOk(QString::fromUtf8(c.inTheBox));
        d->approval.sp_signClick();
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")), c.messages);
        EXPECT_TRUE(stored(kZ, QStringLiteral("sign_depart_manager")).isNull());
    }
    EXPECT_EQ(d->dialogs.passwordCleared, 0);
    EXPECT_EQ(stored(kZ, QStringLiteral("backup_n")), QVariant(QStringLiteral("Z")));
    EXPECT_EQ(count(QStringLiteral("bbs")), 0);

    dialogs.messages.clear();
    d->dialogs.closeWithOk(kPassword);
    // The signer's own password passes the same path: one signature and one notice.
    d->approval.sp_signClick();
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kSigned});
    EXPECT_EQ(stored(kZ, QStringLiteral("sign_depart_manager")), QVariant("M001"));
    EXPECT_EQ(count(QStringLiteral("bbs")), 1);
}

// The password is checked against the signer's own number in this company's kernel as it is
// now: another user's password does not sign, nor one the kernel no longer holds. Where the
// server checks, the module holds no number at all.
TEST_P(ApprovalRules, PasswordIsTheSignersOwnInTheKernelOfTheMoment) {
    // The number is computed by sqlite_procs::passwordNumber from the typed text and stored in the
    // kernel's users table for that user.
    auto setNumber = [&](const char* user, const char* password) {
        sql(QStringLiteral("miskernel"),
            QStringLiteral("update users set sign_password=%1 where rtrim(UserID)='%2'")
                .arg(sqlite_procs::passwordNumber(QString::fromUtf8(password)))
                .arg(QString::fromUtf8(user)));
    };
    setNumber("M001", "4321");
    setNumber("G001", "5555");
    auto d = desk(deptManager(), kZ);
    // On an engine where the server checks the signer, the main state holds -1 instead of the
    // signer's number.
    EXPECT_EQ(state::mainState().user_sign_password,
              serverChecksSigner(GetParam()) ? -1 : sqlite_procs::passwordNumber("4321"));
    const struct {
        const char* typed;
        const char* why;
    } refused[] = {
        {"8888", "the password the kernel held before"},
        {"5555", "the general manager's password"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        dialogs.messages.clear();
        EXPECT_FALSE(d->approval.passwordAccepted(QString::fromUtf8(c.typed)));
        // Past the dialog's check the signing refuses it all the same.
        d->dialogs.closeWithOk(QString::fromUtf8(c.typed));
        // Each refused text adds two messages: one from passwordAccepted above and one from the
        // signing past OK.
        d->approval.sp_signClick();
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")),
                  QStringList(2, kResultError + kPasswordWrong));
        EXPECT_TRUE(stored(kZ, QStringLiteral("sign_depart_manager")).isNull());
    }
    EXPECT_EQ(count(QStringLiteral("bbs")), 0);
    dialogs.messages.clear();
    // Only the number now stored for M001 signs, so the earlier "8888" no longer does.
    d->dialogs.sign({QStringLiteral("4321")});
    d->approval.sp_signClick();
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kSigned});
    EXPECT_EQ(stored(kZ, QStringLiteral("sign_depart_manager")), QVariant("M001"));
}

TEST_P(ApprovalRules, ValuesWithDoubleQuotesAreWrittenAsTheyAre) {
    // The contract number holds a double quote and is stored with a trailing blank. The inserted
    // row's inputer, S"01, has no user.
    const QString no = QStringLiteral("PS101E2\"0000099");
    // Stored blank-padded to the column's width, as every number is.
    sql(QStringLiteral("ctr_current"),
        QStringLiteral("insert into ordera(orderno,numc,depart,saler,inputer,backup_n) "
                       "values('%1 ','26HF-E0001','01','S101','S\"01','Z')")
            .arg(no));
    test::SignOn m = deptManager();
    m.userName = QStringLiteral("刘\"洋");
    auto d = desk(m, no);
    d->dialogs.sign({kPassword});
    d->approval.sp_signClick();
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kSigned});
    // Its letter was "Z", so the manager's signature moves it to "X". The null log starts with one
    // blank.
    EXPECT_EQ(stored(no, QStringLiteral("backup_n")), QVariant(QStringLiteral("X")));
    EXPECT_EQ(stored(no, QStringLiteral("process_record")).toString(),
              QStringLiteral(" !%1,刘\"洋, 签字\r").arg(today()));
    const QSqlRecord n = lastNotice();
    EXPECT_EQ(n.value("title").toString(), QStringLiteral("收购合同已签字:%1;From:刘\"洋").arg(no));
    EXPECT_EQ(n.value("userid").toString(), QStringLiteral(",S\"01"));
    // The first 11 characters are "To:", the marker for a missing user, a colon and the
    // 4-character id. With no user found, the id stands where a name would.
    EXPECT_EQ(n.value("content").toString().left(11), QStringLiteral("To:无此人:S\"01"));
}

// Two signers read a "Z" contract; the one who writes second finds it changed, is told,
// sees it again and signs again: both signatures stand whatever the order.
TEST_P(ApprovalRules, TwoSignersAtOnceNeitherSignatureIsLost) {
    for (bool managerFirst : {true, false}) {
        SCOPED_TRACE(managerFirst ? "manager first" : "general manager first");
        sql(QStringLiteral("ctr_current"),
            QStringLiteral("update ordera set backup_n='Z', sign_depart_manager=null, "
                           "sign_general_manager=null where rtrim(orderno)='") +
                kZ + "'");
        // Both desks are opened before either signs, so both show the row at "Z".
        auto m = desk(deptManager(), kZ);
        auto g = desk(generalManager(), kZ);
        test::ApprovalDesk& first = managerFirst ? *m : *g;
        test::ApprovalDesk& second = managerFirst ? *g : *m;
        const test::SignOn firstOn = managerFirst ? deptManager() : generalManager();
        const test::SignOn secondOn = managerFirst ? generalManager() : deptManager();

        // The main state holds one sign-on, and the last desk() left the general manager's. Each
        // click is therefore preceded by its own signer's sign-on.
        signOn(firstOn);
        first.dialogs.sign({kPassword});
        first.approval.sp_signClick();
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kSigned});

        dialogs.messages.clear();
        signOn(secondOn);
        const int notices = count(QStringLiteral("bbs"));
        second.dialogs.sign({kPassword});
        second.approval.sp_signClick();
        // The second write finds the row changed. Nothing is written and no notice is sent.
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kChangedMeanwhile});
        EXPECT_EQ(count(QStringLiteral("bbs")), notices);
        // The re-read shows the first signature and the letter it left.
        EXPECT_EQ(gbk::rtrim(second.header(QStringLiteral("backup_n")).toString()),
                  managerFirst ? QStringLiteral("X") : QStringLiteral("W"));

        dialogs.messages.clear();
        second.dialogs.sign({kPassword});
        second.approval.sp_signClick();
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kSigned});
        EXPECT_EQ(stored(kZ, QStringLiteral("sign_depart_manager")), QVariant("M001"));
        EXPECT_EQ(stored(kZ, QStringLiteral("sign_general_manager")), QVariant("G001"));
        // A second signature on "X" by the general manager, or on "W" by the manager, clears the
        // letter in both orders.
        EXPECT_EQ(stored(kZ, QStringLiteral("backup_n")).toString(), QString());
        EXPECT_EQ(count(QStringLiteral("bbs")), notices + 1);
        dialogs.messages.clear();
    }
}

// Another connection changes the contract between its showing and the signature: nothing is
// written, the signer is told, and what he is shown afterwards (header and lines) is what is
// stored, so that signing again covers it.
TEST_P(ApprovalRules, SignatureCoversTheContractAsShown) {
    const struct {
        const char* why;
        const char* change;  // behind the signer's back, on kZ
    } cases[] = {
        {"the total amount", "update ordera set total_amount=total_amount+1 where %1"},
        {"a line's price", "update orderb set price=price+1 where %1"},
        {"a line added",
         "insert into orderb (orderno, goodno, sequence, quantity, price, amount) "
         "select orderno, 'ADDED', 999, 1, 1, 1 from ordera where %1"},
        {"a line removed",
         "delete from orderb where %1 and sequence=(select max(sequence) "
         "from orderb where %1)"},
    };
    const QString where = QStringLiteral("rtrim(orderno)='%1'").arg(kZ);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        sql(QStringLiteral("ctr_current"),
            QStringLiteral("update ordera set backup_n='Z', sign_depart_manager=null, "
                           "process_record=' ' where ") +
                where);
        // The desk reads the row at "Z" with no manager signature before any change below is made.
        auto m = desk(deptManager(), kZ);
        const int notices = count(QStringLiteral("bbs"));
        // As an amendment and a new application by another workstation would: opened,
        // changed, applied for again.
        sql(QStringLiteral("ctr_current"),
            QStringLiteral("update ordera set backup_n=' ' where ") + where);
        sql(QStringLiteral("ctr_current"), QString::fromUtf8(c.change).arg(where));
        sql(QStringLiteral("ctr_current"),
            QStringLiteral("update ordera set backup_n='Z' where ") + where);
        const int storedLines = count(QStringLiteral("orderb"), where);

        m->dialogs.sign({kPassword});
        m->approval.sp_signClick();
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kChangedMeanwhile});
        EXPECT_TRUE(stored(kZ, QStringLiteral("sign_depart_manager")).isNull());
        // The log was set to " ", and stored() trims it to empty, which shows nothing was
        // appended.
        EXPECT_EQ(stored(kZ, QStringLiteral("process_record")).toString(), QString());
        EXPECT_EQ(count(QStringLiteral("bbs")), notices);
        // The refused signature re-reads the lines as well as the header, so the desk's line count
        // matches the stored one in every case, including an added or removed line.
        EXPECT_EQ(m->dm.TbB.recordCount(), storedLines) << "the lines are read again";

        dialogs.messages.clear();
        m->dialogs.sign({kPassword});
        m->approval.sp_signClick();
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kSigned});
        EXPECT_EQ(stored(kZ, QStringLiteral("sign_depart_manager")), QVariant("M001"));
        dialogs.messages.clear();
    }
}

// The same for the application: the author applies for what he was shown.
TEST_P(ApprovalRules, ApplicationCoversTheContractAsShown) {
    auto d = desk(author(), kBlank);
    const int documents = count(QStringLiteral("order_change_document"));
    // The change is made to the lines only, after the desk has shown them.
    sql(QStringLiteral("ctr_current"),
        QStringLiteral("update orderb set price=price+1 where rtrim(orderno)='%1'").arg(kBlank));
    d->dialogs.apply(ApplyChoice{true, false, false});
    d->approval.spApplyClick();
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kApplyChangedMeanwhile});
    // A refused application adds no change document and leaves the letter blank.
    EXPECT_EQ(count(QStringLiteral("order_change_document")), documents);
    EXPECT_EQ(stored(kBlank, QStringLiteral("backup_n")).toString(), QString());
    dialogs.messages.clear();
    d->dialogs.apply(ApplyChoice{true, false, false});
    d->approval.spApplyClick();
    // The second application covers what is now shown. It succeeds without a message and sets "W"
    // for the first tick alone.
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(stored(kBlank, QStringLiteral("backup_n")).toString(), QStringLiteral("W"));
}

// Traced on scheme 1: the first tick with either other tick gives "Z", the first alone gives "W",
// the second or third alone gives "X", and no tick gives blank. Each application adds one change
// document, even with nothing ticked.
TEST_P(ApprovalRules, ApplicationCallsTheProcedureWithTheTicksAndShowsTheLetter) {
    const struct {
        ApplyChoice choice;
        const char* letter;
    } cases[] = {{{true, true, false}, "Z"},  {{true, false, true}, "Z"},
                 {{true, false, false}, "W"}, {{false, true, false}, "X"},
                 {{false, false, true}, "X"}, {{false, false, false}, ""}};
    // The cases apply in turn on the same contract without any reset in between, so each
    // application replaces the letter the one before it left.
    auto d = desk(author(), kBlank, 1);
    int documents = count(QStringLiteral("order_change_document"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        d->dialogs.apply(c.choice);
        d->approval.spApplyClick();
        EXPECT_EQ(count(QStringLiteral("order_change_document")), ++documents);
        EXPECT_EQ(stored(kBlank, QStringLiteral("backup_n")).toString(),
                  QString::fromUtf8(c.letter));
        EXPECT_EQ(gbk::rtrim(d->header(QStringLiteral("backup_n")).toString()),
                  QString::fromUtf8(c.letter));
        // Input is enabled only when the application leaves the letter blank.
        EXPECT_EQ(state::mainState().input_enabled, *c.letter == 0);
    }
    EXPECT_EQ(d->dialogs.applyCaptionsShown.last().general, QStringLiteral("申请分管总经理签字"));
    // Cancel calls nothing.
    d->dialogs.apply(std::nullopt);
    d->approval.spApplyClick();
    EXPECT_EQ(count(QStringLiteral("order_change_document")), documents);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The cases in order: a blank-letter contract is already open, so the author gets a direct-change
// message. Managers get no right on kZ. On the author's own locked kManaged, a confirm comes
// first.
TEST_P(ApprovalRules, AmendmentRefusalsAndTheArchive) {
    // Open to change already: nothing called.
    auto own = desk(author(), kBlank);
    own->approval.spUpdateClick();
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kDirectChange});
    // Locked, written by another: refused, managers included.
    for (const test::SignOn& s : {deptManager(), generalManager()}) {
        auto other = desk(s, kZ);
        other->approval.spUpdateClick();
        EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kNoRightToChange});
    }
    // The author's own locked contract: the question; Cancel calls nothing.
    auto d = desk(author(), kManaged);
    dialogs.answerConfirm(false);
    d->approval.spUpdateClick();
    EXPECT_EQ(dialogs.texts(QStringLiteral("confirm")), QStringList{kAskAmend});
    EXPECT_EQ(count(QStringLiteral("backup_ordera")), 0);
    dialogs.answerConfirm(true);
    d->approval.spUpdateClick();
    // Yes copies the row into backup_ordera with the manager's signature still in it. Then it
    // clears the signature in ordera and enables input without an info message.
    EXPECT_EQ(count(QStringLiteral("backup_ordera"),
                    QStringLiteral("rtrim(orderno)=? and rtrim(sign_depart_manager)=?"),
                    {kManaged, QStringLiteral("M001")}),
              1);
    EXPECT_TRUE(stored(kManaged, QStringLiteral("sign_depart_manager")).isNull());
    EXPECT_TRUE(state::mainState().input_enabled);
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{});
}

// The author amends a signed contract, changes a price and adds a line, saves and applies:
// both dialogs say exactly that, against the copy the manager signed.
TEST_P(ApprovalRules, DialogsShowWhatChangedSinceTheSignedCopy) {
    // This is kZ's first signature, so there is no earlier signed copy; the first summary line
    // says so.
    auto first = desk(deptManager(), kZ);
    first->dialogs.sign({kPassword});
    first->approval.sp_signClick();
    ASSERT_EQ(first->dialogs.summariesShown.size(), 1);
    EXPECT_EQ(first->dialogs.summariesShown[0].value(0),
              QStringLiteral("首次签字，没有已签字的版本可比较。"));

    auto d = desk(author(), kManaged);
    dialogs.answerConfirm(true);
    // The amendment archives kManaged's signed copy and opens it for change. The rest of the test
    // depends on that.
    d->approval.spUpdateClick();
    ASSERT_TRUE(state::mainState().input_enabled);
    dialogs.messages.clear();
    DataModule& dm = d->dm;
    dm.TbB.first();
    const QString goodno = gbk::rtrim(dm.TbB.value(QStringLiteral("goodno")).toString());
    const int sequence = dm.TbB.value(QStringLiteral("sequence")).toInt();
    const double price = dm.TbB.value(QStringLiteral("price")).toDouble();
    // The first line's price is raised by 1.5, a line NEW-01 is added, and each price set is
    // followed by tbBQuantityChange before post, as the desk's handlers are driven here.
    dm.TbB.edit();
    dm.TbB.setValue(QStringLiteral("price"), price + 1.5);
    dm.tbBQuantityChange(QStringLiteral("price"));
    dm.TbB.post();
    dm.TbB.insert();
    dm.TbB.setValue(QStringLiteral("goodno"), QStringLiteral("NEW-01"));
    dm.TbB.setValue(QStringLiteral("quantity"), 10);
    dm.TbB.setValue(QStringLiteral("price"), 5);
    dm.tbBQuantityChange(QStringLiteral("price"));
    dm.TbB.post();
    dm.saveContract();
    // The save must raise no message of any kind; any message fails the test.
    for (const auto& msg : dialogs.messages)
        ADD_FAILURE() << msg.kind.toStdString() << " " << msg.text.toStdString();
    dialogs.messages.clear();

    d->dialogs.apply(ApplyChoice{true, false, false});
    d->approval.spApplyClick();
    ASSERT_EQ(d->dialogs.summariesShown.size(), 1);
    const QStringList applied = d->dialogs.summariesShown[0];
    // The summary compares against the copy archived by the amendment, the first one. Its third
    // line counts 2 header changes, 1 added line, 0 removed lines and 1 changed line.
    EXPECT_TRUE(applied.value(0).startsWith(QStringLiteral("与第1次存档（")))
        << applied.value(0).toStdString();
    EXPECT_EQ(applied.value(2),
              QStringLiteral("表头更改 2 项；明细新增 1 行，删除 0 行，更改 1 行。"))
        << applied.join('\n').toStdString();
    // The changed line is keyed by sequence and goods number. It shows the old and new price
    // through contract_diff::shown, so the expected text uses the same number formatting.
    const QString priceLine =
        QStringLiteral("  更改 第%1行 货号 %2：采购价 %3 → %4")
            .arg(sequence)
            .arg(goodno, contract_diff::shown(contract_diff::Column::Kind::Number, price),
                 contract_diff::shown(contract_diff::Column::Kind::Number, price + 1.5));
    EXPECT_EQ(applied.filter(priceLine).size(), 1) << applied.join('\n').toStdString();
    EXPECT_EQ(applied.filter(QStringLiteral("  新增 ")).size(), 1);
    EXPECT_EQ(applied.filter(QStringLiteral("货号 NEW-01：")).size(), 1);

    auto m = desk(deptManager(), kManaged);
    m->dialogs.sign({kPassword});
    m->approval.sp_signClick();
    ASSERT_EQ(m->dialogs.summariesShown.size(), 1);
    // The manager's summary must equal the author's line for line, because both compare the same
    // stored contract with the same archived copy.
    EXPECT_EQ(m->dialogs.summariesShown[0], applied)
        << "the signer reads what the author applied for";
    EXPECT_EQ(dialogs.texts(QStringLiteral("info")), QStringList{kSigned});
}

// Every TEST_P above runs once on each engine that test::bothEngines() gives.
INSTANTIATE_TEST_SUITE_P(Engines, ApprovalRules, test::bothEngines());

// A transaction the server gave up to let another through runs again, as a save's does.
class ApprovalOnPostgres : public ApprovalRules {
  protected:
    // Overriding engine() pins this fixture to Postgres, the engine on which giveUpTransactions is
    // used below.
    db::Engine engine() const override { return db::Engine::Postgres; }
};

TEST_F(ApprovalOnPostgres, ApplicationRunsAgainWhenTheServerGivesItUpOnce) {
    auto d = desk(author(), kBlank);
    const int documents = count(QStringLiteral("order_change_document"));
    // The server abandons the next transaction that touches order_change_document once. The
    // application must retry it without telling the user the database is busy.
    demo().giveUpTransactions(QStringLiteral("ctr_current"),
                              QStringLiteral("order_change_document"), 1);
    d->dialogs.apply(ApplyChoice{true, false, false});
    d->approval.spApplyClick();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "not told the database is busy";
    EXPECT_EQ(count(QStringLiteral("order_change_document")), documents + 1);
    // The retried application leaves exactly one new document and the same "W" a first-try success
    // gives.
    EXPECT_EQ(stored(kBlank, QStringLiteral("backup_n")).toString(), QStringLiteral("W"));
}

}  // namespace
