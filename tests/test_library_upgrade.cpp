// A library made by the previous version of corvane-db, upgraded in place: the module refuses
// to start on it until corvane-db upgrade has run, the upgrade keeps every row, adds the lock,
// the fingerprints and the numbers' release records, and running it again changes nothing.
//
// The fixture (tests/fixtures/v-previous) is that version's demo: its SQLite files as its
// corvane-db made them, and its PostgreSQL schema and functions as text. The PostgreSQL
// library is built here from that text and filled with the rows of the SQLite files, which
// keeps one set of rows for both engines and needs no server at the time the fixture is made.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include "apps/db/store.h"
#include "host/startup.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/statements.h"
#include "platform/db/transaction_scope.h"
#include "support/demo_db.h"

using namespace corvane;

namespace {

const QString kFixture = QStringLiteral(CORVANE_TESTS_DIR "/fixtures/v-previous");
const QStringList kDatabases = {"ctr_current", "ctr_history", "pubdict", "miskernel"};

// A plain session on one database of the library; closed and removed with the object.
class Session {
  public:
    Session(const seed::Target& t, const QString& dbName) : name_(QUuid::createUuid().toString()) {
        if (db::engineForServer(t.server) == db::Engine::Postgres) {
            const db::ServerName s = db::parseServerName(t.server);
            db_ = QSqlDatabase::addDatabase("QPSQL", name_);
            db_.setHostName(s.host);
            db_.setPort(s.port);
            db_.setUserName(t.user);
        } else {
            db_ = QSqlDatabase::addDatabase("QSQLITE", name_);
        }
        db_.setDatabaseName(db::engineForServer(t.server) == db::Engine::Postgres
                                ? dbName
                                : seed::sqliteFile(t, dbName));
        if (!db_.open()) ADD_FAILURE() << db_.lastError().text().toStdString();
    }
    ~Session() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& db() { return db_; }

