/*
 * Builds per-test copies of a demo company on SQLite or PostgreSQL. The demo is seeded once per
 * process into a template: a temporary folder of SQLite files, or prefixed template databases on
 * the test server. Each DemoDb copies it into its own folder, or under a prefix of process id and
 * serial number. Connections are opened under unique names and remembered, so the destructor
 * closes and removes them before dropping the PostgreSQL copies; a global test environment drops
 * the templates after the last test.
 */
#include "demo_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <atomic>
#include <stdexcept>

#include "apps/db/store.h"

namespace corvane::test {
namespace {

// The four logical names; a database's real name is the demo's prefix followed by one of these.
const QStringList kNames = {QStringLiteral("ctr_current"), QStringLiteral("ctr_history"),
                            QStringLiteral("pubdict"), QStringLiteral("miskernel")};

// Prefixes each of the four database names a default Target carries; server and user are set as
// given.
seed::Target targetWith(const QString& server, const QString& user, const QString& prefix) {
    seed::Target t;
    t.server = server;
    t.user = user;
    for (QString* name : {&t.dbOrder, &t.dbOrderHistory, &t.dbPubdict, &t.dbMiskernel})
        name->prepend(prefix);
    return t;
}

QString pgServer() {
    return qEnvironmentVariable("CORVANE_TEST_PG");
}
QString pgUser() {
    return qEnvironmentVariable("CORVANE_TEST_PG_USER");
}

// The SQLite demo made once for the whole test process.
const QString& templateFolder() {
    // Both statics live for the whole process, so every later DemoDb copies from the same folder;
    // if the seeding lambda throws, the next call runs it again.
    static QTemporaryDir dir;
    static const QString folder = [] {
        if (!dir.isValid()) throw std::runtime_error("cannot create a temporary folder");
        seed::Target t;
        t.server = QStringLiteral("sqlite:") + dir.path();
        seed::createDemo(t);
        return dir.path();
    }();
    return folder;
}

// The process id keeps names apart when several test processes share one server: pid 4242 gives
// corvane_t4242_.
QString processPrefix() {
    return QStringLiteral("corvane_t%1_").arg(QCoreApplication::applicationPid());
}

// The PostgreSQL template databases, made once per process and dropped after the last test.
class PostgresTemplate : public ::testing::Environment {
  public:
    static QString prefix() {
        static const QString p = [] {
            const seed::Target t = targetWith(pgServer(), pgUser(), processPrefix() + "tpl_");
            // Leftovers of this name are dropped first, and made_ is set before seeding, so
            // TearDown also drops a template left half made.
            seed::dropDatabases(t, seed::databaseNames(t));
            made_ = true;
            seed::createDemo(t);
            return processPrefix() + "tpl_";
        }();
        return p;
    }
    void TearDown() override {
        if (!made_) return;
        try {
            const seed::Target t = targetWith(pgServer(), pgUser(), processPrefix() + "tpl_");
            seed::dropDatabases(t, seed::databaseNames(t));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cannot drop the template databases: " << e.what();
        }
    }

