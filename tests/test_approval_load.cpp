// Signers, applicants and amenders in processes of their own (tests/load/
// corvane_approval_worker), on each engine: a signer killed in the middle of signing, and
// eight workstations on twenty contracts at once.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <memory>
#include <random>

#include "approval/approval.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "support/demo_db.h"
#include "support/worker_lines.h"

using namespace corvane;
using corvane::test::DemoDb;

namespace {

class ApprovalWorkers : public ::testing::TestWithParam<test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<DemoDb>(GetParam());
        db = demo->openUnlocked(QStringLiteral("ctr_current"));
    }

    QStringList workerArgs(const QString& mode, const QString& host, const QString& role) const {
        return {mode,
                demo->server(),
                demo->user(),
                demo->dbName("ctr_current"),
                demo->dbName("ctr_history"),
                demo->dbName("pubdict"),
                demo->dbName("miskernel"),
                host,
                role};
    }
    QSqlQuery query(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values) q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q;
    }
    QVariant value(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = query(sql, values);
        return q.next() ? q.value(0) : QVariant();
    }
    // The session of a killed PostgreSQL client goes (and its transaction with it) when the
    // server notices.
    void waitForSessionEnd(const QString& host) {
        if (GetParam() != db::Engine::Postgres) return;
        QElapsedTimer clock;
        clock.start();
        while (value("select count(*) from pg_stat_activity where application_name like ?",
                     {host + "%"})
                   .toInt() > 0) {
            ASSERT_LT(clock.elapsed(), 20000) << "the killed session stays";
            QThread::msleep(5);
        }
    }

    std::unique_ptr<DemoDb> demo;
    QSqlDatabase db;
};

INSTANTIATE_TEST_SUITE_P(Engines, ApprovalWorkers, test::bothEngines());

QString lineFrom(QProcess& p) {
    return corvane::test::lineFrom(p, 30000);
}

// A signer killed at random moments of signing, thirty times: the notice is there exactly
// when the signature is, and so is the log line.
TEST_P(ApprovalWorkers, KilledSignerLeavesSignatureLogAndNoticeTogether) {
    const QString no = QStringLiteral("PS101E26000002");
    auto reset = [&] {
        query(
            "update ordera set backup_n='Z', sign_depart_manager=null, process_record=' ' "
            "where rtrim(orderno)=?",
            {no});
        query("delete from bbs");
        query("delete from contract_signature");
    };
    // The strikes are spread over three times what one signing takes here, measured on a
    // signing left alone: rounds before, inside and after the transaction on either engine.
    qint64 signingUs = 0;
    {
        reset();
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(CORVANE_APPROVAL_WORKER, workerArgs("kill", "KILLTIME", "manager") << no);
        ASSERT_EQ(lineFrom(p), "ready") << p.readAll().toStdString();
        QElapsedTimer clock;
        p.write("go\n");
        p.waitForBytesWritten(5000);
        ASSERT_EQ(lineFrom(p), "begin");
        clock.start();
        QString line;
        while ((line = lineFrom(p)) != QLatin1String("done")) ASSERT_FALSE(line.isEmpty());
        signingUs = clock.nsecsElapsed() / 1000;
        ASSERT_TRUE(p.waitForFinished(10000));
        waitForSessionEnd("KILLTIME");
    }
    std::mt19937 schedule(20261213);
    std::uniform_int_distribution<qint64> delayUs(0, std::max<qint64>(3 * signingUs, 1000));
    int signedRounds = 0, untouched = 0;
    for (int round = 0; round < 30; ++round) {
        reset();
        const QString host = QStringLiteral("KILL%1").arg(round);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(CORVANE_APPROVAL_WORKER, workerArgs("kill", host, "manager") << no);
        ASSERT_EQ(lineFrom(p), "ready") << round << p.readAll().toStdString();
        p.write("go\n");
        p.waitForBytesWritten(5000);
        ASSERT_EQ(lineFrom(p), "begin") << round;
        QThread::usleep(delayUs(schedule));  // when to strike, from the seeded schedule
        p.kill();
        ASSERT_TRUE(p.waitForFinished(10000));
        waitForSessionEnd(host);

        const bool isSigned =
            gbk::rtrim(value("select sign_depart_manager from ordera where rtrim(orderno)=?", {no})
                           .toString()) == QLatin1String("M001");
        const QString log =
            value("select process_record from ordera where rtrim(orderno)=?", {no}).toString();
        const int notices = value("select count(*) from bbs").toInt();
        const QString letter = gbk::rtrim(
            value("select backup_n from ordera where rtrim(orderno)=?", {no}).toString());
        const int fingerprints =
            value("select count(*) from contract_signature where fingerprint is not null").toInt();
        SCOPED_TRACE(round);
        EXPECT_EQ(notices, isSigned ? 1 : 0);
        EXPECT_EQ(fingerprints, isSigned ? 1 : 0);
        EXPECT_EQ(log, isSigned ? QStringLiteral(" ") + approval::logLine(QDate::currentDate(),
                                                                          QStringLiteral("刘洋"))
                                : QStringLiteral(" "));
        EXPECT_EQ(letter, isSigned ? QStringLiteral("X") : QStringLiteral("Z"));
        if (GetParam() == db::Engine::Sqlite) {
            EXPECT_EQ(value("pragma integrity_check").toString(), "ok");
        }
        ++(isSigned ? signedRounds : untouched);
    }
    RecordProperty("signing_us", int(signingUs));
    RecordProperty("signed", signedRounds);
    RecordProperty("untouched", untouched);
    EXPECT_GT(signedRounds, 0) << "no strike came after a signature: nothing above was shown";
}

