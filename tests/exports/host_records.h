#pragma once
// Host records as a MIS host fills them, for driving the real library.
#include <QString>

#include "host/tdll_para.h"
#include "platform/db/gbk.h"

namespace corvane::test {

struct Signon {
    QString userCode, userName, userDepart;
    QString rights, moduleRights;
    QString scope, scopeCode, opType, salerDepart;
};

inline Signon salesman() {
    return {"S101", "张伟", "01", "S101SW****SW", "", "S", "S101", "W", "01"};
}
inline Signon manager() {
    return {"M001", "刘洋", "01", "**01DW**01DN", "", "D", "01", "W", ""};
}

// A filled record owning one reference on its user name, like the host's own variable.
class HostRecordFixture {
  public:
    HostRecordFixture(const Signon& s, const QString& server) {
        std::memset(&p_, 0x5a, sizeof p_);  // the host never clears its buffers
        for (auto& slot : p_.slot) slot[0] = 0;
        set(host::Slot::user_code, s.userCode);
        set(host::Slot::user_depart, s.userDepart);
        set(host::Slot::server_name, server);
        set(host::Slot::db_order, QStringLiteral("ctr_current"));
        set(host::Slot::db_order_history, QStringLiteral("ctr_history"));
        set(host::Slot::db_pubdict, QStringLiteral("pubdict"));
        set(host::Slot::db_miskernel, QStringLiteral("miskernel"));
        set(host::Slot::rights, s.rights);
        set(host::Slot::module_rights, s.moduleRights);
        set(host::Slot::scope, s.scope);
        set(host::Slot::scope_code, s.scopeCode);
        set(host::Slot::op_type, s.opType);
        set(host::Slot::saler_depart, s.salerDepart);
        set(host::Slot::host_name, QStringLiteral("WORKSTATION-0001"));
        const QByteArray name = gbk::encode(s.userName);
        p_.user_name = host::countedNew(name.constData(), static_cast<std::int32_t>(name.size()));
    }
    ~HostRecordFixture() { host::countedRelease(p_.user_name); }
    HostRecordFixture(const HostRecordFixture&) = delete;
    HostRecordFixture& operator=(const HostRecordFixture&) = delete;

    void set(host::Slot slot, const QString& text) {
        const QByteArray b = gbk::encode(text);
        host::setSlotBytes(p_, slot, b.constData(), static_cast<std::size_t>(b.size()));
    }
    const host::Tdll_para* get() const { return &p_; }
    const char* userName() const { return p_.user_name; }

  private:
    host::Tdll_para p_;
};

}  // namespace corvane::test
