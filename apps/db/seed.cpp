#include "seed.h"

#include "demo.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/statements.h"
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

void upgradeLibrary(const Target& t) {
    const QStringList existing = existingDatabases(t);
    for (const QString& name : databaseNames(t))
        if (!existing.contains(name))
            throw db::DbError(QStringLiteral("%1 has no database %2 to upgrade; corvane-db schema "
                                             "creates a library")
                                  .arg(t.server, name));
    createSchema(t);
}

QList<Mismatch> verifyLibrary(const Target& t) {
    QList<Mismatch> found;
    for (const QString& name : {t.dbOrder, t.dbOrderHistory}) {
        // Through the client layer, as the module reads: on SQLite the fingerprint is a
        // function the backend adds to its connections.
        db::Connection conn(QStringLiteral("verify"));
        conn.params() << QStringLiteral("HOST NAME=corvane-db,verify")
                      << QStringLiteral("PASSWORD=") + t.password
                      << QStringLiteral("USER NAME=") + t.user
                      << QStringLiteral("SERVER NAME=") + t.server
                      << QStringLiteral("DATABASE NAME=") + name
                      << QStringLiteral("OPEN MODE=READ ONLY");
        conn.open();
        conn.select(conn.statement(db::stmt::signatureMismatches), {}, [&](QVector<QVariant>& v) {
            found << Mismatch{name, v.at(0).toString().trimmed(), v.at(1).toString().trimmed(),
                              v.at(2).toString().trimmed(),
                              db::wallTimeText(db::wallTime(v.at(3)))};
        });
        conn.close();
    }
    return found;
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