// ---- Eight workstations ----------------------------------------------------------------

// One update of a contract's approval columns, as a trigger saw it, in the order the
// updates of that contract were committed.
struct Change {
    QString orderno;
    QStringList before, after;  // backup_n, depart manager, checker, general, chairman, log
};
const QStringList kAudited = {"backup_n",      "sign_depart_manager",
                              "sign_checker",  "sign_general_manager",
                              "sign_chairman", "process_record"};

void installAudit(QSqlQuery& q, db::Engine engine) {
    QStringList cols, olds, news;
    for (const QString& c : kAudited) {
        cols << "o_" + c + " text"
             << "n_" + c + " text";
        olds << "old." + c << "new." + c;
    }
    const QString values = [&] {
        QStringList v;
        for (const QString& c : kAudited) v << "old." + c << "new." + c;
        return v.join(',');
    }();
    QStringList names;
    for (const QString& c : kAudited) names << "o_" + c << "n_" + c;
    if (engine == db::Engine::Sqlite) {
        ASSERT_TRUE(
            q.exec("create table approval_audit(id integer primary key autoincrement, "
                   "orderno text, " +
                   cols.join(',') + ")"));
        ASSERT_TRUE(
            q.exec("create trigger approval_audit_t after update on ordera begin "
                   "insert into approval_audit(orderno," +
                   names.join(',') + ") values(old.orderno," + values + "); end"))
            << q.lastError().text().toStdString();
    } else {
        ASSERT_TRUE(q.exec("create table approval_audit(id bigserial primary key, orderno text, " +
                           cols.join(',') + ")"));
        // The number is drawn while the updated row is held, so the numbers of one contract's
        // changes are in the order their transactions committed. The audit writes in the
        // test's own right, whoever updates the contract (the module's login, the owner).
        ASSERT_TRUE(
            q.exec("create function approval_audit_f() returns trigger language plpgsql "
                   "security definer as $$ begin insert into approval_audit(orderno," +
                   names.join(',') + ") values(old.orderno," + values + "); return new; end $$"))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(
            q.exec("create trigger approval_audit_t after update on ordera for each row "
                   "execute function approval_audit_f()"));
    }
}

QString blankless(const QString& s) {
    return gbk::rtrim(s).trimmed();
}

approval::SignLevel levelOf(const QString& name) {
    if (name == QStringLiteral("刘洋")) return approval::SignLevel::DepartManager;
    if (name == QStringLiteral("赵敏")) return approval::SignLevel::Checker;
    if (name == QStringLiteral("周强")) return approval::SignLevel::Chairman;
    return approval::SignLevel::GeneralManager;
}

