#pragma once
// The host record a test signs on with: the demo company's server and databases, and the
// user's own fields as the host would fill them. Header-only, so the export tests, which
// know the module only through its exports, do not pull the host record code in.
#include "demo_db.h"
#include "platform/db/gbk.h"
#include "state/hostrecord.h"

namespace corvane::test {

struct SignOn {
    QString user = QStringLiteral("S101");
    QString depart = QStringLiteral("01");
    QString rights = QStringLiteral("****CW");
    QString scope = QStringLiteral("C");
    QString scopeCode = QString();
    QString opType = QStringLiteral("W");
    QString salerDepart = QString();
    QString hostName = QStringLiteral("PC7");
    QString moduleRights = QString();
};

inline state::HostRecord demoRecord(const DemoDb& demo, const SignOn& s) {
    using state::Slot;
    const seed::Target t = demo.target();
    state::HostRecord r;
    r.setText(Slot::user_code, s.user);
    r.setText(Slot::user_depart, s.depart);
    r.setText(Slot::server_name, demo.server());
    r.setText(Slot::db_user, t.user);
    r.setText(Slot::db_password, t.password);
    r.setText(Slot::db_order, t.dbOrder);
    r.setText(Slot::db_order_history, t.dbOrderHistory);
    r.setText(Slot::db_pubdict, t.dbPubdict);
    r.setText(Slot::db_miskernel, t.dbMiskernel);
    r.setText(Slot::rights, s.rights);
    r.setText(Slot::module_rights, s.moduleRights);
    r.setText(Slot::scope, s.scope);
    r.setText(Slot::scope_code, s.scopeCode);
    r.setText(Slot::op_type, s.opType);
    r.setText(Slot::saler_depart, s.salerDepart);
    r.setText(Slot::host_name, s.hostName);
    return r;
}

// The host's own record variable: a record's bytes and a counted user name it owns.
struct HostPara {
    state::Tdll_para p{};
    HostPara(const state::HostRecord& r, const QString& userName) : p(r.raw()) {
        const QByteArray b = gbk::encode(userName);
        p.user_name = state::countedNew(b.constData(), static_cast<std::int32_t>(b.size()));
    }
    HostPara(const HostPara&) = delete;
    HostPara& operator=(const HostPara&) = delete;
    ~HostPara() { state::countedRelease(p.user_name); }
};

}  // namespace corvane::test
