/*
 * Fills a sign-on record from the [signon] group of an ini file, looked up first as a shipped
 * resource profile and then as a plain path.
 */
#include "sign_on.h"

#include <QFileInfo>
#include <QSettings>

bool loadProfile(const QString& nameOrPath, Signon& out, QString* error) {
    QString file = QStringLiteral(":/profiles/") + nameOrPath + QStringLiteral(".ini");
    // A name such as "salesman" resolves to :/profiles/salesman.ini; when no such resource exists
    // the argument itself is tried as a file path.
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
    // Keys missing from the group read as empty, so only user_code is required; on this failure
    // out already holds the other values read.
    if (out.userCode.isEmpty()) {
        if (error) *error = QStringLiteral("Profile %1 has no user_code").arg(file);
        return false;
    }
    return true;
}