// Checks one change against the table: a signature moves its column and the letter as the
// level's rule says, an amendment clears everything, an application sets a letter alone.
void checkChange(const Change& c, int index) {
    SCOPED_TRACE(testing::Message()
                 << c.orderno.toStdString() << " change " << index << ": "
                 << c.before.join('|').toStdString() << " -> " << c.after.join('|').toStdString());
    const QString oldLog = c.before[5].isNull() ? QStringLiteral(" ") : c.before[5];
    const QString& newLog = c.after[5];
    QStringList unchanged = {"1", "2", "3", "4"};  // signature columns by index
    if (newLog == c.before[5]) {
        // An application (the letter alone) or a save; a save of an open contract withdraws
        // the finance check when the amount or the supplier changed.
        EXPECT_TRUE(QStringList({"", "Z", "W", "X"}).contains(blankless(c.after[0])));
        const bool open = !QStringList({"Z", "W", "X"}).contains(blankless(c.before[0])) &&
                          blankless(c.before[1]).isEmpty() && blankless(c.before[3]).isEmpty() &&
                          blankless(c.before[4]).isEmpty();
        if (open && blankless(c.after[2]).isEmpty()) unchanged.removeOne("2");
    } else {
        ASSERT_TRUE(newLog.startsWith(oldLog)) << newLog.toStdString();
        const QString line = newLog.mid(oldLog.size());
        const QStringList parts = line.split(',');
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        if (parts[2] == QStringLiteral(" 更改\r")) {
            for (int i = 0; i < 5; ++i) EXPECT_EQ(blankless(c.after[i]), QString()) << i;
            return;
        }
        ASSERT_EQ(parts[2], QStringLiteral(" 签字\r"));
        const approval::SignLevel level = levelOf(parts[1]);
        const approval::ApprovalState before{
            blankless(c.before[0]), !blankless(c.before[1]).isEmpty(),
            !blankless(c.before[3]).isEmpty(), !blankless(c.before[4]).isEmpty()};
        const int column = level == approval::SignLevel::DepartManager    ? 1
                           : level == approval::SignLevel::Checker        ? 2
                           : level == approval::SignLevel::GeneralManager ? 3
                                                                          : 4;
        EXPECT_FALSE(blankless(c.after[column]).isEmpty());
        unchanged.removeOne(QString::number(column));
        const auto letter = approval::letterAfterSign(level, before);
        EXPECT_EQ(blankless(c.after[0]), letter ? blankless(*letter) : blankless(c.before[0]));
    }
    for (const QString& i : unchanged)
        EXPECT_EQ(blankless(c.after[i.toInt()]), blankless(c.before[i.toInt()])) << i.toStdString();
}

// Whether the contract stood open (no letter, no locking signature) after the last finance
// check given to it.
bool openedAfterCheck(const QList<Change>& changes) {
    int check = -1;
    for (int i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        if (c.after[5] != c.before[5] && c.after[5].endsWith(QStringLiteral("赵敏, 签字\r")))
            check = i;
    }
    for (int i = check + 1; check >= 0 && i < changes.size(); ++i) {
        const QStringList& a = changes[i].after;
        if (!QStringList({"Z", "W", "X"}).contains(blankless(a[0])) && blankless(a[1]).isEmpty() &&
            blankless(a[3]).isEmpty() && blankless(a[4]).isEmpty())
            return true;
    }
    return false;
}

