// Fingerprints of signatures: the server computes one canonical text of a contract's content
// on each engine, records it with a signature, tells whether a standing signature still
// matches, archives the records with an amendment, and corvane-db verify lists the contracts
// changed behind the module.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <limits>

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "sql/sqlite/fingerprint.h"
#include "support/demo_db.h"

using namespace corvane;
using test::DemoDb;

namespace {

// Each case pairs a double with the text fourDecimals must give and names the rule in its why
// text. The expected texts show the value is first cut to 15 significant digits and then rounded
// half away from zero to four places. So 2.675 gives 2.6750 and does not follow its binary value,
// which lies just below 2.675, and 0.1 + 0.2 gives 0.3000.
TEST(FourDecimals, WritesNumbersAsTheServerRoundsThem) {
    const struct {
        double value;
        const char* text;
        const char* why;
    } cases[] = {
        {0, "0.0000", "zero"},
        {-0.0, "0.0000", "no negative zero"},
        {-0.00001, "0.0000", "a negative rounded to zero loses its sign"},
        {12.5, "12.5000", "padded to four decimals"},
        {1.00005, "1.0001", "a half goes away from zero"},
        {-1.00005, "-1.0001", "on both sides"},
        {2.675, "2.6750", "the double's 15 significant digits, not its binary value"},
        {0.1 + 0.2, "0.3000", "0.30000000000000004 at 15 digits"},
        {99999.99995, "100000.0000", "a carry through every digit"},
        {1e20, "100000000000000000000.0000", "no exponent"},
        {123456789.123456789, "123456789.1235", "15 significant digits, then rounded"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN", "as the server writes it"},
    };
    // The why text is streamed after a failed expectation, so the output names the rule that
    // broke.
    for (const auto& c : cases) EXPECT_EQ(sqlite_procs::fourDecimals(c.value), c.text) << c.why;
}

// Each test of this fixture runs once per engine, and SetUp builds a new DemoDb for every test
// before connecting conn to it.
class Fingerprints : public ::testing::TestWithParam<test::EngineCase> {
  protected:
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<DemoDb>(GetParam());
        connect(conn, *demo);
    }
    // The server's functions and triggers beneath the module's grants: the administrative
    // login, which writes the records and signatures the module's own may not.
    static void connect(db::Connection& c, const DemoDb& d) {
        c.params() << "HOST NAME=TEST,F001,Ctr5.4"
                   << "USER NAME=" + d.adminUser() << "SERVER NAME=" + d.server()
                   << "DATABASE NAME=" + d.dbName("ctr_current") << "OPEN MODE=READ/WRITE";
        c.open();
    }
    // Returns the server function's result as text; the tests expect 64 characters for an existing
    // contract and an empty string for an unknown number.
    static QString fingerprint(db::Connection& c, const QString& orderno) {
        return c.selectValue("select contract_fingerprint(:no)", {{"no", orderno}}).toString();
    }
    // Writes one signature record through signFingerprint and expects exactly one affected row;
    // since this is EXPECT and not ASSERT, a failure is reported and the test goes on.
    void record(const QString& orderno, const QString& level, const QString& signer) {
        EXPECT_EQ(conn.run(conn.statement(db::stmt::signFingerprint),
                           {{"orderno", orderno}, {"level", level}, {"signer", signer}}),
                  1);
    }
    // One row of signatureCheck: the level, the signer, whether a fingerprint was recorded, and
    // whether it matches the contract as it stands now.
    struct Standing {
        QString level, signer;
        bool hasFingerprint, matches;
        bool operator==(const Standing&) const = default;
    };
    // Reads columns 0, 1, 3 and 4 and skips column 2. The signer is trimmed so it compares equal
    // to plain codes such as F001, and any flag value other than 1 counts as false.
    QList<Standing> check(const QString& orderno) {
        QList<Standing> out;
        conn.select(conn.statement(db::stmt::signatureCheck), {{"orderno", orderno}},
                    [&](QVector<QVariant>& v) {
                        out << Standing{v.at(0).toString(), v.at(1).toString().trimmed(),
                                        v.at(3).toInt() == 1, v.at(4).toInt() == 1};
                    });
        return out;
    }
    // Runs a scalar query whose only bind is :no.
    int count(const QString& sql, const QString& orderno) {
        return conn.selectValue(sql, {{"no", orderno}}).toInt();
    }
    // Drops a lock trigger the way a program with the owner's rights could.
    void dropLineLock() {
        QSqlQuery q(demo->open("ctr_current"));
        ASSERT_TRUE(q.exec(GetParam() == db::Engine::Sqlite ? "drop trigger orderb_lock_update"
                                                            : "drop trigger orderb_lock on orderb"))
            << q.lastError().text().toStdString();
    }

    // Declared before conn, so conn is destroyed first, while the demo databases still exist.
    std::unique_ptr<DemoDb> demo;
    db::Connection conn{"dbOrd"};
};

// Runs every TEST_P of the fixture once for each engine that test::bothEngines returns.
INSTANTIATE_TEST_SUITE_P(Engines, Fingerprints, test::bothEngines());

// The fingerprint covers content only. Setting the completion flag, the finance signer, the signed
// total and the process log leaves it unchanged, while raising the price of the line with sequence
// 10 by 0.0001, the smallest step four decimals still show, changes it.
TEST_P(Fingerprints, ContentChangesItAndTheApprovalCycleDoesNot) {
    const QString no = "PS101E26000001";  // open
    const QString first = fingerprint(conn, no);
    EXPECT_EQ(first.size(), 64);
    EXPECT_TRUE(fingerprint(conn, "PS000000000000").isEmpty()) << "no contract, no fingerprint";
    conn.run(
        "update ordera set complete='1', sign_checker='F001', total_amount_sign=1, "
        "process_record=' x' where rtrim(orderno)=:no",
        {{"no", no}});
    EXPECT_EQ(fingerprint(conn, no), first);
    conn.run("update orderb set price=price+0.0001 where rtrim(orderno)=:no and sequence=10",
             {{"no", no}});
    EXPECT_NE(fingerprint(conn, no), first);
}

// This test takes no engine parameter and needs both engines. Every demo contract must give the
// same fingerprint on SQLite and on the server, and a mismatch prints the server's canonical text
// from contract_fingerprint_text to show where they part.
TEST(FingerprintsOnBothEngines, TheSameContractGivesTheSameFingerprint) {
    CORVANE_REQUIRE_ENGINE(db::Engine::Postgres);
    DemoDb lite(db::Engine::Sqlite), server(db::Engine::Postgres);
    db::Connection a("dbOrd"), b("dbOrd");
    // Both connections get the same parameters, each pointed at its own demo's ctr_current; the
    // pairs hold pointers, so c and d address a and b and the two demos themselves.
    for (auto [c, d] : {std::pair{&a, &lite}, std::pair{&b, &server}}) {
        c->params() << "HOST NAME=TEST,S101,Ctr5.4"
                    << "USER NAME=" + d->user() << "SERVER NAME=" + d->server()
                    << "DATABASE NAME=" + d->dbName("ctr_current") << "OPEN MODE=READ/WRITE";
        c->open();
    }
    QStringList numbers;
    a.select("select rtrim(orderno) from ordera order by orderno", {},
             [&](QVector<QVariant>& v) { numbers << v.at(0).toString(); });
    // Makes sure the loop compares a real number of contracts, so an empty or tiny demo cannot
    // pass by comparing nothing.
    ASSERT_GT(numbers.size(), 10);
    for (const QString& no : numbers) {
        const QString lite =
            a.selectValue("select contract_fingerprint(:no)", {{"no", no}}).toString();
        EXPECT_EQ(lite.size(), 64) << no.toStdString();
        EXPECT_EQ(lite, b.selectValue("select contract_fingerprint(:no)", {{"no", no}}).toString())
            << no.toStdString() << "\n"
            << b.selectValue("select contract_fingerprint_text(:no)", {{"no", no}})
                   .toString()
                   .toStdString();
    }
}

// The contract first gets a finance check, then its record, and the check reads true and true. A
// price change then turns matches false while hasFingerprint stays true.
TEST_P(Fingerprints, ASignatureMatchesUntilItsContractChanges) {
    const QString no = "PS101E9000006";  // open: the finance check does not lock it
    // The bind values are passed the way the signing command sends them: the number is padded to
    // 16 with gbk::padFixed, and read_inputer carries the inputer as it was just read.
    conn.run(conn.statement(db::stmt::signChecker),
             {{"user_code", "F001"},
              {"log_line", "!2026.03.01,赵敏, 签字\r"},
              {"orderno", gbk::padFixed(no, 16)},
              {"read_inputer", conn.selectValue("select inputer from ordera where "
                                                "rtrim(orderno)=:no",
                                                {{"no", no}})}});
    record(no, "checker", "F001");
    EXPECT_EQ(check(no), (QList<Standing>{{"checker", "F001", true, true}}));
    conn.run("update orderb set price=price+1 where rtrim(orderno)=:no", {{"no", no}});
    EXPECT_EQ(check(no), (QList<Standing>{{"checker", "F001", true, false}}));

    // Signatures given before fingerprints were kept stand without one.
    EXPECT_EQ(check("PS101E25000011"), (QList<Standing>{{"depart_manager", "M001", false, false},
                                                        {"checker", "F001", false, false}}));
}

// Archiving through order_update_archieve moves the record into backup_contract_signature under
// archive_no 1 and empties the live table, so no signature stands. A new record is then written so
// that the update and the delete each have a row to touch, and both must fail with LockedError.
TEST_P(Fingerprints, TheAmendmentArchivesTheRecordsWithTheContract) {
    const QString no = "PS101E25000010";
    record(no, "depart_manager", "M001");
    EXPECT_EQ(check(no).value(0).matches, true);
    // The keys carry the @ prefix of the procedure's parameters.
    conn.backend().callProcedure(conn, db::stmt::order_update_archieve,
                                 {{"@update_numc", no}, {"@user_name", "测试"}});
    EXPECT_EQ(count("select count(*) from contract_signature where rtrim(orderno)=:no", no), 0);
    EXPECT_EQ(count("select count(*) from backup_contract_signature where rtrim(orderno)=:no "
                    "and archive_no=1 and level='depart_manager'",
                    no),
              1);
    EXPECT_TRUE(check(no).isEmpty()) << "no signature stands after the amendment";
    // A record is never changed or removed outside the amendment.
    record(no, "checker", "F001");
    EXPECT_THROW(conn.run("update contract_signature set fingerprint='x'"), db::LockedError);
    EXPECT_THROW(conn.run("delete from contract_signature"), db::LockedError);
}

TEST_P(Fingerprints, VerifyListsTheContractsChangedBehindTheModule) {
    // Runs the tool's verify command on this demo, waits up to 60 seconds, joins stdout and stderr
    // into out, and returns the exit code.
    auto verify = [&](QString* out) {
        QProcess p;
        p.start(CORVANE_DB_TOOL, QStringList{"verify"} + demo->toolArgs());
        EXPECT_TRUE(p.waitForFinished(60000));
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    const QString no = "PS101E25000010";
    record(no, "depart_manager", "M001");
    QString out;
    // With the record just written and every trigger in place, verify must find nothing and exit
    // with 0.
    EXPECT_EQ(verify(&out), 0) << out.toStdString();

    // Once the lock trigger is gone the price update is not refused, so the content drifts from
    // its record and verify must exit with 1.
    dropLineLock();
    conn.run("update orderb set price=price*2 where rtrim(orderno)=:no", {{"no", no}});
    EXPECT_EQ(verify(&out), 1) << out.toStdString();
    // The expected line is tab-separated: database, contract number, level, signer, then a date in
    // year-month-day form followed by a space.
    EXPECT_TRUE(out.contains(QRegularExpression(
        "ctr_current\\t" + no + "\\tdepart_manager\\tM001\\t\\d{4}-\\d\\d-\\d\\d ")))
        << out.toStdString();
    // The output must hold exactly two lines, so a second flagged contract or any extra line fails
    // the test.
    EXPECT_EQ(out.count('\n'), 2) << "one contract and the summary";
}

}  // namespace