  private:
    QString name_;
    QSqlDatabase db_;
};

// The previous version's PostgreSQL scripts by "-- @database" section.
QHash<QString, QString> previousPostgresSections() {
    QHash<QString, QString> sections;
    for (const char* file : {"schema.sql", "procedures.sql"}) {
        QFile f(kFixture + "/postgres/" + file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        QString section;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
            if (line.trimmed().startsWith("-- @database ")) {
                section = line.trimmed().mid(13).trimmed();
                continue;
            }
            if (!section.isEmpty()) sections[section] += line + '\n';
        }
    }
    return sections;
}

class LibraryUpgrade : public ::testing::TestWithParam<test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        ASSERT_TRUE(dir.isValid());
        const QDir fixture(kFixture + "/sqlite");
        for (const QString& name : kDatabases)
            ASSERT_TRUE(QFile::copy(fixture.filePath(name + ".db"), dir.filePath(name + ".db")))
                << name.toStdString();
        previous.server = "sqlite:" + dir.path();
        target = previous;
        if (GetParam() == db::Engine::Postgres) ASSERT_NO_FATAL_FAILURE(buildOnServer());
    }
    void TearDown() override {
        if (GetParam() == db::Engine::Postgres && !target.server.isEmpty() && made)
            seed::dropDatabases(target, seed::databaseNames(target));
    }

    // The previous version's library on the test server: its schema text, then every row of
    // the SQLite files.
    void buildOnServer() {
        target.server = qEnvironmentVariable("CORVANE_TEST_PG");
        target.user = qEnvironmentVariable("CORVANE_TEST_PG_USER");
        const QString prefix =
            QStringLiteral("corvane_up%1_").arg(QCoreApplication::applicationPid());
        for (QString* n :
             {&target.dbOrder, &target.dbOrderHistory, &target.dbPubdict, &target.dbMiskernel})
            n->prepend(prefix);
        seed::dropDatabases(target, seed::databaseNames(target));
        seed::createDatabases(target, seed::databaseNames(target));
        made = true;
        const QHash<QString, QString> scripts = previousPostgresSections();
        for (int i = 0; i < kDatabases.size(); ++i) {
            const QString kind = i < 2 ? "contracts" : kDatabases.at(i);
            Session to(target, seed::databaseNames(target).at(i));
            Session from(previous, kDatabases.at(i));
            QSqlQuery run(to.db());
            run.exec("set client_min_messages = warning");
            QStringList parts{"common", kind};
            if (kind != "pubdict") parts << "password";
            for (const QString& part : parts)
                ASSERT_TRUE(run.exec(scripts.value(part))) << run.lastError().text().toStdString();
            QSqlQuery tables(from.db());
            ASSERT_TRUE(
                tables.exec("select name from sqlite_master where type='table' "
                            "and name not like 'sqlite%'"));
            while (tables.next())
                ASSERT_NO_FATAL_FAILURE(copyRows(from, to, tables.value(0).toString()));
        }
    }
    static void copyRows(Session& from, Session& to, const QString& table) {
        QSqlQuery rows(from.db());
        ASSERT_TRUE(rows.exec("select * from " + table));
        const QSqlRecord r = rows.record();
        QStringList columns;
        for (int i = 0; i < r.count(); ++i) columns << r.fieldName(i);
        QSqlQuery insert(to.db());
        ASSERT_TRUE(insert.prepare(
            QString("insert into %1(%2) values(%3)")
                .arg(table, columns.join(','), QStringList(columns.size(), "?").join(','))))
            << insert.lastError().text().toStdString();
        while (rows.next()) {
            for (int i = 0; i < columns.size(); ++i) insert.bindValue(i, rows.value(i));
            ASSERT_TRUE(insert.exec())
                << table.toStdString() << ": " << insert.lastError().text().toStdString();
        }
        // Serial columns go on after the rows copied with their numbers.
        if (columns.contains("id")) {
            QSqlQuery serial(to.db());
            ASSERT_TRUE(serial.exec(QString("select setval(pg_get_serial_sequence('%1','id'), "
                                            "coalesce(max(id),0)+1, false) from %1")
                                        .arg(table)))
                << serial.lastError().text().toStdString();
        }
    }

    // Rows of every table of every database, by "database.table".
    QMap<QString, int> counts() {
        QMap<QString, int> out;
        const QStringList names = seed::databaseNames(target);
        for (int i = 0; i < names.size(); ++i) {
            Session s(target, names.at(i));
            QSqlQuery tables(s.db());
            EXPECT_TRUE(tables.exec(GetParam() == db::Engine::Postgres
                                        ? "select tablename from pg_tables where schemaname="
                                          "current_schema()"
                                        : "select name from sqlite_master where type='table' "
                                          "and name not like 'sqlite%'"));
            while (tables.next()) {
                QSqlQuery n(s.db());
                EXPECT_TRUE(n.exec("select count(*) from " + tables.value(0).toString()));
                n.next();
                out.insert(kDatabases.at(i) + "." + tables.value(0).toString().toLower(),
                           n.value(0).toInt());
            }
        }
        return out;
    }

    int upgrade(QString* out) {
        QStringList args{"upgrade", target.server};
        if (GetParam() == db::Engine::Postgres)
            args << "--user" << target.user << "--prefix"
                 << target.dbOrder.chopped(QStringLiteral("ctr_current").size());
        QProcess p;
        p.start(CORVANE_DB_TOOL, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }

    // The module's contract connection on one library (by default with the tool's login).
    void connect(db::Connection& conn, const QString& dbName, const QString& user = {}) {
        conn.params() << "HOST NAME=TEST,S101,Ctr5.4"
                      << "USER NAME=" + (user.isEmpty() ? target.user : user)
                      << "SERVER NAME=" + target.server << "DATABASE NAME=" + dbName
                      << "OPEN MODE=READ/WRITE";
        conn.open();
    }

    QTemporaryDir dir;
    seed::Target previous, target;
    bool made = false;
};

