#include "seed.h"

#include "demo.h"
#include "platform/db/errors.h"
#include "store.h"

namespace corvane::seed {

namespace {

// Each database with the kind of tables it holds.
QList<QPair<QString, QString>> databaseKinds(const Target& t) {
    return {{t.dbOrder, QStringLiteral("contracts")},
            {t.dbOrderHistory, QStringLiteral("contracts")},
            {t.dbPubdict, QStringLiteral("pubdict")},
            {t.dbMiskernel, QStringLiteral("miskernel")}};
}

}  // namespace

void createSchema(const Target& t) {
    createRoles(t);  // a refused module login leaves no databases behind
    createDatabases(t, databaseNames(t));
    for (const auto& [name, kind] : databaseKinds(t)) {
        DbHandle h(t, name);
        applySchema(h, kind);
    }
    // The schema scripts make their functions afresh, which drops what access.sql set on
    // them: the grants follow every run of the scripts.
    applyAccess(t);
}

void applyAccess(const Target& t) {
    if (!isPostgres(t)) return;
    createRoles(t);
    for (const auto& [name, kind] : databaseKinds(t)) {
        DbHandle h(t, name);
        seed::applyAccess(h, kind, t);
    }
}

void createDemo(const Target& t) {
    createSchema(t);
    {
        DbHandle h(t, t.dbMiskernel);
        fillKernel(h);
    }
    {
        DbHandle h(t, t.dbPubdict);
        fillDictionary(h);
    }
    {
        DbHandle h(t, t.dbOrder);
        fillContracts(h, false);
    }
    {
        DbHandle h(t, t.dbOrderHistory);
        fillContracts(h, true);
    }
}

void bulkFill(const Target& t, int count) {
    if (count <= 0) return;
    createDatabases(t, {t.dbOrder});
    DbHandle h(t, t.dbOrder);
    applySchema(h, QStringLiteral("contracts"));  // a bare folder gets its tables first
    fillBulk(h, count);
    if (isPostgres(t)) {
        createRoles(t);
        applyAccess(h, QStringLiteral("contracts"), t);
    }
}

}  // namespace corvane::seed
