#pragma once
// The host's record for a test: who signs on, on which server and databases, filled byte for
// byte as the MIS host fills its record variable. Header-only and built on the record's
// layout alone, so the export tests, which know the module only through its exports, sign on
// exactly as the in-process tests do.
#include <QString>
#include <cstring>

#include "apps/db/seed.h"
#include "demo_db.h"
#include "platform/db/gbk.h"
#include "state/tdll_para.h"

namespace corvane::test {

// What the host sends about the user. The defaults: salesman S101 of department 01, writing
// in the whole company's library.
struct SignOn {
    QString user = QStringLiteral("S101");
    QString userName = QStringLiteral("张伟");
    QString depart = QStringLiteral("01");
    QString rights = QStringLiteral("****CW");
    QString moduleRights = QString();
    QString scope = QStringLiteral("C");
    QString scopeCode = QString();
    QString opType = QStringLiteral("W");
    QString salerDepart = QString();
    QString hostName = QStringLiteral("WORKSTATION-0001");
};

// S101 on his own contracts, with the rights the demo's sign-on profile gives him.
inline SignOn salesman() {
    return {.rights = QStringLiteral("S101SW****SW"),
            .scope = QStringLiteral("S"),
            .scopeCode = QStringLiteral("S101"),
            .salerDepart = QStringLiteral("01")};
}

// M001, manager of department 01, on his department's contracts.
inline SignOn manager() {
    return {.user = QStringLiteral("M001"),
            .userName = QStringLiteral("刘洋"),
            .rights = QStringLiteral("**01DW**01DN"),
            .scope = QStringLiteral("D"),
            .scopeCode = QStringLiteral("01")};
}

// The host's own record variable: the slots filled from a sign-on, and a counted user name it
// holds one reference on. Bytes past each slot's length are left as garbage, as the host
// never clears its buffers.
struct HostPara {
    state::Tdll_para p;

    HostPara(const SignOn& s, const seed::Target& databases) {
        using state::Slot;
        std::memset(&p, 0x5a, sizeof p);
        for (auto& slot : p.slot) slot[0] = 0;
        set(Slot::user_code, s.user);
        set(Slot::user_depart, s.depart);
        set(Slot::server_name, databases.server);
        set(Slot::db_user, databases.user);
        set(Slot::db_password, databases.password);
        set(Slot::db_order, databases.dbOrder);
        set(Slot::db_order_history, databases.dbOrderHistory);
        set(Slot::db_pubdict, databases.dbPubdict);
        set(Slot::db_miskernel, databases.dbMiskernel);
        set(Slot::rights, s.rights);
        set(Slot::module_rights, s.moduleRights);
        set(Slot::scope, s.scope);
        set(Slot::scope_code, s.scopeCode);
        set(Slot::op_type, s.opType);
        set(Slot::saler_depart, s.salerDepart);
        set(Slot::host_name, s.hostName);
        const QByteArray name = gbk::encode(s.userName);
        p.user_name = state::countedNew(name.constData(), static_cast<std::int32_t>(name.size()));
    }
    // The demo company's server and databases.
    HostPara(const SignOn& s, const DemoDb& demo) : HostPara(s, demo.target()) {}
    // A server of the demo's database names, which need not exist.
    HostPara(const SignOn& s, const QString& server) : HostPara(s, onServer(server)) {}
    ~HostPara() { state::countedRelease(p.user_name); }
    HostPara(const HostPara&) = delete;
    HostPara& operator=(const HostPara&) = delete;

    void set(state::Slot slot, const QString& text) {
        const QByteArray b = gbk::encode(text);
        state::setSlotBytes(p, slot, b.constData(), static_cast<std::size_t>(b.size()));
    }
    const state::Tdll_para* get() const { return &p; }

  private:
    static seed::Target onServer(const QString& server) {
        seed::Target t;
        t.server = server;
        return t;
    }
};

}  // namespace corvane::test
