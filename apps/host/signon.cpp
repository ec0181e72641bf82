/*
 * Loads a demo user's sign-on from a profile and copies it, with the database settings, into the
 * fixed record the host passes on. Each text goes in GBK-encoded through setSlotBytes, except the
 * user name, which the record holds as one counted reference, released when it is refilled or
 * destroyed.
 */
#include "signon.h"

#include <QFileInfo>
#include <QSettings>
#include <cstring>

#include "platform/db/gbk.h"

using corvane::state::Slot;

bool loadProfile(const QString& nameOrPath, Signon& out, QString* error) {
    QString file = QStringLiteral(":/profiles/") + nameOrPath + QStringLiteral(".ini");
    // A bare profile name that is not a shipped resource is tried as a path to an ini file.
    if (!QFileInfo::exists(file)) file = nameOrPath;
    if (!QFileInfo::exists(file)) {
        if (error) *error = QStringLiteral("No profile named %1").arg(nameOrPath);
        return false;
    }
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("signon"));
    auto value = [&](const char* key) { return ini.value(QLatin1String(key)).toString(); };
    out.userCode = value("user_code");
    out.userName = value("user_name");
    out.userDepart = value("user_depart");
    out.rights = value("rights");
    out.moduleRights = value("module_rights");
    out.scope = value("scope");
    out.scopeCode = value("scope_code");
    out.opType = value("op_type");
    out.salerDepart = value("saler_depart");
    out.hostName = value("host_name");
    // Missing keys read as empty strings, so only user_code is required; out keeps the values read
    // even when false is returned.
    if (out.userCode.isEmpty()) {
        if (error) *error = QStringLiteral("Profile %1 has no user_code").arg(file);
        return false;
    }
    return true;
}

HostRecord::HostRecord() {
    // Zeroing the whole record leaves user_name null and every slot empty before the first fill.
    std::memset(&p_, 0, sizeof p_);
}

HostRecord::~HostRecord() {
    corvane::state::countedRelease(p_.user_name);
}

void HostRecord::set(Slot slot, const QString& text) {
    // The slot gets the encoded byte length, which for non-ASCII text differs from the QString's
    // character count.
    const QByteArray b = corvane::gbk::encode(text);
    corvane::state::setSlotBytes(p_, slot, b.constData(), static_cast<std::size_t>(b.size()));
}

void HostRecord::fill(const Signon& s, const Databases& d) {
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
    // Releasing the previous name first keeps exactly one reference held across repeated fills.
    corvane::state::countedRelease(p_.user_name);
    const QByteArray name = corvane::gbk::encode(s.userName);
    p_.user_name =
        corvane::state::countedNew(name.constData(), static_cast<std::int32_t>(name.size()));
}
