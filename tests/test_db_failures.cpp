// A save the engine cannot write, on each engine against the demo company: a key another
// row holds, a database that takes no writes, a full disk. Each reaches the user as the
// module's own message with the engine's text kept apart, every change stays pending, and
// the next save after the cause is gone goes through on the connection already open.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>

#include "platform/db/backend.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/table.h"
#include "support/demo_db.h"

using namespace corvane::db;
using corvane::test::DemoDb;

namespace {

const QString kContract = QStringLiteral("PS101E26000001");  // three lines in the demo
const QString kLine =
    QStringLiteral("select quantity from orderb where rtrim(orderno) = ? and sequence = 10");

// The contract's header and lines as the editor reads them.
struct Contract : ContractTables {
    using ContractTables::ContractTables;
    void changeLine(double quantity) {
        lines.first();
        lines.edit();
        lines.setValue("quantity", quantity);
        lines.post();
    }
    void save(Connection& c) { Table::applyUpdates(c, {&lines, &header}, {&header}); }
};

// The message is the module's, for the kind of failure; the engine's text is the detail.
template <class Error>
void expectRefused(const std::function<void()>& save, const QString& message) {
    try {
        save();
        ADD_FAILURE() << "saved";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), message);
        EXPECT_FALSE(e.detail().isEmpty());
        EXPECT_FALSE(e.message().contains(e.detail())) << e.detail().toStdString();
    }
}

// What the engines' own codes mean to the user. The cases the tests below cannot bring about
// on a real engine (a full disk on the server, a standby, a busy snapshot) are checked here.
TEST(FailureKinds, ByTheEnginesOwnCodes) {
    using F = Backend::Failure;
    const struct {
        int code;
        int systemErrno;
        F kind;
        const char* why;
    } sqlite[] = {
        {5, 0, F::Busy, "BUSY: the busy timeout ran out"},
        {517, 0, F::Busy, "BUSY_SNAPSHOT"},
        {6, 0, F::Busy, "LOCKED"},
        {8, 0, F::ReadOnly, "READONLY: a file the engine opened for reading only"},
        {1032, 0, F::ReadOnly, "READONLY_DBMOVED"},
        {13, 0, F::Full, "FULL"},
        {778, ENOSPC, F::Full, "IOERR_WRITE on a full disk"},
        {778, EPERM, F::ReadOnly, "IOERR_WRITE on a file made immutable while open"},
        {778, EROFS, F::ReadOnly, "IOERR_WRITE on a file system remounted read-only"},
        {778, EIO, F::Other, "a failing disk is no full one"},
        {2067, 0, F::Duplicate, "CONSTRAINT_UNIQUE"},
        {1555, 0, F::Duplicate, "CONSTRAINT_PRIMARYKEY"},
        {1299, 0, F::Other, "CONSTRAINT_NOTNULL is no duplicate"},
        {1, 0, F::Other, "ERROR: a statement the engine refused"},
    };
    for (const auto& c : sqlite) EXPECT_EQ(sqliteFailure(c.code, c.systemErrno), c.kind) << c.why;
    const struct {
        const char* sqlstate;
        F kind;
        const char* why;
    } postgres[] = {
        {"40001", F::Retry, "serialization_failure"},
        {"40P01", F::Retry, "deadlock_detected"},
        {"55P03", F::Busy, "lock_not_available"},
        {"57014", F::Busy, "query_canceled by the statement timeout"},
        {"57P01", F::Lost, "admin_shutdown: the server was stopped"},
        {"57P02", F::Lost, "crash_shutdown"},
        {"57P03", F::Lost, "cannot_connect_now: the server is starting"},
        {"08006", F::Lost, "connection_failure, as libpq's own loss is told"},
        {"08003", F::Lost, "connection_does_not_exist"},
        {"25006", F::ReadOnly, "read_only_sql_transaction"},
        {"53100", F::Full, "disk_full"},
        {"23505", F::Duplicate, "unique_violation"},
        {"23503", F::Other, "foreign_key_violation is no duplicate"},
        {"22003", F::Other, "numeric_value_out_of_range"},
        {"", F::Other, "no state at all"},
    };
    for (const auto& c : postgres) EXPECT_EQ(postgresFailure(c.sqlstate), c.kind) << c.why;
}

class EngineFailures : public ::testing::TestWithParam<corvane::test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<DemoDb>(GetParam());
    }
    void connect(Connection& c, const QString& server, const QString& database) {
        c.params() << "HOST NAME=WS1,S101,Ctr5.4"
                   << "USER NAME=" + demo->user() << "SERVER NAME=" + server
                   << "DATABASE NAME=" + database << "OPEN MODE=READ/WRITE";
        c.open();
    }
    void connect(Connection& c) { connect(c, demo->server(), demo->dbName("ctr_current")); }
    QVariant stored(const QString& sql, const QVariantList& values = {kContract}) {
        QSqlQuery q(demo->open("ctr_current"));
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values) q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    void run(const QString& dbName, const QString& sql) {
        QSqlQuery q(demo->open(dbName));
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }

    std::unique_ptr<DemoDb> demo;
    Connection ord{"dbOrd"};
};