INSTANTIATE_TEST_SUITE_P(Engines, LibraryUpgrade, test::bothEngines());

TEST_P(LibraryUpgrade, TheModuleWaitsForTheUpgradeWhichKeepsEveryRowOnce) {
    for (const QString& name : {target.dbOrder, target.dbOrderHistory}) {
        db::Connection conn("dbOrd");
        connect(conn, name);
        try {
            host::requireUpgradedLibrary(conn, target.server);
            ADD_FAILURE() << "the module started on a library without the lock";
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.message(), QString("合同库版本过旧，请先运行 corvane-db upgrade %1 升级。")
                                       .arg(target.server));
        }
    }
    const QMap<QString, int> before = counts();
    ASSERT_GT(before.value("ctr_current.ordera"), 10);

    QString out;
    ASSERT_EQ(upgrade(&out), 0) << out.toStdString();
    const QMap<QString, int> once = counts();
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(once.value(it.key()), it.value()) << it.key().toStdString();
    for (const char* added :
         {"contract_signature", "backup_contract_signature", "orderno_released"})
        EXPECT_EQ(once.value(QString("ctr_current.") + added, -1), 0) << added;
    EXPECT_EQ(once.value("ctr_history.corvane_schema"), 1);

    ASSERT_EQ(upgrade(&out), 0) << out.toStdString();
    EXPECT_EQ(counts(), once);

    db::Connection conn("dbOrd");
    connect(conn, target.dbOrder);
    EXPECT_NO_THROW(host::requireUpgradedLibrary(conn, target.server));
    EXPECT_EQ(conn.selectValue(conn.statement(db::stmt::schemaVersion)).toInt(),
              db::stmt::contractSchemaVersion);
    // Its signatures stand without fingerprints, and its signed contracts are locked now.
    int withoutFingerprint = 0;
    conn.select(conn.statement(db::stmt::signatureCheck), {{"orderno", "PS101E25000012"}},
                [&](QVector<QVariant>& v) { withoutFingerprint += v.at(3).toInt() == 0; });
    EXPECT_EQ(withoutFingerprint, 3);
    EXPECT_THROW(conn.run("update orderb set price=price+1 where rtrim(orderno)='PS101E25000012'"),
                 db::LockedError);

    // The numbering writes where the upgrade made room: the workstation of a reservation, and
    // the record of a number given back without a contract.
    const QString drawn =
        conn.backend()
            .callProcedure(conn, db::stmt::get_next_orderno_n,
                           {{"@user_code", "S101"}, {"@head", "P"}, {"@host", "TEST"}})
            .value("@out_orderno")
            .toString();
    EXPECT_EQ(conn.selectValue("select host from orderno_inuse_table where rtrim(orderno)=:n",
                               {{"n", drawn}})
                  .toString(),
              "TEST");
    {
        db::TransactionScope release(conn);
        for (const QLatin1String statement :
             {db::stmt::recordReleasedOrderno, db::stmt::releaseOrderno})
            conn.run(conn.statement(statement), {{"orderno", drawn}});
        release.commit();
    }
    EXPECT_EQ(conn.selectValue("select count(*) from orderno_released where host='TEST'").toInt(),
              1);

    // On the server the upgrade gives the module's own login what it reads and no more.
    if (GetParam() != db::Engine::Postgres) return;
    db::Connection module("dbOrd");
    connect(module, target.dbOrder, seed::Target().moduleUser);
    EXPECT_NO_THROW(host::requireUpgradedLibrary(module, target.server));
    int standing = 0;
    module.select(module.statement(db::stmt::signatureCheck), {{"orderno", "PS101E25000012"}},
                  [&](QVector<QVariant>&) { ++standing; });
    EXPECT_EQ(standing, 3);
    EXPECT_THROW(module.run("insert into contract_signature(orderno, level) "
                            "values('PS101E25000012', 'chairman')"),
                 db::DbError)
        << "only the signing writes a fingerprint record";
}

}  // namespace
