// Goods taken over from a 1,000-line export contract. "添加所有货号" as the data module runs
// it (the INSERT ... SELECT and the lines read again) against the engine's own time for the
// same two statements through its C API, on the module's own connection, in the same
// iteration; the ratio is module time / engine time. And the insert panel: opening it on the
// export contract and one double-click adding one line, each timed on its own.
//
// SQLite always; PostgreSQL too when CORVANE_TEST_PG (postgres://HOST:PORT) and
// CORVANE_TEST_PG_USER are set (its demo databases are made under a prefix of this process
// and dropped at the end).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "apps/db/seed.h"
#include "apps/db/store.h"
#include "bench_support.h"
#include "data/data_module.h"
#include "demo_company.h"
#include "host/startup.h"
#include "platform/db/backend.h"
#include "platform/db/statements.h"
#include "platform/prompt/dialogs.h"
#include "raw_engine.h"
#include "sql/sqlite/procedures.h"
#include "state/host_record.h"
#include "state/main_state.h"

using namespace corvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLines = 1000;
constexpr int kClicks = 50;
const QString kContract = QStringLiteral("PS101E26000001");
const QString kExport = QStringLiteral("EX-BENCH-1000");

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The statement and its bound values as the module sends them.
struct Statement {
    QString sql;
    QVariantMap binds;
};

// The demo company on one engine, the export contract of 1,000 lines, S101's own contract
// on it without lines, and a data module showing that contract with input enabled.
struct Company : bench::DemoCompany {
    explicit Company(bool pg) : DemoCompany(pg) {
        fill();
        show(kContract);
        if (dm.tbA.recordCount() != 1 || dm.TbB.recordCount() != 0)
            throw std::runtime_error("the contract is not shown without lines");
    }

    void fill() {
        {
            QSqlDatabase db = bench::openDemoLibrary(dir, target, postgres);
            QSqlQuery q(db);
            auto run = [&](const QString& sql, const QVariantList& binds) {
                bench::runBound(q, sql, binds);
            };
            db.transaction();
            run(QStringLiteral("insert into contracta (numc, saler, depart, trade_method, "
                               "isdrawback, isprint_goodno) values (?, 'S101', '01', 'A', 'Y', "
                               "'N')"),
                {kExport});
            for (int i = 1; i <= kLines; ++i)
                run(QStringLiteral("insert into contractb (numc, goodno, chinese_description, "
                                   "quantity, unit, buy_price, hscode, drawback_rate, "
                                   "Isprint_quantity, sequence, comments) values (?, ?, ?, ?, "
                                   "'PCS', ?, '6203423000', 13, ?, ?, ?)"),
                    {kExport, QStringLiteral("G%1").arg(i, 5, 10, QLatin1Char('0')),
                     i % 10 == 0 ? QVariant() : QVariant(QStringLiteral("男裤%1").arg(i)),
                     double(10 + i % 7), 3.5 + (i % 13) * 0.25,
                     i % 5 == 0 ? QStringLiteral("N") : QStringLiteral("Y"), i * 10,
                     QStringLiteral("备注%1").arg(i)});
            run(QStringLiteral("update ordera set numc=? where rtrim(orderno)=?"),
                {kExport, kContract});
            run(QStringLiteral("delete from orderb where rtrim(orderno)=?"), {kContract});
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase("bench-fill");
    }

    // What "添加所有货号" sends with both boxes ticked: the statement as the module assembles
    // it from the catalog, and the lines read again as the lines' table reads them.
    std::pair<Statement, Statement> moduleStatements() {
        using namespace db::stmt;
        Statement insert;
        for (QLatin1String part :
             {insertAllInto, insertAllPriceColumns, insertAllCommentColumn, insertAllSelect,
              insertAllPriceValues, insertAllCommentValue, insertAllFrom})
            insert.sql += dm.dbOrd.statement(part);
        insert.binds = {
            {QStringLiteral("orderno"), dm.tbA.value(QStringLiteral("orderno"))},
            {QStringLiteral("numc"), dm.tbA.value(QStringLiteral("numc"))},
            {QStringLiteral("default_description"), state::mainState().default_description}};

        db::Backend& be = dm.dbOrd.backend();
        const QList<db::ColumnInfo>& columns = dm.dbOrd.columns(QStringLiteral("dbo.orderb"));
        QStringList select;
        db::ColumnInfo key, sequence;
        for (const db::ColumnInfo& c : columns) {
            select << be.selectColumn(c);
            if (c.name.compare(QLatin1String("orderno"), Qt::CaseInsensitive) == 0) key = c;
            if (c.name.compare(QLatin1String("sequence"), Qt::CaseInsensitive) == 0) sequence = c;
        }
        Statement lines;
        lines.sql =
            QStringLiteral("select %1 from %2 where %3 = :mk0 order by %3,%4")
                .arg(select.join(QLatin1Char(',')), be.tableRef(QStringLiteral("dbo.orderb")),
                     be.quoteName(key.name), be.quoteName(sequence.name));
        lines.binds = {
            {QStringLiteral("mk0"), be.toDb(key, dm.tbA.value(QStringLiteral("orderno")))}};
        return {insert, lines};
    }

    void deleteLines() {
        const Statement del{
            QStringLiteral("delete from orderb where rtrim(orderno) = rtrim(:orderno)"),
            {{QStringLiteral("orderno"), dm.tbA.value(QStringLiteral("orderno"))}}};
        engine->run(del.sql, del.binds);
    }
};

std::unique_ptr<Company> companies[2];

Company& company(bool pg) {
    auto& c = companies[pg ? 1 : 0];
    if (!c) c = std::make_unique<Company>(pg);
    return *c;
}

// On SQLite the statements the module really prepared are read back from the engine and
// must be the benchmark's own: else the comparison would time something else.
std::vector<std::string> traced;
int traceStatement(unsigned, void*, void* stmt, void*) {
    traced.emplace_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
    return 0;
}

void BM_AddAllGoods(benchmark::State& state) {
    const bool pg = state.range(0) == 1;
    if (pg && !bench::postgresGiven()) {
        state.SkipWithError("CORVANE_TEST_PG / CORVANE_TEST_PG_USER not set");
        for (auto _ : state) {
        }
        return;
    }
    Company& c = company(pg);
    const ImportOptions both{.readPrice = true, .readComment = true};
    const auto [insert, lines] = c.moduleStatements();
    // Prepared once; each iteration binds the values again.
    const int insertStmt = c.engine->prepare(insert.sql), linesStmt = c.engine->prepare(lines.sql);
    const auto insertValues = c.engine->values(insertStmt, insert.binds);
    const auto linesValues = c.engine->values(linesStmt, lines.binds);

    if (!pg) {
        sqlite3* db =
            *static_cast<sqlite3* const*>(c.dm.dbOrd.database().driver()->handle().data());
        traced.clear();
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, nullptr);
        c.dm.btInsertAllClick(both);
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        auto sent = [&](const Statement& st) {
            for (const std::string& t : traced)
                if (t == st.sql.toStdString()) return true;
            return false;
        };
        if (!sent(insert) || !sent(lines)) {
            state.SkipWithError("the module sent other statements than the benchmark runs");
            for (auto _ : state) {
            }
            return;
        }
        c.dm.tbA.cancel();
        c.deleteLines();
    }

