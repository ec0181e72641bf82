#pragma once
// The record a host hands to dllmain, filled slot by slot from who signs on and where: the
// stand-in host and the tests build it alike. Header only, so the export tests, which know
// the module only through its exports, build it without linking any of the module.
#include <QByteArray>
#include <QString>
#include <cstring>

#include "platform/db/gbk.h"
#include "state/tdll_para.h"

namespace corvane::state {

// What the host says of the user who signs on.
struct HostSignOn {
    QString userCode, userName, userDepart;
    QString rights, moduleRights;
    QString scope, scopeCode, opType, salerDepart;
    QString hostName;
};

// The server, its login and the four databases the record names (by default the names
// corvane-db gives them).
struct HostDatabases {
    QString server, user, password;
    QString order = QStringLiteral("ctr_current");
    QString orderHistory = QStringLiteral("ctr_history");
    QString pubdict = QStringLiteral("pubdict");
    QString miskernel = QStringLiteral("miskernel");
};

// The host's record variable: filled afresh for each start, it holds one reference on the
// user name until it is filled again or goes. Texts go in code page 936, as many bytes as a
// slot holds.
class HostPara {
  public:
    // unused: what every byte past a slot's text holds (a host that never clears its buffers
    // leaves anything there).
    explicit HostPara(unsigned char unused = 0) {
        std::memset(&p_, unused, sizeof p_);
        for (auto& slot : p_.slot) slot[0] = 0;
        p_.user_name = nullptr;
    }
    ~HostPara() { countedRelease(p_.user_name); }
    HostPara(const HostPara&) = delete;
    HostPara& operator=(const HostPara&) = delete;

    void fill(const HostSignOn& s, const HostDatabases& d) {
        set(Slot::user_code, s.userCode);
        set(Slot::user_depart, s.userDepart);
        set(Slot::server_name, d.server);
        set(Slot::db_user, d.user);
        set(Slot::db_password, d.password);
        set(Slot::db_order, d.order);
        set(Slot::db_order_history, d.orderHistory);
        set(Slot::db_pubdict, d.pubdict);
        set(Slot::db_miskernel, d.miskernel);
        set(Slot::rights, s.rights);
        set(Slot::module_rights, s.moduleRights);
        set(Slot::scope, s.scope);
        set(Slot::scope_code, s.scopeCode);
        set(Slot::op_type, s.opType);
        set(Slot::saler_depart, s.salerDepart);
        set(Slot::host_name, s.hostName);
        countedRelease(p_.user_name);
        const QByteArray name = gbk::encode(s.userName);
        p_.user_name = countedNew(name.constData(), static_cast<std::int32_t>(name.size()));
    }
    void set(Slot slot, const QString& text) {
        const QByteArray b = gbk::encode(text);
        setSlotBytes(p_, slot, b.constData(), static_cast<std::size_t>(b.size()));
    }
    const Tdll_para* get() const { return &p_; }

  private:
    Tdll_para p_;
};

}  // namespace corvane::state
