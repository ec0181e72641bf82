/*
 * Decides the user's rights by searching the host record's rights texts for 6-character codes.
 */
#include "state/rights.h"

namespace corvane::state {
namespace {

// Strips characters up to 32 from both ends; unlike applyModuleRights, it keeps 0x7f.
QString trimmedOf(const QString& s) {
    int b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32) ++b;
    while (e > b && s.at(e - 1).unicode() <= 32) --e;
    return s.mid(b, e - b);
}

// The department tests shared by the "D" and "S" scopes of the access test.
bool departmentAllows(const QString& r, const QString& dd, const HostRecord& rec, bool query) {
    // Example: dd "01" is allowed by "**01DW", and also by "**01DR" when the operation type starts
    // with R.
    if (r.contains(QStringLiteral("**") + dd + QStringLiteral("DW"))) return true;
    if (query && r.contains(QStringLiteral("**") + dd + QStringLiteral("DR"))) return true;
    // The "****" wildcard applies only to the user's own department.
    if (dd == rec.user_depart()) {
        if (r.contains(QStringLiteral("****DW"))) return true;
        if (query && r.contains(QStringLiteral("****DR"))) return true;
    }
    return false;
}

bool managerFor(const QString& rights, const QString& dd, const HostRecord& rec) {
    if (rights.contains(QStringLiteral("**") + dd + QStringLiteral("DN"))) return true;
    return dd == rec.user_depart() && rights.contains(QStringLiteral("****DN"));
}

}  // namespace

bool fcAccessRight(const HostRecord& rec) {
    // Module rights override rights unless they are blank after trimming; they are then searched
    // untrimmed.
    const QString r = trimmedOf(rec.module_rights()).isEmpty() ? rec.rights() : rec.module_rights();
    // The "R" codes grant reading only, so they count only when the operation type starts with R.
    const bool query = rec.op_type().startsWith(QLatin1Char('R'));
    if (r.contains(QStringLiteral("****CW"))) return true;
    if (query && r.contains(QStringLiteral("****CR"))) return true;
    // An empty scope gives a null QChar, which matches no case, and the function returns false.
    const QChar scope = rec.scope().isEmpty() ? QChar() : rec.scope().at(0);
    if (scope == QLatin1Char('C')) return false;
    if (scope == QLatin1Char('D')) return departmentAllows(r, rec.scope_code().left(2), rec, query);
    if (scope == QLatin1Char('S')) {
        if (departmentAllows(r, rec.saler_depart().left(2), rec, query)) return true;
        // The salesman record: rights "S101SW****SW" and scope code "S101" contain "S101SW", so
        // access is granted with no department code.
        const QString ssss = rec.scope_code().left(4);
        if (r.contains(ssss + QStringLiteral("SW"))) return true;
        if (query && r.contains(ssss + QStringLiteral("SR"))) return true;
        // The "****S" codes apply only when the scope's salesman is the user.
        if (ssss == rec.user_code()) {
            if (r.contains(QStringLiteral("****SW"))) return true;
            if (query && r.contains(QStringLiteral("****SR"))) return true;
        }
    }
    return false;
}

// Only the rights slot is searched here, never module rights, and the whole scope text must equal
// "D" or "S".
bool fcSignRight(const HostRecord& rec) {
    const QString rights = rec.rights();
    if (rights.contains(QStringLiteral("****CN"))) return true;
    const QString scope = rec.scope();
    if (scope == QLatin1String("D"))
        return managerFor(rights, trimmedOf(rec.scope_code()).left(2), rec);
    if (scope == QLatin1String("S")) return managerFor(rights, rec.saler_depart().left(2), rec);
    return false;
}

bool fcIsChecker() {
    return fcIsChecker(hostRecord());
}
bool fcIsChecker(const HostRecord& record) {
    return record.rights().contains(QStringLiteral("****CH"));
}
bool fcIsGeneralManager() {
    return hostRecord().rights().contains(QStringLiteral("****GM"));
}
bool fcIsChairman() {
    return hostRecord().rights().contains(QStringLiteral("**GMGM"));
}

}  // namespace corvane::state
