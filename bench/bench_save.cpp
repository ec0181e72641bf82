// Saving contracts through the client layer, each figure a ratio against the same
// statements sent in the same run through the engine's own C API (sqlite3, libpq), prepared
// once and bound again for every row: the cost the client layer adds to a save.
//
//   new_contract  a contract of 200 lines (header and lines, one transaction)
//   one_field     a one-field change of a 200-line contract: one update in a transaction
//   one_field_checked  the same with the header checked as read (two statements)
//   save_with_triggers/{new_contract,one_field}  a save of an open contract (a new one of 200
//                 lines; a one-field change of a line, saved as the module saves it, header
//                 checked) on a demo with the lock's triggers against the same save on a demo
//                 whose lock triggers were dropped, in turns: what the triggers cost a save
//                 they let through
//
// The PostgreSQL cases run when CORVANE_TEST_PG (and CORVANE_TEST_PG_USER) name a server.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/db/seed.h"
#include "apps/db/store.h"
#include "bench_support.h"
#include "paired_times.h"
#include "platform/db/backend.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/table.h"
#include "raw_engine.h"
#include "sql/sqlite/procedures.h"

using namespace corvane;
using bench::fill;
using bench::lineValues;
using bench::RawValue;
using bench::rawValue;
using db::Backend;
using db::Connection;
using db::Dataset;
using db::Engine;
using db::Table;

namespace {

constexpr int kLines = 200;

// Which demo a case works on: the plain one, or one of the two compared for the lock's
// triggers, made alike and given the same work, the second without those triggers.
enum class Demo { Plain, Locked, Unlocked };

// A demo company of its own on one engine, the client's connection and the raw one.
struct Site {
    Engine engine;
    QTemporaryDir dir;
    seed::Target target;
    Connection conn{QStringLiteral("dbOrd")};
    std::unique_ptr<bench::RawDb> raw;
    int droppedTriggers = 0;

    Site(Engine e, Demo demo) : engine(e) {
        const QString tags[] = {QString(), QStringLiteral("l"), QStringLiteral("u")};
        target = bench::createDemo(dir, engine == Engine::Postgres, tags[int(demo)]);
        raw = bench::RawDb::open(target, target.dbOrder);
        if (demo == Demo::Unlocked) dropLockTriggers();
        conn.params() << QStringLiteral("SERVER NAME=") + target.server
                      << QStringLiteral("DATABASE NAME=") + target.dbOrder
                      << QStringLiteral("USER NAME=") + target.user
                      << QStringLiteral("HOST NAME=BENCH")
                      << QStringLiteral("OPEN MODE=READ/WRITE");
        conn.open();
    }
    ~Site() {
        raw.reset();
        conn.close();
        bench::dropDemo(target, engine == Engine::Postgres);
    }

