// Several workstations at once, and one that dies in the middle of a save, on each engine:
// processes of their own (tests/load/corvane_load_worker) save through the client layer.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <memory>
#include <random>

#include "apps/db/seed.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "support/demo_db.h"
#include "support/worker_lines.h"

using namespace corvane::db;
using corvane::test::DemoDb;

namespace {

class EngineWorkers : public ::testing::TestWithParam<corvane::test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<DemoDb>(GetParam());
        db = demo->open("ctr_current");
    }

    QStringList workerArgs(const QString& mode, const QString& tag) const {
        QStringList args{mode, demo->server(), demo->dbName("ctr_current"), demo->user(), tag};
        if (GetParam().generic) args.prepend("--generic-statements");
        return args;
    }

    QSqlQuery query(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values) q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        return q;
    }
    double number(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = query(sql, values);
        return q.next() ? q.value(0).toDouble() : -1;
    }

    std::unique_ptr<DemoDb> demo;
    QSqlDatabase db;
};

INSTANTIATE_TEST_SUITE_P(Engines, EngineWorkers, corvane::test::enginesAndStatementPaths());

QString lineFrom(QProcess& p) {
    return corvane::test::lineFrom(p, 20000);
}

// Eight workstations save the same twenty contracts as fast as they can: every save that
// went through is in the data (no update lost), and every one that did not was told as a
// conflict or a busy database in the module's words, never in the engine's.
TEST_P(EngineWorkers, EightWorkstationsOnTwentyContractsLoseNoUpdate) {
    corvane::seed::bulkFill(demo->adminTarget(), 7);
    // Saves go to open contracts: the demo's signed and applied ones are reopened first.
    QSqlQuery reopen(demo->openUnlocked("ctr_current"));
    ASSERT_TRUE(
        reopen.exec("update ordera set backup_n=' ', sign_depart_manager=null, "
                    "sign_general_manager=null, sign_chairman=null"));
    QStringList contracts;
    for (QSqlQuery q = query("select rtrim(orderno) from ordera order by orderno"); q.next();)
        contracts << q.value(0).toString();
    ASSERT_EQ(contracts.size(), 20);
    const QString headers = "select sum(total_quantity) from ordera";
    const QString lines = "select sum(quantity) from orderb";
    const double headersBefore = number(headers), linesBefore = number(lines);

    constexpr int kWorkers = 8, kSaves = 25;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(CORVANE_LOAD_WORKER, workerArgs("load", QString("LOAD%1").arg(w))
                                          << QString::number(1000 + w) << QString::number(kSaves)
                                          << contracts);
        workers.push_back(std::move(p));
    }
    int saves = 0, conflicts = 0, busy = 0;
    for (auto& p : workers) {
        ASSERT_TRUE(p->waitForFinished(55000)) << "a worker ran past its time";
        const QString out = QString::fromUtf8(p->readAll());
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        EXPECT_FALSE(out.contains("raw ")) << out.toStdString();
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
            const QStringList w = line.split(' ');
            if (w.size() == 6 && w.at(0) == "saves") {
                saves += w.at(1).toInt();
                conflicts += w.at(3).toInt();
                busy += w.at(5).toInt();
            }
        }
    }
    EXPECT_EQ(saves, kWorkers * kSaves);
    EXPECT_EQ(number(headers) - headersBefore, saves);
    EXPECT_EQ(number(lines) - linesBefore, saves);
    RecordProperty("conflicts", conflicts);
    RecordProperty("busy", busy);
}

// The contract as stored: every column of the header and its lines as text, apart from the
// two the crash test changes, which come as numbers.
struct Image {
    QStringList rest;
    QList<double> changed;  // the header's total_quantity, then each line's quantity
    bool operator==(const Image& o) const { return rest == o.rest && changed == o.changed; }
};

Image imageOf(QSqlDatabase db, const QString& orderno) {
    Image im;
    auto add = [&](const QString& sql, const QString& numberField) {
        QSqlQuery q(db);
        q.prepare(sql);
        q.addBindValue(orderno);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        while (q.next()) {
            const QSqlRecord r = q.record();
            QString row;
            for (int i = 0; i < r.count(); ++i) {
                if (r.fieldName(i).compare(numberField, Qt::CaseInsensitive) == 0)
                    im.changed << q.value(i).toDouble();
                else
                    row += r.fieldName(i) + '=' + q.value(i).toString() + ';';
            }
            im.rest << row;
        }
    };
    add("select * from ordera where rtrim(orderno) = ?", "total_quantity");
    add("select * from orderb where rtrim(orderno) = ? order by sequence", "quantity");
    return im;
}

// A writer killed at random moments of a 200-line save, thirty times: the contract is always
// whole, as before the save or as after it, and the SQLite file stays sound.
TEST_P(EngineWorkers, KilledWriterLeavesTheContractBeforeOrAfterItsSave) {
    const QString no = "PS101E26000777";
    {
        Connection conn("dbOrd");
        conn.params() << "SERVER NAME=" + demo->server()
                      << "DATABASE NAME=" + demo->dbName("ctr_current")
                      << "USER NAME=" + demo->user();
        conn.open();
        corvane::test::useStatementPath(conn, GetParam());
        ContractTables c(conn, no);
        Table &header = c.header, &lines = c.lines;
        header.append();
        header.setValue("orderno", no);
        header.setValue("numc", "EX26E777");
        header.setValue("total_quantity", 0.0);
        header.post();
        for (int i = 1; i <= 200; ++i) {
            lines.append();
            lines.setValue("goodno", QString("K%1").arg(i));
            lines.setValue("sequence", i * 10);
            lines.setValue("quantity", double(i));
            lines.setValue("chinese_description", "男式棉长裤");
            lines.post();
        }
        Table::applyUpdates(conn, {&lines, &header});
    }

    std::mt19937 schedule(20261212);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    int before = 0, after = 0;
    for (int round = 0; round < 30; ++round) {
        const Image was = imageOf(db, no);
        ASSERT_EQ(was.changed.size(), 201);
        Image next = was;
        for (double& v : next.changed) v += 1;

        const QString tag = QString("KILL%1").arg(round);
        QProcess p;
        p.start(CORVANE_LOAD_WORKER, workerArgs("kill", tag) << no);
        ASSERT_EQ(lineFrom(p), "ready 200") << round;
        p.write("go\n");
        p.waitForBytesWritten(5000);
        ASSERT_EQ(lineFrom(p), "begin") << round;
        QThread::usleep(delayUs(schedule));  // when to strike, from the seeded schedule
        p.kill();
        ASSERT_TRUE(p.waitForFinished(10000));

        if (GetParam() == Engine::Postgres) {
            // The server ends the dead client's session (and its transaction) on its own time.
            QElapsedTimer clock;
            clock.start();
            while (number("select count(*) from pg_stat_activity where application_name = ?",
                          {tag}) > 0) {
                ASSERT_LT(clock.elapsed(), 20000) << "the killed session stays";
                QThread::msleep(5);
            }
        }
        const Image is = imageOf(db, no);
        if (is == was)
            ++before;
        else if (is == next)
            ++after;
        else
            ADD_FAILURE() << "round " << round << ": neither before nor after the save";
        if (GetParam() == Engine::Sqlite) {
            QSqlQuery q = query("pragma integrity_check");
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), "ok") << round;
        }
    }
    RecordProperty("before", before);
    RecordProperty("after", after);
}

}  // namespace
