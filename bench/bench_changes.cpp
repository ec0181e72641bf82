// The comparison of a contract of 500 lines with its archived version, every line's price
// changed since: both versions read through the data module's version reader and compared
// (contract_diff::compare), against the very statements the reader sent, with their values,
// through the engine's own C API (sqlite3, libpq), every column of every row read. The two
// sides take turns, the engine first in every other iteration.
//
//   compare_500_lines  module and engine time (medians) and their ratio; compare_only_ms
//                      and read_current_ms split the module's time
//
// The PostgreSQL case runs when CORVANE_TEST_PG (and CORVANE_TEST_PG_USER) name a server.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/db/seed.h"
#include "bench_support.h"
#include "data/contract_diff.h"
#include "data/contract_versions.h"
#include "paired_times.h"
#include "platform/db/backend.h"
#include "platform/db/connection.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "raw_engine.h"
#include "sql/sqlite/procedures.h"

using namespace corvane;
using bench::RawDb;
using bench::RawValue;
using db::Engine;

namespace {

constexpr int kLines = 500;
const QString kOrderno = QStringLiteral("PS101E26000001");

struct Sent {
    QString sql;
    QVariantMap binds;
};

// The demo with the contract of 500 lines archived and then every price raised.
struct Library {
    Engine engine;
    QTemporaryDir dir;
    seed::Target target;
    db::Connection conn{QStringLiteral("dbOrd")};
    std::unique_ptr<RawDb> raw;
    std::vector<Sent> sent;

    explicit Library(Engine e) : engine(e) {
        target = bench::createDemo(dir, engine == Engine::Postgres);
        conn.params() << QStringLiteral("SERVER NAME=") + target.server
                      << QStringLiteral("DATABASE NAME=") + target.dbOrder
                      << QStringLiteral("USER NAME=") + target.user
                      << QStringLiteral("HOST NAME=BENCH")
                      << QStringLiteral("OPEN MODE=READ/WRITE");
        conn.open();
        const QVariantMap no{{QStringLiteral("no"), kOrderno}};
        conn.run(QStringLiteral("delete from orderb where rtrim(orderno)=:no"), no);
        for (int i = 1; i <= kLines; ++i) {
            QVariantMap line = bench::lineValues(gbk::padFixed(kOrderno, 16), i);
            conn.run(QStringLiteral("insert into orderb(") + line.keys().join(QLatin1Char(',')) +
                         QStringLiteral(") values(:") + line.keys().join(QStringLiteral(",:")) +
                         QLatin1Char(')'),
                     line);
        }
        conn.backend().callProcedure(
            conn, db::stmt::order_update_archieve,
            {{QStringLiteral("@update_numc"), kOrderno}, {QStringLiteral("@user_name"), "张伟"}});
        conn.run(QStringLiteral("update orderb set price=price+1, amount=quantity*(price+1)"
                                " where rtrim(orderno)=:no"),
                 no);
        conn.setStatementObserver([this](const QString& sql, const QVariantMap& b) {
            sent.push_back({sql, b});
        });
        raw = RawDb::open(target, target.dbOrder, true);
    }
    ~Library() {
        raw.reset();
        conn.close();
        bench::dropDemo(target, engine == Engine::Postgres);
    }

    // The module's side: the archived copy and the contract now, read and compared.
    contract_diff::Difference compare() {
        return contract_diff::compare(contract_diff::readArchived(conn, kOrderno, 1),
                                      contract_diff::readCurrent(conn, kOrderno));
    }
};

void BM_Compare500Lines(benchmark::State& state, Engine engine) {
    try {
        Library lib(engine);
        // Once to learn what the reading sends, and that every line shows as changed.
        lib.sent.clear();
        if (lib.compare().changed != kLines)
            throw std::runtime_error("not every line shows as changed");
        std::vector<std::pair<int, std::vector<RawValue>>> steps;
        for (const Sent& s : lib.sent) {
            const int stmt = lib.raw->prepare(s.sql);
            steps.push_back({stmt, lib.raw->values(stmt, s.binds)});
        }
        long long engineRows = 0;
        bench::PairedTimes times;
        for (auto _ : state) {
            double module = 0, engineTime = 0;
            auto moduleSide = [&] {
                int changed = 0;
                module = bench::secondsOf([&] { changed = lib.compare().changed; });
                if (changed != kLines) throw std::runtime_error("the comparison lost lines");
            };
            auto engineSide = [&] {
                engineTime = bench::secondsOf([&] {
                    engineRows = 0;
                    for (const auto& [stmt, values] : steps)
                        engineRows += lib.raw->run(stmt, values);
                });
            };
            if (times.secondGoesFirst()) {
                engineSide();
                moduleSide();
            } else {
                moduleSide();
                engineSide();
            }
            times.add(state, module, engineTime);
        }
        // Where the module's time goes: the comparison of versions already read, and one
        // version read.
        {
            const auto a = contract_diff::readArchived(lib.conn, kOrderno, 1);
            const auto b = contract_diff::readCurrent(lib.conn, kOrderno);
            std::vector<double> t;
            for (int i = 0; i < 20; ++i)
                t.push_back(bench::secondsOf([&] { contract_diff::compare(a, b); }));
            state.counters["compare_only_ms"] = bench::PairedTimes::median(t) * 1e3;
            std::vector<double> r;
            for (int i = 0; i < 20; ++i)
                r.push_back(
                    bench::secondsOf([&] { contract_diff::readCurrent(lib.conn, kOrderno); }));
            state.counters["read_current_ms"] = bench::PairedTimes::median(r) * 1e3;
            std::vector<double> ra;
            for (int i = 0; i < 20; ++i)
                ra.push_back(
                    bench::secondsOf([&] { contract_diff::readArchived(lib.conn, kOrderno, 1); }));
            state.counters["read_archived_ms"] = bench::PairedTimes::median(ra) * 1e3;
        }
        state.counters["statements"] = double(steps.size());
        state.counters["rows"] = double(engineRows);
        times.report(state, "module", "engine", true);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    sqlite_procs::install();
    std::vector<std::pair<Engine, const char*>> engines = {{Engine::Sqlite, "sqlite"}};
    if (bench::postgresGiven()) engines.push_back({Engine::Postgres, "postgres"});
    for (const auto& [engine, name] : engines)
        benchmark::RegisterBenchmark((std::string("compare_500_lines/") + name).c_str(),
                                     BM_Compare500Lines, engine)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(60);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
