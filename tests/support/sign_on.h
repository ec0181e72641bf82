#pragma once
// The host's record for a test: who signs on, on which server and databases, filled byte for
// byte as the MIS host fills its record variable (state/host_para.h, which the stand-in host
// fills too). Header-only, so the export tests, which know the module only through its
// exports, sign on exactly as the in-process tests do.
#include <QString>

#include "apps/db/seed.h"
#include "demo_db.h"
#include "state/host_para.h"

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

// The host's own record variable filled from a sign-on, as the stand-in host fills it. Bytes
// past each slot's length are left as garbage, as the host never clears its buffers.
struct HostPara : state::HostPara {
    // The record's bytes, as the host hands them over.
    const state::Tdll_para& p = *get();

    HostPara(const SignOn& s, const seed::Target& databases) : state::HostPara(0x5a) {
        // SignOn keeps the fields of HostSignOn in its order, under the tests' shorter names.
        fill({s.user, s.userName, s.depart, s.rights, s.moduleRights, s.scope, s.scopeCode,
              s.opType, s.salerDepart, s.hostName},
             {databases.server, databases.user, databases.password, databases.dbOrder,
              databases.dbOrderHistory, databases.dbPubdict, databases.dbMiskernel});
    }
    // The demo company's server and databases.
    HostPara(const SignOn& s, const DemoDb& demo) : HostPara(s, demo.target()) {}
    // A server of the demo's database names, which need not exist.
    HostPara(const SignOn& s, const QString& server) : HostPara(s, onServer(server)) {}

  private:
    static seed::Target onServer(const QString& server) {
        seed::Target t;
        t.server = server;
        return t;
    }
};

}  // namespace corvane::test