    double module = 0, engine = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int added = c.dm.btInsertAllClick(both);
        const auto t1 = Clock::now();
        if (added != kLines || c.dm.TbB.recordCount() != kLines) {
            state.SkipWithError("the module did not add every line");
            break;
        }
        c.dm.tbA.cancel();
        c.deleteLines();

        const auto t2 = Clock::now();
        c.engine->run(insertStmt, insertValues);
        c.engine->run(linesStmt, linesValues);
        const auto t3 = Clock::now();
        c.deleteLines();

        const double m = seconds(t0, t1);
        module += m;
        engine += seconds(t2, t3);
        state.SetIterationTime(m);
    }
    if (state.iterations() == 0) return;
    state.SetLabel(pg ? "postgres" : "sqlite");
    state.counters["engine_ms"] = engine / double(state.iterations()) * 1e3;
    state.counters["ratio"] = engine > 0 ? module / engine : 0;
}
BENCHMARK(BM_AddAllGoods)
    ->ArgName("pg")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The insert panel: opening it reads the export contract's 1,000 lines; each double-click
// then adds the line under the cursor to the contract's lines.
void BM_InsertPanel(benchmark::State& state) {
    const bool pg = state.range(0) == 1;
    if (pg && !bench::postgresGiven()) {
        state.SkipWithError("CORVANE_TEST_PG / CORVANE_TEST_PG_USER not set");
        for (auto _ : state) {
        }
        return;
    }
    Company& c = company(pg);
    const ImportOptions both{.readPrice = true, .readComment = true};
    // Lines the other benchmark left in the cache are read again: the contract has none.
    c.dm.TbB.close();
    c.dm.TbB.open();
    double open = 0, clicks = 0, slowest = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!c.dm.DBNavigator4BeforeInsert() || c.dm.QrS_Detail.recordCount() != kLines) {
            state.SkipWithError("the insert panel did not open on the export lines");
            break;
        }
        const auto t1 = Clock::now();
        open += seconds(t0, t1);
        for (int i = 0; i < kClicks; ++i) {
            c.dm.QrS_Detail.moveTo(i * (kLines / kClicks));
            const auto a = Clock::now();
            c.dm.DBGrid5DblClick(both);
            const auto b = Clock::now();
            clicks += seconds(a, b);
            slowest = std::max(slowest, seconds(a, b));
        }
        const auto t2 = Clock::now();
        if (c.dm.TbB.recordCount() != kClicks) {
            state.SkipWithError(("the double-clicks did not add a line each: " +
                                 std::to_string(c.dm.TbB.recordCount()))
                                    .c_str());
            break;
        }
        state.SetIterationTime(seconds(t1, t2) / kClicks);
        // Back to the contract without lines, neither saved.
        c.dm.TbB.cancel();
        c.dm.tbA.cancel();
        c.dm.TbB.cancelUpdates();
        c.dm.TbB.close();
        c.dm.TbB.open();
    }
    if (state.iterations() == 0) return;
    state.SetLabel(pg ? "postgres" : "sqlite");
    state.counters["open_ms"] = open / double(state.iterations()) * 1e3;
    state.counters["click_ms"] = clicks / double(state.iterations() * kClicks) * 1e3;
    state.counters["slowest_click_ms"] = slowest * 1e3;
}
// Each iteration opens the panel once and clicks 50 times: a fixed count keeps the run short.
BENCHMARK(BM_InsertPanel)
    ->ArgName("pg")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    sqlite_procs::install();
    bench::SilentDialogs dialogs;
    prompt::setDialogs(&dialogs);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& c : companies) c.reset();
    prompt::setDialogs(nullptr);
    return 0;
}