    // Drops the triggers of the contract lock on headers and lines (and nothing else), as the
    // engine lists them; a demo without them is no comparison.
    void dropLockTriggers() {
        const bool pg = engine == Engine::Postgres;
        const QString list =
            pg ? QStringLiteral(
                     "select tgname, tgrelid::regclass::text from pg_trigger"
                     " where not tgisinternal and (tgname like :a or tgname like :b)")
               : QStringLiteral(
                     "select name, tbl_name from sqlite_master"
                     " where type = 'trigger' and (name like :a or name like :b)");
        const int st = raw->prepare(list);
        const auto triggers =
            raw->rows(st, raw->values(st, {{QStringLiteral("a"), QStringLiteral("ordera_lock%")},
                                           {QStringLiteral("b"), QStringLiteral("orderb_lock%")}}));
        if (triggers.empty()) throw std::runtime_error("no lock triggers to drop");
        for (const auto& t : triggers) {
            const std::string drop = "drop trigger " + t.at(0).s + (pg ? " on " + t.at(1).s : "");
            raw->exec(drop.c_str());
            ++droppedTriggers;
        }
    }
};

std::unique_ptr<Site> sites[2][3];

Site& site(Engine e, Demo demo = Demo::Plain) {
    auto& s = sites[e == Engine::Sqlite ? 0 : 1][int(demo)];
    if (!s) s = std::make_unique<Site>(e, demo);
    return *s;
}

// The header and lines of one contract, as the editor has them.
using Contract = db::ContractTables;

QVariantMap headerValues(const QString& no) {
    return {{"orderno", no},
            {"numc", "EX26B" + no.right(3)},
            {"trade_method", "一般贸易"},
            {"depart", "01"},
            {"saler", "S101"},
            {"inputer", "S101"},
            {"inputdate", QDateTime(QDate(2026, 5, 4), QTime(9, 30, 12, 345), Qt::UTC)},
            {"sign_site", "宁波"},
            {"signdate", QDateTime(QDate(2026, 5, 5), QTime(0, 0), Qt::UTC)},
            {"supplier", "F0001"},
            {"total_quantity", 20100.0},
            {"total_amount", 812345.67}};
}

// The values an insert of these columns binds, in the stored form, as the raw side sends them.
std::vector<RawValue> insertValues(Connection& conn, const QString& table, const QVariantMap& v) {
    std::vector<RawValue> out;
    for (const db::ColumnInfo& c : conn.columns(table)) {
        if (c.kind == db::ColumnKind::Serial) continue;
        out.push_back(rawValue(conn.backend().toDb(c, v.value(c.name))));
    }
    return out;
}

// The statements the client sent for one save, by their first words.
struct Captured {
    QStringList texts;
    QString starting(const QString& words) const {
        for (const QString& t : texts)
            if (t.startsWith(words, Qt::CaseInsensitive)) return t;
        throw std::runtime_error(("no statement " + words).toStdString());
    }
};

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Processor time of this thread: the work of each side without the disk's or the server's.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Times of both sides over the run: wall-clock (what the user waits) and this process's
// processor time; the ratio is of the wall-clock sums.
struct Totals {
    double client = 0, raw = 0, clientCpu = 0, rawCpu = 0;
    int n = 0;
    void report(benchmark::State& state) const {
        state.counters["client_ms"] = client * 1000 / n;
        state.counters["raw_ms"] = raw * 1000 / n;
        state.counters["ratio"] = client / raw;
        state.counters["client_cpu_ms"] = clientCpu * 1000 / n;
        state.counters["raw_cpu_ms"] = rawCpu * 1000 / n;
    }
};

void BM_NewContract(benchmark::State& state, Engine engine) {
    Site& s = site(engine);
    Connection& conn = s.conn;
    static int serial = 0;
    Totals total;
    int insertHeader = -1, insertLine = -1;
    for (auto _ : state) {
        const QString mine = QStringLiteral("PB%1").arg(++serial, 12, 10, QLatin1Char('0'));
        const QString theirs = QStringLiteral("PR%1").arg(serial, 12, 10, QLatin1Char('0'));
        Contract c(conn, mine);
        c.header.append();
        fill(c.header, headerValues(mine));
        c.header.post();
        for (int i = 1; i <= kLines; ++i) {
            c.lines.append();
            fill(c.lines, lineValues(mine, i));
            c.lines.post();
        }
        Captured sent;
        if (insertHeader < 0)
            conn.setStatementObserver(
                [&](const QString& sql, const QVariantMap&) { sent.texts << sql; });
        const double c0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        Table::applyUpdates(conn, {&c.lines, &c.header});
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = cpuSeconds();
        conn.setStatementObserver(nullptr);
        if (insertHeader < 0) {
            insertHeader = s.raw->prepare(sent.starting(QStringLiteral("insert into ordera")));
            insertLine = s.raw->prepare(sent.starting(QStringLiteral("insert into orderb")));
        }

        std::vector<std::vector<RawValue>> rows;
        for (int i = 1; i <= kLines; ++i)
            rows.push_back(insertValues(conn, QStringLiteral("dbo.orderb"), lineValues(theirs, i)));
        const auto header = insertValues(conn, QStringLiteral("dbo.ordera"), headerValues(theirs));
        const double c2 = cpuSeconds();
        const auto t2 = std::chrono::steady_clock::now();
        s.raw->exec(s.raw->begin());
        for (const auto& row : rows) s.raw->run(insertLine, row);
        s.raw->run(insertHeader, header);
        s.raw->exec("COMMIT");
        const auto t3 = std::chrono::steady_clock::now();
        const double c3 = cpuSeconds();
        state.SetIterationTime(seconds(t1 - t0));
        total.client += seconds(t1 - t0);
        total.raw += seconds(t3 - t2);
        total.clientCpu += c1 - c0;
        total.rawCpu += c3 - c2;
        ++total.n;
    }
    total.report(state);
}

// A one-field change of a line of a 200-line contract. The client changes the lines of the
// first half, the raw side those of the second, each keeping its rows as stored.
void changeOneField(benchmark::State& state, Engine engine, bool checked) {
    Site& s = site(engine);
    Connection& conn = s.conn;
    const QString no =
        checked ? QStringLiteral("PC000000000002") : QStringLiteral("PC000000000001");
    auto c = std::make_unique<Contract>(conn, no);
    if (c->header.isEmpty()) {
        c->header.append();
        fill(c->header, headerValues(no));
        c->header.post();
        for (int i = 1; i <= kLines; ++i) {
            c->lines.append();
            fill(c->lines, lineValues(no, i));
            c->lines.post();
        }
        Table::applyUpdates(conn, {&c->lines, &c->header});
        c = std::make_unique<Contract>(conn, no);
    }
    Backend& be = conn.backend();
    const QList<db::ColumnInfo> lineCols = conn.columns(QStringLiteral("dbo.orderb"));
    const QList<db::ColumnInfo> headerCols = conn.columns(QStringLiteral("dbo.ordera"));
    const int quantity = c->lines.fieldIndex(QStringLiteral("quantity"));
    // The raw side's copy of its rows as stored (what the client read), and the header's.
    auto storedRow = [&](Table& t, const QList<db::ColumnInfo>& cols) {
        std::vector<RawValue> where;
        for (int f = 0; f < cols.size(); ++f)
            if (be.comparable(cols.at(f)))
                where.push_back(rawValue(be.toDb(cols.at(f), t.rowValue(t.recNo(), f))));
        return where;
    };
    std::vector<std::vector<RawValue>> rawRows;
    std::vector<double> rawQuantity;
    for (int r = kLines / 2; r < kLines; ++r) {
        c->lines.moveTo(r);
        rawRows.push_back(storedRow(c->lines, lineCols));
        rawQuantity.push_back(c->lines.rowValue(r, quantity).toDouble());
    }
    const std::vector<RawValue> headerWhere = storedRow(c->header, headerCols);
    int quantityWhere = 0;  // quantity's place among the compared columns
    for (int f = 0; f < quantity; ++f) quantityWhere += be.comparable(lineCols.at(f)) ? 1 : 0;

    int update = -1, verify = -1;
    Totals total;
    int k = 0;
    const quint64 sentBefore = conn.statementCount();
    for (auto _ : state) {
        const int r = k % (kLines / 2);
        ++k;
        c->lines.moveTo(r);
        c->lines.edit();
        c->lines.setValue(QStringLiteral("quantity"), c->lines.value("quantity").toDouble() + 1);
        c->lines.post();
        Captured sent;
        if (update < 0)
            conn.setStatementObserver(
                [&](const QString& sql, const QVariantMap&) { sent.texts << sql; });
        const double c0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        if (checked)
            Table::applyUpdates(conn, {&c->lines, &c->header}, {&c->header});
        else
            Table::applyUpdates(conn, {&c->lines});
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = cpuSeconds();
        conn.setStatementObserver(nullptr);
        if (update < 0) {
            update = s.raw->prepare(sent.starting(QStringLiteral("update orderb")));
            if (checked) verify = s.raw->prepare(sent.starting(QStringLiteral("update ordera")));
        }

        std::vector<RawValue> values;
        RawValue q;
        q.kind = RawValue::Real;
        q.d = rawQuantity[r] + 1;
        values.push_back(q);
        values.insert(values.end(), rawRows[r].begin(), rawRows[r].end());
        const double c2 = cpuSeconds();
        const auto t2 = std::chrono::steady_clock::now();
        s.raw->exec(s.raw->begin());
        if (checked && s.raw->run(verify, headerWhere) != 1)
            state.SkipWithError("raw header check found no row");
        if (s.raw->run(update, values) != 1) state.SkipWithError("raw update found no row");
        s.raw->exec("COMMIT");
        const auto t3 = std::chrono::steady_clock::now();
        const double c3 = cpuSeconds();
        rawQuantity[r] += 1;
        rawRows[r][quantityWhere] = q;
        state.SetIterationTime(seconds(t1 - t0));
        total.client += seconds(t1 - t0);
        total.raw += seconds(t3 - t2);
        total.clientCpu += c1 - c0;
        total.rawCpu += c3 - c2;
        ++total.n;
    }
    state.counters["statements"] =
        double(conn.statementCount() - sentBefore) / std::max(total.n, 1);
    total.report(state);
}

// ---- The lock's triggers ----

// A save on the demo with the lock's triggers against the same save on the one without, the
// two sides in turns. prepare builds a side's save off the clock and answers the save itself.
template <class Prepare>
void timeWithAndWithoutLock(benchmark::State& state, Engine engine, bool millis, Prepare prepare) {
    Site& locked = site(engine, Demo::Locked);
    Site& unlocked = site(engine, Demo::Unlocked);
    bench::PairedTimes times;
    for (auto _ : state) {
        double with = 0, without = 0;
        auto timeOne = [&](Site& s, double& t) {
            auto save = prepare(s);
            t = bench::secondsOf(save);
        };
        if (times.secondGoesFirst()) {
            timeOne(unlocked, without);
            timeOne(locked, with);
        } else {
            timeOne(locked, with);
            timeOne(unlocked, without);
        }
        times.add(state, with, without);
    }
    times.report(state, "with_triggers", "without", millis);
    state.counters["triggers_dropped"] = unlocked.droppedTriggers;
}

void BM_SaveNewWithTriggers(benchmark::State& state, Engine engine) {
    // Each side saves a contract of the same number on its own demo.
    std::map<Site*, int> made;
    timeWithAndWithoutLock(state, engine, true, [&](Site& s) {
        const QString no = QStringLiteral("PT%1").arg(++made[&s], 12, 10, QLatin1Char('0'));
        auto c = std::make_shared<Contract>(s.conn, no);
        c->header.append();
        fill(c->header, headerValues(no));
        c->header.post();
        for (int i = 1; i <= kLines; ++i) {
            c->lines.append();
            fill(c->lines, lineValues(no, i));
            c->lines.post();
        }
        return [c, &s] { Table::applyUpdates(s.conn, {&c->lines, &c->header}); };
    });
}

void BM_SaveOneFieldWithTriggers(benchmark::State& state, Engine engine) {
    // One open contract of 200 lines on each demo, a line's quantity changed and saved as the
    // module saves (lines and header, the header checked as read).
    const QString no = QStringLiteral("PC000000000003");
    std::map<Site*, std::unique_ptr<Contract>> contracts;
    std::map<Site*, int> changed;
    timeWithAndWithoutLock(state, engine, false, [&](Site& s) {
        auto& c = contracts[&s];
        if (!c) {
            c = std::make_unique<Contract>(s.conn, no);
            if (c->header.isEmpty()) {
                c->header.append();
                fill(c->header, headerValues(no));
                c->header.post();
                for (int i = 1; i <= kLines; ++i) {
                    c->lines.append();
                    fill(c->lines, lineValues(no, i));
                    c->lines.post();
                }
                Table::applyUpdates(s.conn, {&c->lines, &c->header});
                c = std::make_unique<Contract>(s.conn, no);
            }
        }
        Contract* k = c.get();
        k->lines.moveTo(changed[&s]++ % kLines);
        k->lines.edit();
        k->lines.setValue(QStringLiteral("quantity"), k->lines.value("quantity").toDouble() + 1);
        k->lines.post();
        return [k, &s] { Table::applyUpdates(s.conn, {&k->lines, &k->header}, {&k->header}); };
    });
}

void BM_OneField(benchmark::State& state, Engine engine) {
    changeOneField(state, engine, false);
}
void BM_OneFieldChecked(benchmark::State& state, Engine engine) {
    changeOneField(state, engine, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    corvane::sqlite_procs::install();
    std::vector<std::pair<Engine, const char*>> engines = {{Engine::Sqlite, "sqlite"}};
    if (bench::postgresGiven()) engines.push_back({Engine::Postgres, "postgres"});
    for (const auto& [engine, name] : engines) {
        const std::string n = name;
        benchmark::RegisterBenchmark(("new_contract/" + n).c_str(), BM_NewContract, engine)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(60);
        benchmark::RegisterBenchmark(("one_field/" + n).c_str(), BM_OneField, engine)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(500);
        benchmark::RegisterBenchmark(("one_field_checked/" + n).c_str(), BM_OneFieldChecked, engine)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(500);
        benchmark::RegisterBenchmark(("save_with_triggers/new_contract/" + n).c_str(),
                                     BM_SaveNewWithTriggers, engine)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(60);
        benchmark::RegisterBenchmark(("save_with_triggers/one_field/" + n).c_str(),
                                     BM_SaveOneFieldWithTriggers, engine)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(500);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const db::DbError& e) {
        fprintf(stderr, "%s %s\n", qPrintable(e.message()), qPrintable(e.detail()));
        return 1;
    }
    benchmark::Shutdown();
    for (auto& perEngine : sites)
        for (auto& s : perEngine) s.reset();
    return 0;
}
