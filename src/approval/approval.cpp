#include "approval/approval.h"

#include <QtMath>
#include <functional>

#include "data/contract_versions.h"
#include "data/control_state.h"
#include "data/data_module.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "platform/db/table.h"
#include "platform/db/transaction_scope.h"
#include "platform/prompt/dialogs.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "state/rights.h"

namespace corvane::approval {

namespace {

// A user action: a silent refusal ends it without a word, a database held too long by
// another workstation is said in the module's words, a statement the server refused goes
// to the general error report.
void runAction(const std::function<void()>& action) {
    try {
        action();
    } catch (const db::PendingChangesError&) {
        prompt::dialogs().info(db::PendingChangesError::message());
    } catch (const db::AbortError&) {
    } catch (const db::BusyError&) {
        // The engine's words about locks mean nothing to the user; nothing was written.
        prompt::dialogs().info(kBusy);
    } catch (const db::DbError& e) {
        prompt::dialogs().errorReport(e.message());
    }
}

QString fieldText(db::Dataset& ds, const QString& column) {
    const int f = ds.fieldIndex(column);
    return f < 0 ? QString() : ds.field(f).text().trimmed();
}

ApprovalState shownState(db::Dataset& tbA) {
    ApprovalState s;
    s.backup_n = fieldText(tbA, QStringLiteral("backup_n"));
    s.departManagerSigned = !fieldText(tbA, QStringLiteral("sign_depart_manager")).isEmpty();
    s.generalManagerSigned = !fieldText(tbA, QStringLiteral("sign_general_manager")).isEmpty();
    s.chairmanSigned = !fieldText(tbA, QStringLiteral("sign_chairman")).isEmpty();
    return s;
}

QLatin1String statementOf(SignLevel level) {
    switch (level) {
        case SignLevel::Checker:
            return db::stmt::signChecker;
        case SignLevel::Chairman:
            return db::stmt::signChairman;
        case SignLevel::GeneralManager:
            return db::stmt::signGeneralManager;
        case SignLevel::DepartManager:
            break;
    }
    return db::stmt::signDepartManager;
}

// The level as the signature records and the server's signing call name it.
QString levelKey(SignLevel level) {
    switch (level) {
        case SignLevel::Checker:
            return QStringLiteral("checker");
        case SignLevel::Chairman:
            return QStringLiteral("chairman");
        case SignLevel::GeneralManager:
            return QStringLiteral("general_manager");
        case SignLevel::DepartManager:
            break;
    }
    return QStringLiteral("depart_manager");
}

// Whether the typed number is the signer's signature password: asked of the server where it
// checks the signer, otherwise compared with the number the run state holds.
bool signerPasswordMatches(DataModule& dm, const QString& typed) {
    if (serverChecksSigner(dm.OrdMISKer.engine())) {
        db::StoredProc check(&dm.OrdMISKer, db::stmt::sign_password_check);
        check.setParam(QStringLiteral("@user_code"), state::hostRecord().user_code());
        check.setParam(QStringLiteral("@password"), typed);
        check.execProc();
        return check.output(QStringLiteral("@accepted")).toInt() == 1;
    }
    db::StoredProc display(&dm.OrdMISKer, db::stmt::get_password_display);
    display.setParam(QStringLiteral("@password"), typed);
    display.execProc();
    return display.output(QStringLiteral("@i")).toInt() == state::mainState().user_sign_password;
}

// What the signing asks of a typed password before anything else: a number, but nothing at
// all of the finance checker's; otherwise the user is told.
bool passwordWellFormed(const QString& typed) {
    if (state::fcIsChecker()) return true;
    bool number = false;
    typed.toInt(&number);
    if (!number) prompt::dialogs().info(kPasswordNotNumber);
    return number;
}

QString yesNo(bool on) {
    return on ? QStringLiteral("Y") : QStringLiteral("N");
}

}  // namespace

SignLevel signLevel(const SignRights& rights, int scheme) {
    if (rights.checker) return SignLevel::Checker;
    if (rights.generalManager && (scheme == 1 || scheme == 2) && rights.chairman)
        return SignLevel::Chairman;
    if (rights.generalManager) return SignLevel::GeneralManager;
    return SignLevel::DepartManager;
}

std::optional<QString> letterAfterSign(SignLevel level, const ApprovalState& before) {
    const QString& b = before.backup_n;
    switch (level) {
        case SignLevel::Checker:
            return std::nullopt;
        case SignLevel::Chairman:
        case SignLevel::GeneralManager:
            return !before.departManagerSigned &&
                           (b == QLatin1String("Z") || b == QLatin1String("W"))
                       ? QStringLiteral("W")
                       : QStringLiteral(" ");
        case SignLevel::DepartManager:
            break;
    }
    return !before.generalManagerSigned && (b == QLatin1String("Z") || b == QLatin1String("X"))
               ? QStringLiteral("X")
               : QStringLiteral(" ");
}

QString logLine(const QDate& date, const QString& userName) {
    return QStringLiteral("!%1,%2, 签字\r")
        .arg(date.toString(QStringLiteral("yyyy.MM.dd")), userName);
}

QString noticeTitle(const QString& orderno, const QString& userName) {
    return gbk::truncate(
        QStringLiteral("收购合同已签字:%1;From:%2").arg(orderno.trimmed(), userName), kNoticeBytes);
}

QString noticeContent(const QString& inputerName, const QString& title) {
    return gbk::truncate(QStringLiteral("To:%1\r  %2").arg(inputerName, title), kNoticeBytes);
}

ApplyCaptions applyCaptions(int scheme) {
    if (scheme == 1)
        return {QStringLiteral("申请分管总经理签字"), QStringLiteral("申请总经理签字")};
    return {QStringLiteral("申请总经理签字"), QStringLiteral("申请董事长签字")};
}

int Approval::scheme() {
    return qRound(dm_.fGet_Parameter_value(QStringLiteral("authority_set_id")));
}

void Approval::sp_signClick() {
    runAction([this] {
        if (!dm_.prcheckTableState()) return;
        const ApprovalState before = shownState(dm_.tbA);
        if (before.backup_n.isEmpty() && !before.departManagerSigned &&
            !before.generalManagerSigned && !before.chairmanSigned) {
            prompt::dialogs().info(kApplyFirst);
            return;
        }
        const std::optional<QString> typed = view_.execSign(decisionSummary());
        if (!typed) return;
        // The dialog's OK checks too, but an OK that did not come from its button (a scripted
        // answer, another view) must not sign without the signer's own password. Where the
        // server checks the signer, the signing call itself does.
        const bool checked = serverChecksSigner(dm_.dbOrd.engine()) ? passwordWellFormed(*typed)
                                                                    : passwordAccepted(*typed);
        if (!checked) return;
        if (dm_.tbA.updatesPending()) dm_.tbA.cancelUpdates();
        const SignLevel level = signLevel(
            {state::fcIsChecker(), state::fcIsGeneralManager(), state::fcIsChairman()}, scheme());
        switch (writeSignature(level, *typed)) {
            case Written::Signed:
                prompt::dialogs().info(kSigned);
                refresh();
                break;
            case Written::Changed:
                // Whoever signed or amended first stands; this signer sees what he would
                // now be signing and signs again if he still means to.
                prompt::dialogs().info(kChangedMeanwhile);
                refresh();
                break;
            case Written::PasswordWrong:
                // As the dialog's own check says it; the box keeps the typed text.
                prompt::dialogs().info(kResultError + kPasswordWrong);
                return;
            case Written::Busy:
                prompt::dialogs().info(kSignBusy);
                break;
            case Written::Failed:
                prompt::dialogs().info(kResultError + kSignFailed);
                break;
        }
        view_.clearSignPassword();
    });
}

Approval::Written Approval::writeSignature(SignLevel level, const QString& typed) {
    const state::HostRecord& rec = state::hostRecord();
    db::Table& tbA = dm_.tbA;
    auto read = [&](const char* column) { return tbA.value(QLatin1String(column)); };
    const QString orderno = gbk::rtrim(read("orderno").toString());
    const QString title = noticeTitle(orderno, rec.userName());

    QVariantMap sign{
        {QStringLiteral("user_code"), gbk::padFixed(rec.user_code(), 4)},
        {QStringLiteral("log_line"), logLine(QDate::currentDate(), rec.userName())},
        {QStringLiteral("orderno"), storedOrderno(orderno)},
        {QStringLiteral("read_backup_n"), read("backup_n")},
        {QStringLiteral("read_sign_depart_manager"), read("sign_depart_manager")},
        {QStringLiteral("read_sign_checker"), read("sign_checker")},
        {QStringLiteral("read_sign_general_manager"), read("sign_general_manager")},
        {QStringLiteral("read_sign_chairman"), read("sign_chairman")},
        {QStringLiteral("read_inputer"), read("inputer")},
        {QStringLiteral("read_process_record"), read("process_record")},
    };
    const QString inputer = gbk::rtrim(read("inputer").toString());
    const QVariantMap notice{
        {QStringLiteral("title"), title},
        {QStringLiteral("fromwho"), gbk::padFixed(rec.user_code(), 4)},
        {QStringLiteral("content"), noticeContent(dm_.fcUserName(inputer), title)},
        {QStringLiteral("userid"), QStringLiteral(",") + inputer},
    };

    db::Connection& conn = dm_.dbOrd;
    const bool serverChecks = serverChecksSigner(conn.engine());
    try {
        return db::runTransaction(conn, [&](db::TransactionScope& transaction) {
            // A signature covers the contract as shown: the header with every column and the
            // lines, none added, removed or changed since they were read.
            if (!shownContractStored()) return Written::Changed;
            if (serverChecks) {
                // The server checks the password and writes signature, letter, log line,
                // notice and fingerprint as its owner; the module's login may write none.
                db::StoredProc call(&conn, db::stmt::sign_contract);
                for (const QVariantMap* values : {&std::as_const(sign), &notice})
                    for (auto it = values->begin(); it != values->end(); ++it)
                        call.setParam(QLatin1Char('@') + it.key(), it.value());
                call.setParam(QStringLiteral("@level"), levelKey(level));
                call.setParam(QStringLiteral("@password"), typed);
                call.execProc();
                if (call.output(QStringLiteral("@updated")).toInt() != 1) return Written::Changed;
            } else {
                if (const auto letter = letterAfterSign(level, shownState(tbA)))
                    sign.insert(QStringLiteral("backup_n"), *letter);
                // The signature, its letter and its log line are one update; the notice is
                // written only when that update found the contract as the signer saw it.
                if (conn.run(conn.statement(statementOf(level)), sign) != 1)
                    return Written::Changed;
                conn.run(conn.statement(db::stmt::signNotice), notice);
                // What the signature covers, computed from the rows now stored.
                conn.run(conn.statement(db::stmt::signFingerprint),
                         {{QStringLiteral("orderno"), storedOrderno(orderno)},
                          {QStringLiteral("level"), levelKey(level)},
                          {QStringLiteral("signer"), gbk::padFixed(rec.user_code(), 4)}});
            }
            transaction.commit();
            return Written::Signed;
        });
    } catch (const db::BusyError&) {
        // Held too long by another workstation, or given up by the engine every time.
        return Written::Busy;
    } catch (const db::DbError& e) {
        // Nothing was written; the engine's own words are no help to the signer, except
        // the server's refusal of the password, which are the module's own.
        if (serverChecks && e.message() == kPasswordWrong) return Written::PasswordWrong;
        return Written::Failed;
    }
}

bool Approval::passwordAccepted(const QString& typed) {
    if (!passwordWellFormed(typed)) return false;
    // The finance check goes without a password: the kernel keeps none for its users.
    if (state::fcIsChecker()) return true;
    try {
        if (!signerPasswordMatches(dm_, typed)) {
            prompt::dialogs().info(kResultError + kPasswordWrong);
            return false;
        }
        return true;
    } catch (const db::DbError& e) {
        prompt::dialogs().errorReport(e.message());
        return false;
    }
}

QStringList Approval::decisionSummary() {
    return contract_diff::decisionSummary(dm_.dbOrd, dm_.tbA, dm_.TbB);
}

bool Approval::shownContractStored() {
    try {
        dm_.tbA.verifyCurrent(dm_.dbOrd);
        dm_.TbB.verifyRowsAsRead(dm_.dbOrd);
        return true;
    } catch (const db::ConflictError&) {
        return false;
    }
}

void Approval::spApplyClick() {
    runAction([this] {
        if (!dm_.prcheckTableState()) return;
        const std::optional<ApplyChoice> choice =
            view_.execApply(applyCaptions(scheme()), decisionSummary());
        if (!choice) return;
        if (!prApplySign(*choice)) prompt::dialogs().info(kApplyChangedMeanwhile);
        refresh();
    });
}

bool Approval::prApplySign(const ApplyChoice& choice) {
    // The application covers the contract as the author was shown it, checked in the
    // procedure's own transaction.
    return db::runTransaction(dm_.dbOrd, [&](db::TransactionScope& transaction) {
        if (!shownContractStored()) return false;
        db::StoredProc sp_apply(&dm_.dbOrd, db::stmt::order_update_compare);
        sp_apply.setParam(QStringLiteral("@update_numc"), dm_.shownOrderno());
        sp_apply.setParam(QStringLiteral("@user_name"), state::hostRecord().userName());
        sp_apply.setParam(QStringLiteral("@apply_to_depart_manager"), yesNo(choice.depart));
        sp_apply.setParam(QStringLiteral("@apply_to_general_manager"), yesNo(choice.general));
        sp_apply.setParam(QStringLiteral("@apply_to_on_duty"), yesNo(choice.onDuty));
        sp_apply.setParam(QStringLiteral("@valid_contract"), QVariant());
        sp_apply.execProc();
        transaction.commit();
        return true;
    });
}

void Approval::spUpdateClick() {
    runAction([this] {
        if (!dm_.prcheckTableState()) return;
        if (state::mainState().input_enabled) {
            prompt::dialogs().info(kDirectChange);
            return;
        }
        if (fieldText(dm_.tbA, QStringLiteral("inputer")) != state::hostRecord().user_code()) {
            prompt::dialogs().info(kNoRightToChange);
            return;
        }
        if (!prompt::dialogs().confirm(kAskAmend)) return;
        prUPdate();
        refresh();
    });
}

void Approval::prUPdate() {
    db::StoredProc sp_update(&dm_.dbOrd, db::stmt::order_update_archieve);
    sp_update.setParam(QStringLiteral("@update_numc"), dm_.shownOrderno());
    sp_update.setParam(QStringLiteral("@user_name"), state::hostRecord().userName());
    sp_update.execProc();
}

void Approval::refresh() {
    const QString orderno = dm_.shownOrderno();
    dm_.prRefreshKeyList(orderno);
    // The key list may still show the same contract: it is read again all the same, its
    // lines too, so that the next signature covers what is now stored.
    if (fieldText(dm_.tbA, QStringLiteral("orderno")) == orderno) {
        dm_.tbA.refresh();
        if (dm_.TbB.active()) dm_.TbB.refresh();
    }
    dm_.tbAAfterScroll();
}

}  // namespace corvane::approval
