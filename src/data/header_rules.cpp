// The header's display rules: which contract the header holds after opening, the input
// lock, and the names and signature captions of the contract shown.
#include <QtMath>

#include "data/data_module.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "state/host_record.h"
#include "state/main_state.h"

namespace corvane {

namespace {

// A signature column counts as signed when it holds a code; a blank code is no signature,
// as the key list's marks read it.
bool signedBy(db::Dataset& ds, const char* column) {
    const int f = ds.fieldIndex(QLatin1String(column));
    return f >= 0 && !ds.field(f).text().isEmpty();
}

QString fieldText(db::Dataset& ds, const char* column) {
    const int f = ds.fieldIndex(QLatin1String(column));
    return f < 0 ? QString() : ds.field(f).text();
}

struct UpperCaptions {
    QString generalManager;
    QString chairman;
};

// Who signs above the department manager depends on how the company set up its
// signatures ("authority_set_id").
UpperCaptions upperCaptions(int authoritySet) {
    switch (authoritySet) {
        case 0:
        case 2:
            return {QStringLiteral("总经理签字:"), QStringLiteral("董事长签字:")};
        case 1:
            return {QStringLiteral("分管总签字:"), QStringLiteral("总经理签字:")};
        default:
            return {};
    }
}

}  // namespace

void DataModule::registerHeaderRules() {
    tbA.afterOpen = [this](db::Dataset&) { tbAAfterOpen(); };
    tbA.beforeClose = [this](db::Dataset&) { tbABeforeClose(); };
    qrKey.afterClose = [](db::Dataset&) { state::mainState().key_list_ready = 0; };
    tbA.afterScroll = [this](db::Dataset&) { tbAAfterScroll(); };
    qrKey.afterOpen = [this](db::Dataset&) { qrKeyAfterOpen(); };
}

void DataModule::requireInputEnabled() {
    if (!state::mainState().input_enabled) throw db::AbortError();
}

bool DataModule::fcContractLocked() {
    return signedBy(tbA, "sign_depart_manager") || signedBy(tbA, "sign_general_manager") ||
           signedBy(tbA, "sign_chairman") || !fieldText(tbA, "backup_n").isEmpty() ||
           fieldText(tbA, "inputer") != state::hostRecord().user_code();
}

void DataModule::prset_input_readonly(bool lock) {
    if (view_)
        view_->prset_input_readonly(lock);
    else
        state::mainState().input_enabled = !lock;
}

void DataModule::qrKeyAfterOpen() {
    state::mainState().key_list_ready = 1;
}

void DataModule::tbAAfterOpen() {
    state::mainState().key_list_ready = 1;
    const QString orderno = gbk::rtrim(qrKey.value(QStringLiteral("orderno")).toString());
    if (orderno == shownOrderno()) return;
    tbA.setRange({orderno}, {orderno});
    tbA.applyRange();
}

void DataModule::tbABeforeClose() {
    TbB.close();
}

void DataModule::tbAAfterScroll() {
    const UpperCaptions upper =
        upperCaptions(qRound(fGet_Parameter_value(QStringLiteral("authority_set_id"))));
    const bool hasContract = tbA.active() && !tbA.isEmpty();

    if (!tbA.readOnly()) prset_input_readonly(fcContractLocked());
    if (!view_) return;

    // With no contract shown no names stay behind from the one shown before.
    view_->setCaption(Caption::lbSaler,
                      hasContract ? fcUserName(fieldText(tbA, "saler")) : QString());
    view_->setCaption(Caption::LbInputer,
                      hasContract ? fcUserName(fieldText(tbA, "inputer")) : QString());

    auto signature = [&](const char* column, const QString& caption) {
        return signedBy(tbA, column) ? caption + fcUserName(fieldText(tbA, column)) : QString();
    };
    view_->setCaption(Caption::lbManagerSign,
                      signature("sign_depart_manager", QStringLiteral("经理签字：")));
    view_->setCaption(Caption::lbCheckerSign, signature("sign_checker", QStringLiteral("财务：")));
    view_->setCaption(Caption::lbGmanagerSign,
                      signature("sign_general_manager", upper.generalManager));
    view_->setCaption(Caption::lbChairmanSign, signature("sign_chairman", upper.chairman));

    // The library checks the signatures against the stored contract only where there are
    // any: an unsigned contract costs no statement.
    const bool anySigned =
        hasContract && (signedBy(tbA, "sign_depart_manager") || signedBy(tbA, "sign_checker") ||
                        signedBy(tbA, "sign_general_manager") || signedBy(tbA, "sign_chairman"));
    view_->setSignatureWarning(
        anySigned ? signatureWarning(readStandingSignatures(dbOrd, fieldText(tbA, "orderno")))
                  : SignatureWarning());
}

bool DataModule::fcLocateUser(const QString& code) {
    if (!qrUsers.active()) return false;
    return qrUsers.locate(QStringLiteral("UserID"), code, true);
}

QString DataModule::fcUserName(const QString& code) {
    // Every move names up to six users: looked up in a table made once per reading of the
    // user list, by the code as fcLocateUser compares it (without trailing blanks or case).
    if (!qrUsers.active()) return QStringLiteral("无此人:") + code;
    if (userNames_.isEmpty()) {
        const int id = qrUsers.fieldIndex(QStringLiteral("UserID"));
        const int name = qrUsers.fieldIndex(QStringLiteral("UserName"));
        for (int r = 0; id >= 0 && name >= 0 && r < qrUsers.recordCount(); ++r) {
            const QVariant v = qrUsers.rowValue(r, id);
            if (v.isNull() || !v.isValid()) continue;  // a user without a code has no name here
            const QString key = gbk::rtrim(v.toString()).toCaseFolded();
            if (!userNames_.contains(key))
                userNames_.insert(key, gbk::rtrim(qrUsers.rowValue(r, name).toString()));
        }
    }
    const auto it = userNames_.constFind(gbk::rtrim(code).toCaseFolded());
    if (it != userNames_.constEnd()) return *it;
    return QStringLiteral("无此人:") + code;
}

}  // namespace corvane