  private:
    static inline bool made_ = false;
};

// Registered during static initialisation; gtest owns the environment and calls its TearDown after
// the last test.
[[maybe_unused]] ::testing::Environment* const kTemplateCleanup =
    ::testing::AddGlobalTestEnvironment(new PostgresTemplate);

std::atomic<int> demoSerial{0};

}  // namespace

std::string postgresUnavailable() {
    if (!pgServer().isEmpty()) return {};
    return "No PostgreSQL test server: set CORVANE_TEST_PG=postgres://HOST:PORT and "
           "CORVANE_TEST_PG_USER=USER, or run scripts/test.sh, which starts a throwaway server "
           "and sets them (CORVANE_SKIP_PG=1 skips these cases instead).";
}

bool postgresSkipped() {
    return qEnvironmentVariable("CORVANE_SKIP_PG") == QLatin1String("1");
}

DemoDb::DemoDb(db::Engine engine) : engine_(engine) {
    if (engine_ == db::Engine::Postgres) {
        const std::string why = postgresUnavailable();
        if (!why.empty()) throw std::runtime_error(why);
        const QString from = PostgresTemplate::prefix();
        // The first demo of process 4242 gets corvane_t4242_1_, so its contract database is
        // corvane_t4242_1_ctr_current.
        prefix_ = processPrefix() + QString::number(++demoSerial) + QLatin1Char('_');
        const seed::Target t = adminTarget();
        seed::dropDatabases(t, seed::databaseNames(t));  // left over from a crashed run
        for (const QString& name : kNames) seed::copyDatabase(t, from + name, dbName(name));
        // The copies' contract databases still reach the template's kernel.
        seed::applyAccess(t);
        return;
    }
    if (engine_ != db::Engine::Sqlite) throw std::runtime_error("no demo for this engine");
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
    const QDir from(templateFolder());
    // Every write went through a closed connection, so the WAL was checkpointed into the
    // main file; the .db files alone are the whole demo.
    for (const QString& f : from.entryList({QStringLiteral("*.db")}, QDir::Files)) {
        if (!QFile::copy(from.filePath(f), QDir(dir_.path()).filePath(f)))
            throw std::runtime_error("cannot copy the demo databases");
    }
}

// Each handle leaves its inner scope before removeDatabase, so none held here still refers to the
// connection.
DemoDb::~DemoDb() {
    for (const QString& name : connections_) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (engine_ == db::Engine::Postgres) {
        // The copies are dropped only after their connections are removed; a failure is reported
        // rather than thrown out of the destructor.
        try {
            const seed::Target t = adminTarget();
            seed::dropDatabases(t, seed::databaseNames(t));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cannot drop the demo databases: " << e.what();
        }
    }
}

QString DemoDb::server() const {
    return engine_ == db::Engine::Postgres ? pgServer() : QStringLiteral("sqlite:") + folder();
}

QString DemoDb::user() const {
    return engine_ == db::Engine::Postgres ? seed::Target().moduleUser : QString();
}

QString DemoDb::adminUser() const {
    return engine_ == db::Engine::Postgres ? pgUser() : QString();
}

seed::Target DemoDb::target() const {
    return targetWith(server(), user(), prefix_);
}

seed::Target DemoDb::adminTarget() const {
    return targetWith(server(), adminUser(), prefix_);
}

QStringList DemoDb::toolArgs() const {
    // SQLite needs only the folder; PostgreSQL needs the server, the administrative login and this
    // demo's prefix.
    if (engine_ == db::Engine::Sqlite) return {folder()};
    return {server(), QStringLiteral("--user"), adminUser(), QStringLiteral("--prefix"), prefix_};
}

QSqlDatabase DemoDb::open(const QString& name) const {
    return openAs(name, adminUser());
}

QSqlDatabase DemoDb::openAsModule(const QString& name) const {
    return openAs(name, user());
}

QSqlDatabase DemoDb::openAs(const QString& name, const QString& user) const {
    // A fresh identifier per call, so each call opens a new connection, even on a database already
    // open.
    const QString conn = QStringLiteral("demo-") + QUuid::createUuid().toString(QUuid::Id128);
    QSqlDatabase db;
    if (engine_ == db::Engine::Postgres) {
        const db::ServerName pg = db::parseServerName(server());
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(pg.host);
        db.setPort(pg.port);
        db.setUserName(user);
        db.setDatabaseName(dbName(name));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(QDir(folder()).filePath(name + QStringLiteral(".db")));
        // A locked file is waited on for up to 30 seconds instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    }
    // Recorded before opening, so the destructor also removes a connection that failed to open.
    connections_ << conn;
    if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
    if (engine_ == db::Engine::Sqlite) db::addSqliteFunctions(db);
    return db;
}

QSqlDatabase DemoDb::openUnlocked(const QString& name) const {
    QSqlDatabase db = open(name);
    if (engine_ == db::Engine::Sqlite) {
        db::addSqliteFunctions(db, true);
    } else {
        QSqlQuery q(db);
        // Set for this session only; if the server refuses, the call throws instead of handing
        // back a connection whose triggers still fire.
        if (!q.exec(QStringLiteral("set session_replication_role = replica")))
            throw std::runtime_error(q.lastError().text().toStdString());
    }
    return db;
}

void DemoDb::giveUpTransactions(const QString& name, const QString& table, int times,
                                const QString& state) const {
    if (engine_ != db::Engine::Postgres) throw std::runtime_error("only a server gives up");
    QSqlQuery q(open(name));
    // Statements without values run directly; others are prepared and bound in order. Any failure
    // throws with the server's message.
    auto run = [&](const QString& sql, const QVariantList& values = {}) {
        // The server prepares no definitions: those go as they are.
        const bool ok = values.isEmpty() ? q.exec(sql) : q.prepare(sql) && [&] {
            for (const QVariant& v : values) q.addBindValue(v);
            return q.exec();
        }();
        if (!ok) throw std::runtime_error(q.lastError().text().toStdString());
    };
    run(QStringLiteral("create sequence if not exists give_up_count"));
    run(QStringLiteral("create table if not exists give_up (failures int, state text)"));
    run(QStringLiteral("delete from give_up"));
    run(QStringLiteral("insert into give_up values (?, ?)"), {times, state});
    // With is_called false the next nextval returns 1, so with times 2 the first two writes fail
    // and the third goes through.
    run(QStringLiteral("select setval('give_up_count', 1, false)"));
    // In the administrative login's right: the module's login has no grants on these.
    run(QStringLiteral(R"(create or replace function give_up() returns trigger
        language plpgsql security definer as $$
        declare f int; s text;
        begin
            select failures, state into f, s from give_up;
            if nextval('give_up_count') <= f then
                raise exception 'gave up the transaction' using errcode = s;
            end if;
            return new;
        end $$)"));
    // The table name goes into the text as given, since identifiers cannot be bound; dropping
    // first lets a repeated call replace the trigger.
    run(QStringLiteral("drop trigger if exists give_up on %1").arg(table));
    run(QStringLiteral("create trigger give_up before insert or update on %1 for each row "
                       "execute function give_up()")
            .arg(table));
}

}  // namespace corvane::test
