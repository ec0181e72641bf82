/*
 * Builds host records in the host's byte layout for tests that reach the library only through its
 * exports. A Signon names a user, and HostRecordFixture writes it into the slots as gbk bytes. The
 * fixture fills every other byte with noise and owns one reference on the user name. Test helpers
 * such as salesman() and manager() give ready sign-ons.
 */
#pragma once
// Host records as a MIS host fills them, for driving the real library.
#include <QString>

#include "platform/db/gbk.h"
#include "state/tdll_para.h"

namespace corvane::test {

// Brace initialization follows this field order: code, name, department, rights, module rights,
// scope, scope code, operation type, saler department.
struct Signon {
    QString userCode, userName, userDepart;
    QString rights, moduleRights;
    QString scope, scopeCode, opType, salerDepart;
};

// Empty module rights make fcAccessRight use "S101SW****SW"; scope S with scope code "S101"
// matches "S101SW" for the write operation W.
inline Signon salesman() {
    return {"S101", "张伟", "01", "S101SW****SW", "", "S", "S101", "W", "01"};
}
// Scope D with scope code "01" matches "**01DW" for access and "**01DN" for signing as department
// manager.
inline Signon manager() {
    return {"M001", "刘洋", "01", "**01DW**01DN", "", "D", "01", "W", ""};
}

// A filled record owning one reference on its user name, like the host's own variable.
class HostRecordFixture {
  public:
    HostRecordFixture(const Signon& s, const QString& server) {
        std::memset(&p_, 0x5a, sizeof p_);  // the host never clears its buffers
        // Only the length bytes are zeroed, so unset slots such as db_user and db_password read as
        // empty, while the bytes behind them stay 0x5a.
        for (auto& slot : p_.slot) slot[0] = 0;
        set(state::Slot::user_code, s.userCode);
        set(state::Slot::user_depart, s.userDepart);
        set(state::Slot::server_name, server);
        set(state::Slot::db_order, QStringLiteral("ctr_current"));
        set(state::Slot::db_order_history, QStringLiteral("ctr_history"));
        set(state::Slot::db_pubdict, QStringLiteral("pubdict"));
        set(state::Slot::db_miskernel, QStringLiteral("miskernel"));
        set(state::Slot::rights, s.rights);
        set(state::Slot::module_rights, s.moduleRights);
        set(state::Slot::scope, s.scope);
        set(state::Slot::scope_code, s.scopeCode);
        set(state::Slot::op_type, s.opType);
        set(state::Slot::saler_depart, s.salerDepart);
        set(state::Slot::host_name, QStringLiteral("WORKSTATION-0001"));
        const QByteArray name = gbk::encode(s.userName);
        // countedNew gives null for an empty name, and null is what the module reads as the empty
        // name.
        p_.user_name = state::countedNew(name.constData(), static_cast<std::int32_t>(name.size()));
    }
    // The library is expected to hold its own reference by now, so this release leaves the name
    // alive for the module.
    ~HostRecordFixture() { state::countedRelease(p_.user_name); }
    HostRecordFixture(const HostRecordFixture&) = delete;
    HostRecordFixture& operator=(const HostRecordFixture&) = delete;

    void set(state::Slot slot, const QString& text) {
        const QByteArray b = gbk::encode(text);
        state::setSlotBytes(p_, slot, b.constData(), static_cast<std::size_t>(b.size()));
    }
    const state::Tdll_para* get() const { return &p_; }
    const char* userName() const { return p_.user_name; }

  private:
    state::Tdll_para p_;
};

}  // namespace corvane::test
