// The number ledger of corvane-db: every number the numbering issued, per period group, with
// what became of it, and the release of reservations a crashed workstation left behind. The
// tool runs as the administrator runs it, on a demo of each engine.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include "apps/db/ledger.h"
#include "platform/db/gbk.h"
#include "sql/sqlite/procedures.h"
#include "support/demo_db.h"

using namespace corvane;
using corvane::ledger::State;

namespace {

// ---- the ledger from its records, without a database ----

ledger::Reservation reservation(const char* orderno, const char* library = "current") {
    // Every test reservation shares the user S101, the host WS-7 and an issue time of 2026-03-02
    // 09:00 UTC; callers change only the number and the library, or overwrite issued afterwards.
    return {orderno, library, "S101", "WS-7", QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
}

// An empty group in the table marks a string that parseNumber must reject. Each accepted string
// reads as prefix PS101, one letter, a group of one or two characters, then a six-digit serial.
// For example "PS101E9000005" gives group 9 and serial 5, while "PS101E05000001" is refused
// because 2005 is written as the single digit group.
TEST(NumberLedger, ParsesNumbersAsTheNumberingFormsThem) {
    const struct {
        const char* orderno;
        const char* group;  // empty: not a drawn number
        int serial;
        const char* why;
    } cases[] = {
        {"PS101E26000001", "26", 1, "two-digit group"},
        {"PS1010260000012", "", 0, "seven digits after a two-digit group"},
        {"PS101E9000005", "9", 5, "one digit for 2003 to 2009"},
        {"PS1010A1000003   ", "A1", 3, "letter group, blank-padded as stored"},
        {"PS101E05000001", "", 0, "2005 is written with one digit"},
        {"PS101E2600000X", "", 0, "serial not all digits"},
        {"PS101E26", "", 0, "too short"},
        {"PS101E3000001", "3", 1, "2003"},
        {"PS101EZ9999999", "Z9", 999999, "last group, last serial"},
        {"PS101Ea1000001", "", 0, "a lower-case letter is no group"},
    };
    for (const auto& c : cases) {
        const std::optional<ledger::DrawnNumber> n = ledger::parseNumber(c.orderno);
        // *c.group != 0 tests only the first character, so a case expects a value exactly when its
        // group is not empty.
        EXPECT_EQ(n.has_value(), *c.group != 0) << c.why;
        // Field checks are skipped for rejected strings so that an empty optional is never
        // dereferenced.
        if (!n || !*c.group) continue;
        EXPECT_EQ(n->group, QString::fromLatin1(c.group)) << c.why;
        EXPECT_EQ(n->serial, c.serial) << c.why;
        EXPECT_EQ(n->prefix, QStringLiteral("PS101")) << c.why;
    }
    // This round trip checks every year from 2000 to 2289. periodGroup from the SQLite procedures
    // forms a group from the year, and groupYear must read the same year back, so the ledger and
    // the numbering agree on every group in that range.
    for (int year = 2000; year <= 2289; ++year)
        EXPECT_EQ(ledger::groupYear(sqlite_procs::periodGroup(year)), year) << year;
}

// The records hold contracts with their library, reservations, releases, and the highest serial
// the counter issued per group. buildLedger merges them into one entry per serial, or per run of
// missing serials, inside each group.
TEST(NumberLedger, EachNumberTakesItsStrongestRecordAndGapsAreMissing) {
    ledger::Records r;
    // The same number appears in both libraries and must come out as one entry. "typed-by-hand"
    // does not parse, which is the one count expected in notDrawnForm.
    r.contracts = {{"PS101E26000002", "current"},
                   {"PS101E26000002", "history"},
                   {"PS201J26000005", "current"},
                   {"PS101E9000001", "history"},
                   {"typed-by-hand", "current"}};
    // Serial 5 is also a contract, so "used" must win over this reservation. Serial 6 is also
    // released, so the reservation must win there. Serial 7 is reserved only in the history
    // library.
    r.reservations = {reservation("PS201026000005"), reservation("PS101026000006"),
                      reservation("PS102026000007", "history")};
    // The release of serial 4 is given back 600 seconds, ten minutes, after it was issued.
    ledger::Release gone{reservation("PS101026000004"), {}};
    gone.released = gone.issued.addSecs(600);
    // This release of serial 6 keeps a default-constructed released time; the live reservation of
    // 6 still ranks above it.
    ledger::Release reusedLater{reservation("PS101026000006"), {}};
    r.releases = {gone, reusedLater};
    // The counter of group 26 stands at 9, which is why serials 8 and 9 show up as missing. Group
    // 9's counter is 0, but its contract still makes it a group.
    r.serials = {{"26", 9}, {"9", 0}};

    const ledger::Ledger l = ledger::buildLedger(r);
    EXPECT_EQ(l.notDrawnForm, 1);
    ASSERT_EQ(l.groups.size(), 2);
    // Groups are ordered by year: group "9" (2009) comes first even though the string "26" sorts
    // before "9".
    EXPECT_EQ(l.groups.at(0).group, QStringLiteral("9")) << "groups in the order of their years";
    EXPECT_EQ(l.groups.at(1).year, 2026);

    // Consecutive missing serials collapse into one entry from..to. Here 8 and 9 become a single
    // entry because the counter is 9, while 1 and 3 stay separate because used and released
    // serials lie between them.
    const struct {
        State state;
        const char* number;
        int from, to;
        const char* why;
    } expected[] = {
        {State::Missing, "", 1, 1, "no record of serial 1"},
        {State::Used, "PS101E26000002", 2, 2, "in both libraries, listed once"},
        {State::Missing, "", 3, 3, "a gap of one"},
        {State::Released, "PS101026000004", 4, 4, "given back without a contract"},
        {State::Used, "PS201J26000005", 5, 5, "saved, its reservation left behind"},
        {State::Reserved, "PS101026000006", 6, 6, "a reservation outranks a release"},
        {State::Reserved, "PS102026000007", 7, 7, "reserved in the history library"},
        {State::Missing, "", 8, 9, "up to the highest serial issued"},
    };
    const QList<ledger::Entry>& e = l.groups.at(1).entries;
    // Nine serials fold into eight entries, since 8 and 9 share one.
    ASSERT_EQ(e.size(), std::size(expected));
    for (int i = 0; i < e.size(); ++i) {
        const auto& x = expected[i];
        EXPECT_EQ(e.at(i).state, x.state) << x.why;
        EXPECT_EQ(e.at(i).number, QString::fromLatin1(x.number)) << x.why;
        EXPECT_EQ(e.at(i).serial, x.from) << x.why;
        EXPECT_EQ(e.at(i).lastSerial, x.to) << x.why;
    }
    // A number held in both libraries lists them in the order current, then history.
    EXPECT_EQ(e.at(1).libraries, (QStringList{"current", "history"}));
    // Entry 4 is serial 5: it is used, yet it keeps the reservation left behind so that the output
    // can report it.
    EXPECT_TRUE(e.at(4).reservation.has_value()) << "the left-over reservation is told";
    EXPECT_EQ(e.at(6).reservation->library, QStringLiteral("history"));
    const ledger::Group& g = l.groups.at(1);
    // The counts are per serial, not per entry. Used counts 2 and 5, reserved counts 6 and 7,
    // released counts 4, and missing counts 1, 3, 8 and 9, which makes four missing serials spread
    // over three entries.
    EXPECT_EQ(g.used, 2);
    EXPECT_EQ(g.reserved, 2);
    EXPECT_EQ(g.released, 1);
    EXPECT_EQ(g.missing, 4);
}

// With now at 2026-03-04 12:00 UTC, only a reservation strictly older than 24 hours is stale. The
// fourth reservation has an invalid QDateTime and must not be taken as stale.
TEST(NumberLedger, StaleMeansOlderThanADay) {
    const QDateTime now(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
    QList<ledger::Reservation> all;
    // The offsets are in minutes and are converted to seconds for addSecs: -1441, -1440 and -60
    // minutes.
    for (int minutes : {-24 * 60 - 1, -24 * 60, -60}) {
        // All three share one number, so staleness is decided by the issue time alone.
        all << reservation("PS1010260000001");
        all.last().issued = now.addSecs(minutes * 60);
    }
    all << reservation("PS101026000009");
    all.last().issued = QDateTime();
    const QList<ledger::Reservation> stale = ledger::staleReservations(all, now);
    ASSERT_EQ(stale.size(), 1) << "a day and a minute; exactly a day, an hour and no time are not";
    // The single stale reservation returned is the one issued one day and one minute before now.
    EXPECT_EQ(stale.at(0).issued, now.addSecs(-(24 * 60 + 1) * 60));
}

// ---- the tool on a library ----

class NumberLedgerTool : public ::testing::TestWithParam<test::EngineCase> {
  protected:
    // Both library connections are opened from the same demo, so the tool and the test's own
    // queries see the same data.
    void SetUp() override {
        CORVANE_REQUIRE_ENGINE(GetParam());
        demo = std::make_unique<test::DemoDb>(GetParam());
        current = demo->open("ctr_current");
        history = demo->open("ctr_history");
    }
    bool postgres() const { return GetParam() == db::Engine::Postgres; }

    // Values bind positionally in list order. A failed ASSERT here leaves only this helper, not
    // the calling test, so the test runs on after a failed statement.
    void exec(QSqlDatabase db, const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
    }
    // Returns the first column of the first row. If the query fails, the invalid value converts to
    // 0 after the failure is recorded.
    int count(QSqlDatabase db, const QString& sql) {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql) && q.next()) << q.lastError().text().toStdString();
        return q.value(0).toInt();
    }
    // The server's time so many hours ago, as the column takes it.
    QString hoursAgo(int hours) const {
        // Returns an SQL expression that is spliced into the statement text, not a bound value, so
        // the server computes the time in each engine's own form. QString::arg replaces only %1,
        // which leaves strftime's %Y, %m, %d, %H, %M and %f untouched.
        return postgres() ? QStringLiteral("localtimestamp - interval '%1 hours'").arg(hours)
                          : QStringLiteral(
                                "strftime('%Y-%m-%d %H:%M:%f','now','localtime',"
                                "'-%1 hours')")
                                .arg(hours);
    }
    // The number and user are padded to the fixed widths 16 and 4, as stored. The later queries
    // therefore compare with rtrim.
    void reserve(QSqlDatabase db, const QString& orderno, int hours) {
        exec(db,
             QStringLiteral("insert into orderno_inuse_table(orderno,user_code,host,issued) "
                            "values(?,?,?,%1)")
                 .arg(hoursAgo(hours)),
             {gbk::padFixed(orderno, 16), gbk::padFixed("S101", 4), "WS-CRASHED"});
    }

    // The command line is the "numbers" subcommand, then the demo's connection arguments, then the
    // test's own. Closing stdin after the input means a prompt reads end of input. Output and
    // errors come back merged, with a wait of at most 60000 ms.
    int run(const QStringList& args, QString* out, const QByteArray& input = {}) {
        QProcess p;
        p.start(CORVANE_DB_TOOL, QStringList{"numbers"} + demo->toolArgs() + args);
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }
    // The line of one number or run of numbers in the tool's output.
    static QString lineOf(const QString& out, const QString& number) {
        // Lines are tab-separated, and the second field (section 1) holds the number or range.
        // When nothing matches, the result is an empty string, on which every pattern check fails.
        for (const QString& line : out.split('\n'))
            if (line.section('\t', 1, 1) == number) return line;
        return {};
    }

    // Period group 8 (2008): the demo's history holds its serials 1 and 2. Added here: 4
    // saved in the current library with its reservation left behind two days ago, 5 reserved
    // an hour ago, 6 reserved three days ago by a workstation that crashed, 7 given back,
    // and the counter at 9, so that 3, 8 and 9 are missing.
    void arrange() {
        // Serial 4 becomes a saved contract in the current library, while its reservation below
        // stays behind.
        exec(current, "insert into ordera(orderno,numc) values(?,?)",
             {gbk::padFixed("PS101E8000004", 16), gbk::padFixed("08HF-E0009", 16)});
        // At 48 and 72 hours, the reservations of serials 4 and 6 are older than a day, so they
        // count as stale. The reservation of serial 5, at one hour, is not.
        reserve(current, "PS10108000004", 48);
        reserve(current, "PS10108000005", 1);
        reserve(current, "PS10108000006", 72);
        // Serial 7 was issued 30 hours ago and released 29 hours ago.
        exec(current,
             QStringLiteral("insert into orderno_released(orderno,user_code,host,issued,released) "
                            "values(?,?,?,%1,%2)")
                 .arg(hoursAgo(30), hoursAgo(29)),
             {gbk::padFixed("PS10108000007", 16), gbk::padFixed("S101", 4), "WS-7"});
        // Group '8' with counter 9 extends the ledger up to serial 9, leaving 8 and 9 missing.
        exec(current, "insert into orderno_serial(period,serial) values('8',9)");
    }

    std::unique_ptr<test::DemoDb> demo;
    QSqlDatabase current, history;
};

// Every TEST_P runs once per engine that bothEngines yields.
INSTANTIATE_TEST_SUITE_P(Engines, NumberLedgerTool, test::bothEngines());

// Each line has the form state, tab, number, tab, detail. Missing serials have no drawn number, so
// they appear as group plus serial ("8000003"), and a run of them is joined with a hyphen.
TEST_P(NumberLedgerTool, ListsEveryNumberOfTheYearWithWhatBecameOfIt) {
    arrange();
    QString out;
    ASSERT_EQ(run({"--year", "2008"}, &out), 0) << out.toStdString();
    const struct {
        const char* number;
        const char* pattern;
    } lines[] = {
        {"PS101E8000001", "^used\\tPS101E8000001\\thistory library$"},
        {"PS201E8000002", "^used\\tPS201E8000002\\thistory library$"},
        {"8000003", "^missing\\t8000003\\t"},
        {"PS101E8000004",
         "^used\\tPS101E8000004\\tcurrent library; still reserved by WS-CRASHED "
         "\\(S101\\) since \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d"},
        {"PS10108000005", "^reserved\\tPS10108000005\\tby WS-CRASHED \\(S101\\) since \\d{4}-"},
        {"PS10108000006", "^reserved\\tPS10108000006\\tby WS-CRASHED"},
        {"PS10108000007",
         "^released\\tPS10108000007\\tby WS-7 \\(S101\\), drawn \\d{4}-.*, released \\d{4}-"},
        {"8000008-8000009", "^missing\\t8000008-8000009\\t"},
    };
    for (const auto& l : lines)
        EXPECT_TRUE(lineOf(out, l.number).contains(QRegularExpression(l.pattern)))
            << l.number << "\n"
            << out.toStdString();
    // The counts for group 8 are: used 3 (serials 1, 2, 4), reserved 2 (5 and 6, since a stale
    // reservation stays reserved until released), released 1 (7), and missing 3 (3, 8, 9).
    EXPECT_TRUE(out.contains("Period group 8 (2008): 3 used, 2 reserved, 1 released, 3 missing"))
        << out.toStdString();
    EXPECT_FALSE(out.contains("PS101E26000001")) << "another year's number";

    // Without a year every period group is listed, the demo's own gaps with them.
    ASSERT_EQ(run({}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Period group 8 (2008): 3 used, 2 reserved, 1 released, 3 missing"));
    EXPECT_TRUE(lineOf(out, "PS101E26000001").startsWith("used\t"));
    EXPECT_TRUE(lineOf(out, "26000005-26000006").startsWith("missing\t")) << out.toStdString();
    EXPECT_TRUE(out.contains("Period group 25 (2025): 4 used, 0 reserved, 0 released, 9 missing"))
        << out.toStdString();

    // A year with no period group makes the tool exit with 1.
    EXPECT_EQ(run({"--year", "1999"}, &out), 1) << "no period group for that year";
}

TEST_P(NumberLedgerTool, ReleasesOnlyStaleReservationsAndOnlyWhenConfirmed) {
    arrange();
    // This stale reservation in the history library shows that the release covers both libraries.
    reserve(history, "PS10108000010", 50);
    const int reservedBefore = count(current, "select count(*) from orderno_inuse_table");
    QString out;
    // An empty answer counts as no. The three stale reservations are 4 and 6 in current and 10 in
    // history; 5 is only an hour old and is left out.
    ASSERT_EQ(run({"--release-stale"}, &out, "\n"), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Release these 3 reservations? [y/N]")) << out.toStdString();
    EXPECT_TRUE(out.contains("Nothing released.")) << out.toStdString();
    EXPECT_EQ(count(current, "select count(*) from orderno_inuse_table"), reservedBefore);
    EXPECT_EQ(count(history, "select count(*) from orderno_inuse_table"), 1);

    // This time the answer is y.
    ASSERT_EQ(run({"--release-stale"}, &out, "y\n"), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Released 3 reservations.")) << out.toStdString();
    // Only serial 5, reserved an hour ago, remains.
    EXPECT_EQ(count(current, "select count(*) from orderno_inuse_table"), 1)
        << "the reservation of an hour ago stays";
    EXPECT_EQ(count(current,
                    "select count(*) from orderno_inuse_table "
                    "where rtrim(orderno)='PS10108000005'"),
              1);
    EXPECT_EQ(count(history, "select count(*) from orderno_inuse_table"), 0);
    // Given back without a contract: recorded, in its own library; 4 is a contract's.
    EXPECT_EQ(count(current,
                    "select count(*) from orderno_released "
                    "where rtrim(orderno)='PS10108000006' and host='WS-CRASHED'"),
              1);
    EXPECT_EQ(count(current,
                    "select count(*) from orderno_released "
                    "where rtrim(orderno)='PS10108000004'"),
              0);
    // The stale reservation from the history library is recorded in the history library's own
    // release table.
    EXPECT_EQ(count(history, "select count(*) from orderno_released"), 1);
    ASSERT_EQ(run({"--year", "2008"}, &out), 0);
    // After the release, the ledger reports serial 6 as released instead of reserved.
    EXPECT_TRUE(lineOf(out, "PS10108000006").startsWith("released\t")) << out.toStdString();

    // For scripts: no question with --yes.
    reserve(current, "PS10108000011", 25);
    // With --yes no prompt appears, and a count of one is written in the singular.
    ASSERT_EQ(run({"--release-stale", "--yes"}, &out), 0) << out.toStdString();
    EXPECT_FALSE(out.contains("[y/N]"));
    EXPECT_TRUE(out.contains("Released 1 reservation.")) << out.toStdString();
    EXPECT_EQ(count(current, "select count(*) from orderno_inuse_table"), 1);
}

}  // namespace