TEST_P(ApprovalWorkers, EightWorkstationsKeepLettersAndSignaturesInStep) {
    QSqlQuery q(db);
    QStringList contracts;
    for (int i = 0; i < 20; ++i) {
        const QString no = QStringLiteral("PS101E2670%1").arg(i, 4, 10, QChar('0'));
        contracts << no;
        query(
            "insert into ordera(orderno,numc,depart,saler,inputer,backup_n,process_record) "
            "values(?,'26HF-E0001','01','S101','S101','Z',' ')",
            {gbk::padFixed(no, 16)});
    }
    // Scheme 1: the general manager's and the chairman's columns are both signed.
    QSqlDatabase pub = demo->open(QStringLiteral("pubdict"));
    QSqlQuery(pub).exec(
        "update running_parameter set value=1 where rtrim(code)='authority_set_id'");
    installAudit(q, GetParam());
    if (HasFatalFailure()) return;

    const QStringList roles = {"manager", "general", "general", "chairman",
                               "checker", "author",  "amender", "saver"};
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < roles.size(); ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(CORVANE_APPROVAL_WORKER, workerArgs("load", QString("LOAD%1").arg(w), roles[w])
                                              << QString::number(500 + w) << "20" << contracts);
        workers.push_back(std::move(p));
    }
    // Two other programs writing straight at the same contracts. On PostgreSQL they use the
    // administrative login, which the lock holds as well: the module's own is refused most
    // of these writes by its grants before the lock is asked.
    std::vector<std::unique_ptr<QProcess>> intruders;
    for (int w = 0; w < 2; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(CORVANE_LOAD_WORKER,
                 QStringList{"intrude", demo->server(), demo->dbName("ctr_current"),
                             demo->adminUser(), QString("INTRUDE%1").arg(w)}
                     << QString::number(700 + w) << "20" << contracts);
        intruders.push_back(std::move(p));
    }
    const QStringList allowed = {
        "info " + approval::kSigned,
        "info " + approval::kChangedMeanwhile,
        "info " + approval::kSignBusy,
        "info " + approval::kBusy,
        "info " + approval::kApplyFirst,
        "info " + approval::kDirectChange,
        "info " + approval::kApplyChangedMeanwhile,
        "confirm " + approval::kAskAmend,
        // A save that met a contract changed, applied or signed since it was shown.
        "error " + db::ConflictError::text(),
        "error " + db::LockedError::text(),
        "error " + db::BusyError::text(),
    };
    int actions = 0;
    QMap<QString, int> seen;
    for (auto& p : workers) {
        ASSERT_TRUE(p->waitForFinished(60000)) << "a worker ran past its time";
        const QString out = QString::fromUtf8(p->readAll());
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        for (QString line : out.split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith("actions ")) {
                actions += line.mid(8).toInt();
                continue;
            }
            if (!line.startsWith("msg ")) continue;
            line = line.mid(4).replace("\\r", "\r").replace("\\n", "\n");
            ++seen[line.section(' ', 0, 0) + ' ' + line.section(' ', 1).left(8)];
            EXPECT_TRUE(allowed.contains(line)) << "not the module's words: " << line.toStdString();
        }
    }
    EXPECT_GT(actions, 0);
    ASSERT_TRUE(q.exec("select count(*) from orderb where goodno like 'SAVE%'"));
    ASSERT_TRUE(q.next());
    EXPECT_GT(q.value(0).toInt(), 0) << "the saving workstation saved lines";
    RecordProperty("lines_saved", q.value(0).toInt());
    for (auto it = seen.begin(); it != seen.end(); ++it)
        RecordProperty(it.key().toStdString(), it.value());
    int refused = 0;
    for (auto& p : intruders) {
        ASSERT_TRUE(p->waitForFinished(60000)) << "an intruder ran past its time";
        const QString out = QString::fromUtf8(p->readAll());
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        EXPECT_FALSE(out.contains("raw ")) << "not the module's words: " << out.toStdString();
        const QRegularExpression counts("landed (\\d+) locked (\\d+)");
        const QRegularExpressionMatch m = counts.match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        refused += m.captured(2).toInt();
        RecordProperty("intruder_landed", m.captured(1).toStdString());
    }
    EXPECT_GT(refused, 0) << "the direct writes met locked contracts";
    // Each contract's changes in commit order: every one starts where the one before left
    // it (nothing lost), follows the table, and the last is what is stored.
    QSqlQuery a(db);
    ASSERT_TRUE(a.exec("select * from approval_audit order by id"));
    QMap<QString, QList<Change>> byContract;
    while (a.next()) {
        Change c;
        c.orderno = blankless(a.value("orderno").toString());
        for (const QString& col : kAudited) {
            c.before << a.value("o_" + col).toString();
            c.after << a.value("n_" + col).toString();
        }
        byContract[c.orderno] << c;
    }
    int changes = 0;
    for (const QString& no : contracts) {
        const QList<Change>& list = byContract[no];
        QSqlQuery s(db);
        s.prepare("select " + kAudited.join(',') + " from ordera where rtrim(orderno)=?");
        s.addBindValue(no);
        ASSERT_TRUE(s.exec() && s.next());
        QStringList stored;
        for (int i = 0; i < kAudited.size(); ++i) stored << s.value(i).toString();
        for (int i = 0; i < list.size(); ++i) {
            ++changes;
            for (int k = 0; i > 0 && k < kAudited.size(); ++k) {
                EXPECT_EQ(list[i].before[k], list[i - 1].after[k])
                    << no.toStdString() << " change " << i << " " << kAudited[k].toStdString();
            }
            checkChange(list[i], i);
        }
        if (!list.isEmpty()) {
            EXPECT_EQ(stored, list.last().after) << no.toStdString();
        }
    }
    EXPECT_GT(changes, 0);
    RecordProperty("changes", changes);

    // Nothing landed in a locked contract: every standing signature still covers its content.
    // The finance check alone locks nothing: once an application without ticks has opened
    // the contract after it, a save or another program may change lines and notes under it,
    // and verify rightly names it.
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(CORVANE_DB_TOOL, QStringList{"verify"} + demo->toolArgs());
    ASSERT_TRUE(verify.waitForFinished(60000));
    const QString report = QString::fromUtf8(verify.readAll());
    int openedChecks = 0;
    for (const QString& line : report.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f.size() < 5) continue;
        const QString no = blankless(f[1]);
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(f[2], QStringLiteral("checker")) << "a locking signature no longer matches";
        EXPECT_TRUE(openedAfterCheck(byContract[no])) << "a finance check on a closed contract";
        ++openedChecks;
    }
    if (openedChecks == 0) EXPECT_EQ(verify.exitCode(), 0) << report.toStdString();
    RecordProperty("checks_on_reopened_contracts", openedChecks);
}

}  // namespace
