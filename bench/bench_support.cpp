/*
 * Helpers for the benchmarks: making and dropping a demo company, a signed-on host record, the
 * goods lines of a test contract, filling a dataset, and opening and running plain bound
 * statements on the contract library. On PostgreSQL the demo's four databases carry a prefix of
 * the process id and tag, so that two companies in one run, or two runs at once, keep apart. Every
 * failure to open or run is turned into a std::runtime_error carrying the engine's text.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <stdexcept>

#include "apps/db/store.h"
#include "platform/db/backend.h"
#include "state/host_record.h"
#include "state/main_state.h"

namespace corvane::bench {

seed::Target createDemo(const QTemporaryDir& dir, bool postgres, const QString& tag) {
    seed::Target t;
    if (postgres) {
        t.server = qEnvironmentVariable("CORVANE_TEST_PG");
        t.user = qEnvironmentVariable("CORVANE_TEST_PG_USER");
        const QString prefix =
            QStringLiteral("corvane_bench%1%2_").arg(QCoreApplication::applicationPid()).arg(tag);
        // Each of the four names gets the prefix: process 4242 with tag "b" puts
        // "corvane_bench4242b_" before it.
        for (QString* n : {&t.dbOrder, &t.dbOrderHistory, &t.dbPubdict, &t.dbMiskernel})
            n->prepend(prefix);
        // Databases left under these names by an earlier run that ended before dropDemo are
        // dropped first, so the demo is always created fresh.
        seed::dropDatabases(t, seed::databaseNames(t));
    } else {
        // Each SQLite library is a file in dir; openDemoLibrary opens the contract library there
        // as "<dbOrder>.db".
        t.server = QStringLiteral("sqlite:") + dir.path();
    }
    seed::createDemo(t);
    return t;
}

void dropDemo(const seed::Target& target, bool postgres) {
    // SQLite libraries are files in the caller's directory, so there is nothing to drop.
    if (!postgres) return;
    try {
        seed::dropDatabases(target, seed::databaseNames(target));
    } catch (...) {
        // A benchmark ends either way; the next run drops what is left first.
    }
}

bool postgresGiven() {
    return !qEnvironmentVariableIsEmpty("CORVANE_TEST_PG") &&
           !qEnvironmentVariableIsEmpty("CORVANE_TEST_PG_USER");
}

state::HostRecord wholeCompanyRecord(const seed::Target& target) {
    state::HostRecord r;
    r.setText(state::Slot::user_code, QStringLiteral("S101"));
    r.setText(state::Slot::user_depart, QStringLiteral("01"));
    r.setText(state::Slot::server_name, target.server);
    r.setText(state::Slot::db_user, target.user);
    r.setText(state::Slot::db_order, target.dbOrder);
    r.setText(state::Slot::db_order_history, target.dbOrderHistory);
    r.setText(state::Slot::db_pubdict, target.dbPubdict);
    r.setText(state::Slot::db_miskernel, target.dbMiskernel);
    r.setText(state::Slot::rights, QStringLiteral("****CW"));
    r.setText(state::Slot::scope, QStringLiteral("C"));
    r.setText(state::Slot::op_type, QStringLiteral("W"));
    r.setText(state::Slot::host_name, QStringLiteral("BENCH"));
    return r;
}

void signOnWholeCompany(const seed::Target& target) {
    state::hostRecord() = wholeCompanyRecord(target);
    state::prInitialglobalVar();
}

QVariantMap lineValues(const QString& orderno, int i) {
    return {{"orderno", orderno},
            {"goodno", QStringLiteral("HF26-%1").arg(i, 4, 10, QLatin1Char('0'))},
            {"sequence", i * 10},
            {"chinese_description", "男式棉长裤"},
            {"quantity", 100.0 + i},
            {"unit", "PCS"},
            {"price", 41.65},
            {"amount", (100.0 + i) * 41.65},
            {"hscode", "6203423000"},
            {"drawback_rate", 13.0},
            {"comments", "2027.01.20交货"}};
}

void fill(db::Dataset& ds, const QVariantMap& values) {
    // Fields are set in the map's key order, which is alphabetical, not the order the values were
    // written in.
    for (auto it = values.begin(); it != values.end(); ++it) ds.setValue(it.key(), it.value());
}

QSqlDatabase openDemoLibrary(const QTemporaryDir& dir, const seed::Target& target, bool postgres) {
    QSqlDatabase db;
    if (postgres) {
        const db::ServerName pg = db::parseServerName(target.server);
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-fill"));
        db.setHostName(pg.host);
        db.setPort(pg.port);
        db.setUserName(target.user);
        db.setDatabaseName(target.dbOrder);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
        db.setDatabaseName(QDir(dir.path()).filePath(target.dbOrder + QStringLiteral(".db")));
    }
    if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
    return db;
}

void runBound(QSqlQuery& q, const QString& sql, const QVariantList& binds) {
    if (!q.prepare(sql)) throw std::runtime_error(q.lastError().text().toStdString());
    // Values bind by position in list order, so their count and order must match the '?' markers
    // in sql.
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
}

}  // namespace corvane::bench
