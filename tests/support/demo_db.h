#pragma once
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>
#include <string>

#include "apps/db/seed.h"
#include "platform/db/backend.h"
#include "statement_path.h"

namespace corvane::test {

// A fresh demo company of its own on one engine. The demo is made once per test process
// into a template (a folder of SQLite files, or template databases on the PostgreSQL test
// server); each DemoDb copies it: files into a temporary folder, or new databases with
// names unique to the DemoDb, dropped again when it goes. On PostgreSQL the module works
// with the demo's own login, which is no superuser and holds only the module's grants;
// the tool and the tests' own statements (set-up behind the module's back, assertions) use
// the test server's administrative login.
class DemoDb {
  public:
    DemoDb() : DemoDb(db::Engine::Sqlite) {}
    explicit DemoDb(db::Engine engine);
    ~DemoDb();
    DemoDb(const DemoDb&) = delete;
    DemoDb& operator=(const DemoDb&) = delete;

    db::Engine engine() const { return engine_; }
    // The SQLite folder (empty on PostgreSQL).
    QString folder() const { return engine_ == db::Engine::Sqlite ? dir_.path() : QString(); }
    // The server name as the host record carries it.
    QString server() const;
    // The login the module works with (empty on SQLite).
    QString user() const;
    // The administrative login of the tool and of open() (empty on SQLite).
    QString adminUser() const;
    // The real name of one of the demo's databases: "ctr_current", "ctr_history",
    // "pubdict" or "miskernel".
    QString dbName(const QString& name) const { return prefix_ + name; }
    // The demo's server and databases as the module signs on to them (with user()).
    seed::Target target() const;
    // The same for the tool (with adminUser()).
    seed::Target adminTarget() const;
    // The arguments that point corvane-db at this demo: SERVER and its options.
    QStringList toolArgs() const;
    // The parameters of a client-layer connection on the contract library, read and write,
    // as the module's login or the administrative one, from a test workstation.
    QStringList libraryParams(bool admin,
                              const QString& host = QStringLiteral("TEST,S101,Ctr5.4")) const {
        return {QStringLiteral("HOST NAME=") + host,
                QStringLiteral("USER NAME=") + (admin ? adminUser() : user()),
                QStringLiteral("SERVER NAME=") + server(),
                QStringLiteral("DATABASE NAME=") + dbName(QStringLiteral("ctr_current")),
                QStringLiteral("OPEN MODE=READ/WRITE")};
    }
    // A plain connection on one database (unique name), administrative, for set-up and
    // assertions; it is closed and removed when the DemoDb goes. On SQLite it has the
    // engine's SQL functions, as the module's connections do.
    QSqlDatabase open(const QString& name) const;
    // A plain connection as the module's login, to show what that login may not do.
    QSqlDatabase openAsModule(const QString& name) const;
    // The administrative connection, for arranging a state the approval cycle reaches only
    // in many steps: neither the lock nor the module's grants stand in its way (on SQLite
    // its writes count as a server procedure's; on PostgreSQL the session runs as a
    // replica, which fires no triggers).
    QSqlDatabase openUnlocked(const QString& name) const;

    // PostgreSQL: the next `times` inserts and updates of table (a table of the named
    // database) fail as a transaction the server gave up to let another through fails
    // (SQLSTATE state: 40001 or 40P01). The sequence give_up_count counts every such write
    // tried, and no rollback resets it. Called again, it counts afresh.
    void giveUpTransactions(const QString& name, const QString& table, int times,
                            const QString& state = QStringLiteral("40001")) const;

  private:
    QSqlDatabase openAs(const QString& name, const QString& user) const;

    db::Engine engine_;
    QTemporaryDir dir_;
    QString prefix_;
    mutable QStringList connections_;
};

// Why the PostgreSQL cases cannot run (no test server named), or empty when they can.
std::string postgresUnavailable();
// Whether the caller asked to leave the PostgreSQL cases out (CORVANE_SKIP_PG=1).
bool postgresSkipped();

// The parameter of a suite over engines. A type of its own, so that it prints as its
// engine's name in test listings ("# GetParam() = postgres"), which ctest makes the test's
// name; "_generic" follows it for the generic statement path (see statement_path.h).
struct EngineCase {
    db::Engine engine;
    // The suite's connections send their statements through the generic driver layer rather
    // than the engine's own API.
    bool generic = false;
    operator db::Engine() const { return engine; }
};
inline void PrintTo(const EngineCase& c, std::ostream* os) {
    *os << (c.engine == db::Engine::Postgres ? "postgres" : "sqlite")
        << (c.generic ? "_generic" : "");
}
inline auto bothEngines() {
    return ::testing::Values(EngineCase{db::Engine::Sqlite}, EngineCase{db::Engine::Postgres});
}
// The client layer's own suites: each engine on its own statement path and on the generic
// one, which the SQL Server backend runs.
inline auto enginesAndStatementPaths() {
    return ::testing::Values(EngineCase{db::Engine::Sqlite}, EngineCase{db::Engine::Postgres},
                             EngineCase{db::Engine::Sqlite, true},
                             EngineCase{db::Engine::Postgres, true});
}
// Puts a connection of such a suite on the case's statement path.
inline void useStatementPath(db::Connection& conn, const EngineCase& c) {
    if (c.generic) db::GenericStatementPath::use(conn);
}

}  // namespace corvane::test

// In SetUp of a suite over engines: a PostgreSQL case without a test server fails and
// says how to run it, unless CORVANE_SKIP_PG=1 asks to skip it.
#define CORVANE_REQUIRE_ENGINE(engine)                                        \
    do {                                                                      \
        if ((engine) == ::corvane::db::Engine::Postgres) {                    \
            const std::string why_ = ::corvane::test::postgresUnavailable();  \
            if (!why_.empty()) {                                              \
                if (::corvane::test::postgresSkipped()) GTEST_SKIP() << why_; \
                FAIL() << why_;                                               \
            }                                                                 \
        }                                                                     \
    } while (0)
