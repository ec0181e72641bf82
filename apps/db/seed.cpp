#include "seed.h"

#include "demo.h"
#include "platform/db/errors.h"
#include "store.h"

namespace corvane::seed {

void createSchema(const Target& t) {
    createDatabases(t, databaseNames(t));
    for (const QString& name : {t.dbOrder, t.dbOrderHistory}) {
        DbHandle h(t, name);
        applySchema(h, QStringLiteral("contracts"));
    }
    DbHandle pub(t, t.dbPubdict);
    applySchema(pub, QStringLiteral("pubdict"));
    DbHandle mis(t, t.dbMiskernel);
    applySchema(mis, QStringLiteral("miskernel"));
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
}

}  // namespace corvane::seed