INSTANTIATE_TEST_SUITE_P(Engines, EngineFailures, corvane::test::bothEngines());

// A new header under a number another contract has: refused by the unique index, told as a
// duplicate rather than in the engine's words, the new header still pending.
TEST_P(EngineFailures, TakenKeyIsToldInTheModulesWordsAndTheRowStaysPending) {
    connect(ord);
    Contract c(ord, "PS101E26000999");
    c.header.append();
    c.header.setValue("orderno", "PS101E26000002");
    c.header.setValue("numc", "26HF-E0001");
    c.header.post();
    expectRefused<DuplicateKeyError>([&] { c.save(ord); }, DuplicateKeyError::text());
    EXPECT_TRUE(c.header.updatesPending());
    EXPECT_FALSE(ord.inTransaction());
    EXPECT_EQ(
        stored("select count(*) from ordera where rtrim(orderno) = ?", {"PS101E26000002"}).toInt(),
        1);
}

// The database takes no writes (a file without write access on SQLite, which the engine
// then opens for reading only; a database set read-only on the server): told as such, the
// change kept; once writes are allowed again the next save goes through on the connection
// the module has open.
TEST_P(EngineFailures, ReadOnlyDatabaseIsToldAndTheNextSaveAfterItGoesThrough) {
    const QString file = QDir(demo->folder()).filePath("ctr_current.db");
    auto setReadOnly = [&](bool on) {
        if (GetParam() == Engine::Postgres) {
            run("pubdict",
                QString("alter database %1 %2")
                    .arg(demo->dbName("ctr_current"), on ? "set default_transaction_read_only = on"
                                                         : "reset default_transaction_read_only"));
        } else if (::geteuid() == 0) {
            // File permissions do not stop root; the immutable flag does.
            ASSERT_EQ(QProcess::execute("chattr", {on ? "+i" : "-i", file}), 0)
                << "chattr: this file system does not take the immutable flag";
        } else {
            QFile::setPermissions(file,
                                  on ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
        }
    };
    setReadOnly(true);
    struct Writable {
        std::function<void(bool)> set;
        ~Writable() { set(false); }
    } writableAtEnd{setReadOnly};
    if (HasFatalFailure()) return;
    connect(ord);
    Contract c(ord, kContract);
    c.changeLine(4321.0);
    expectRefused<ReadOnlyDatabaseError>([&] { c.save(ord); }, ReadOnlyDatabaseError::text());
    EXPECT_TRUE(c.lines.updatesPending());
    EXPECT_FALSE(ord.inTransaction());

    setReadOnly(false);
    c.save(ord);
    EXPECT_FALSE(c.lines.updatesPending());
    EXPECT_EQ(stored(kLine).toDouble(), 4321.0);
}

// The file system of the SQLite files fills up (a small file system of the test's own, which
// needs root to mount): told as a full database, the change kept; once space is freed the
// next save goes through.
TEST(SqliteFull, FullDiskIsToldAndTheNextSaveAfterSpaceIsFreedGoesThrough) {
    DemoDb demo(Engine::Sqlite);
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    const QByteArray where = mountPoint.path().toLocal8Bit();
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small file system here (needs root): " << strerror(errno);
    struct Unmount {
        QByteArray where;
        ~Unmount() { ::umount2(where.constData(), MNT_DETACH); }
    } unmount{where};
    const QDir folder(mountPoint.path());
    ASSERT_TRUE(QFile::copy(QDir(demo.folder()).filePath("ctr_current.db"),
                            folder.filePath("ctr_current.db")));
    {
        Connection ord("dbOrd");
        ord.params() << "SERVER NAME=sqlite:" + folder.path() << "DATABASE NAME=ctr_current"
                     << "OPEN MODE=READ/WRITE";
        ord.open();
        Contract c(ord, kContract);
        // Whatever space is left goes to another file.
        QFile filler(folder.filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        c.changeLine(4321.0);
        c.lines.append();
        c.lines.setValue("goodno", "HF26-299");
        c.lines.setValue("sequence", 40);
        c.lines.setValue("comments", QString(8000, QChar(u'说')));
        c.lines.post();
        expectRefused<DatabaseFullError>([&] { c.save(ord); }, DatabaseFullError::text());
        EXPECT_TRUE(c.lines.updatesPending());
        EXPECT_FALSE(ord.inTransaction());

        ASSERT_TRUE(QFile::remove(folder.filePath("filler")));
        c.save(ord);
        EXPECT_FALSE(c.lines.updatesPending());
        ord.close();
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "full-check");
    db.setDatabaseName(folder.filePath("ctr_current.db"));
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("select count(*) from orderb where rtrim(orderno) = '" + kContract + "'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 4) << "the new line is stored once";
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("full-check");
}

}  // namespace
