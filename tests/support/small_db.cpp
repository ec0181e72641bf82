/*
 * Builds small databases of a test's own. On SQLite it writes a file ctr.db in a folder; on
 * PostgreSQL it makes a database on the server named by CORVANE_TEST_PG, logging in as
 * CORVANE_TEST_PG_USER. Setup statements run on a temporary named Qt connection, which is removed
 * only after its QSqlDatabase handle has gone out of scope. params answers the module-style
 * "NAME=value" list for either engine.
 */
#include "small_db.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <stdexcept>

#include "apps/db/store.h"
#include "demo_db.h"

namespace corvane::test {

namespace {

// Atomic, so SmallDbs made on different threads still draw distinct numbers; for example, the
// second one in process 4242 is named corvane_t4242_small2.
std::atomic<int> smallSerial{0};

seed::Target serverTarget() {
    seed::Target t;
    t.server = qEnvironmentVariable("CORVANE_TEST_PG");
    t.user = qEnvironmentVariable("CORVANE_TEST_PG_USER");
    return t;
}

// Runs each statement on a connection of its own; reports the first that fails.
bool runAll(QSqlDatabase& db, const QStringList& statements) {
    // An open failure is reported here, so the caller only sees false.
    if (!db.open()) {
        ADD_FAILURE() << db.lastError().text().toStdString();
        return false;
    }
    // One query serves every statement; the first failure stops the run and the statements after
    // it never execute.
    QSqlQuery q(db);
    for (const QString& sql : statements) {
        if (!q.exec(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return false;
        }
    }
    return true;
}

}  // namespace

bool makeSmallDb(const QString& folder, const QStringList& statements) {
    const QString name = QStringLiteral("small-db-setup");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(folder).filePath(QStringLiteral("ctr.db")));
        ok = runAll(db, statements);
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QStringList smallDbParams(const QString& folder, const QString& mode) {
    return {QStringLiteral("DATABASE NAME=ctr"), QStringLiteral("SERVER NAME=sqlite:") + folder,
            QStringLiteral("OPEN MODE=") + mode};
}

SmallDb::SmallDb(db::Engine engine) : engine_(engine) {
    if (engine_ == db::Engine::Sqlite) {
        // SQLite needs only the temporary folder; name_ stays empty and the destructor has nothing
        // to drop.
        if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
        return;
    }
    if (const std::string why = postgresUnavailable(); !why.empty()) throw std::runtime_error(why);
    name_ = QStringLiteral("corvane_t%1_small%2")
                .arg(QCoreApplication::applicationPid())
                .arg(++smallSerial);
    const seed::Target t = serverTarget();
    seed::dropDatabases(t, {name_});  // left over from a crashed run
    seed::createDatabases(t, {name_});
}

SmallDb::~SmallDb() {
    // The SQLite file goes away with dir_; only a server database needs dropping.
    if (engine_ != db::Engine::Postgres) return;
    try {
        seed::dropDatabases(serverTarget(), {name_});
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot drop the small database: " << e.what();
    }
}

bool SmallDb::make(const QStringList& statements) {
    if (engine_ == db::Engine::Sqlite) return makeSmallDb(folder(), statements);
    const QString conn = QStringLiteral("small-db-setup");
    bool ok = true;
    {
        const db::ServerName pg = db::parseServerName(serverTarget().server);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(pg.host);
        db.setPort(pg.port);
        db.setUserName(serverTarget().user);
        db.setDatabaseName(name_);
        ok = runAll(db, statements);
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

QStringList SmallDb::params(const QString& mode, const QString& name) const {
    if (engine_ == db::Engine::Sqlite) {
        QStringList p = smallDbParams(folder(), mode);
        // smallDbParams puts DATABASE NAME first, so replacing p[0] keeps the folder and mode and
        // names another file in the same folder.
        if (!name.isEmpty()) p[0] = QStringLiteral("DATABASE NAME=") + name;
        return p;
    }
    // PostgreSQL also needs USER NAME; an empty name falls back to this object's own database.
    return {QStringLiteral("DATABASE NAME=") + (name.isEmpty() ? name_ : name),
            QStringLiteral("SERVER NAME=") + serverTarget().server,
            QStringLiteral("USER NAME=") + serverTarget().user,
            QStringLiteral("OPEN MODE=") + mode};
}

}  // namespace corvane::test
