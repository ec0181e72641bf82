// Whether the module's start stays flat as the library grows: the start (dllmain to the window
// shown with the first contract) on 10,000, 100,000 and 1,000,000 contracts on SQLite (up to
// 300,000 on PostgreSQL, the server CORVANE_TEST_PG / CORVANE_TEST_PG_USER name), each
// against the engine's own C API running the very statements the start sent, and the peak
// resident memory of corvane-host started on the same library. The summary ends with each
// size's start against the start on 10,000 contracts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "data/data_module.h"
#include "library_site.h"
#include "sql/sqlite/procedures.h"

using namespace corvane;
using namespace corvane::bench;
using host::Module;

namespace {

// Median module start by engine and size, for the notes at the end.
std::map<std::pair<bool, int>, double>& starts() {
    static std::map<std::pair<bool, int>, double> s;
    return s;
}

void BM_Start(benchmark::State& state, const Case& c, int contracts) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, contracts);
        Module& m = recordedModule();
        // One start off the clock: the library's files in the page cache, the window built.
        closeModule();
        m.dllmain(&lib.para);
        betweenActions();
        Pair pair;
        timeStarts(state, c, lib, contracts, pair);
        pair.report(state, c, true);
        if (pair.n() > 0) starts()[{c.postgres, contracts}] = Pair::median(pair.module);
    });
}

void BM_HostPeakRss(benchmark::State& state, const Case& c, int contracts) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, contracts);
        closeModule();  // the library's files and sessions to the child alone
        long kib = 0;
        for (auto _ : state) {
            const double t = timed([&] { kib = hostPeakRss(lib); });
            state.SetIterationTime(t);
        }
        state.counters["peak_rss_MiB"] = kib / 1024.0;
        char line[160];
        std::snprintf(line, sizeof line, ": corvane-host on %d contracts, peak RSS %.1f MiB",
                      contracts, kib / 1024.0);
        addNote(c.name + line);
    });
}

void registerCases(bool postgres) {
    auto add = [&](const std::string& name, auto fn, auto... args) {
        return registerCase(postgres, name, fn, args...);
    };
    const std::vector<int> sizes = postgres ? std::vector<int>{10000, 100000, 300000}
                                            : std::vector<int>{10000, 100000, 1000000};
    // Smallest first: each library grows from the one before.
    for (const int n : sizes) {
        add("start_" + std::to_string(n), BM_Start, n)->Iterations(10);
        add("host_peak_rss_" + std::to_string(n), BM_HostPeakRss, n)->Iterations(1);
    }
}

void noteGrowth() {
    for (const bool pg : {false, true}) {
        const auto base = starts().find({pg, 10000});
        if (base == starts().end()) continue;
        for (const auto& [key, t] : starts()) {
            if (key.first != pg || key.second == 10000) continue;
            char line[160];
            std::snprintf(line, sizeof line,
                          "%s: start on %d contracts %.1f ms = %.2fx the start on 10,000 (%.1f ms)",
                          pg ? "postgres" : "sqlite", key.second, t * 1e3, t / base->second,
                          base->second * 1e3);
            addNote(line);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return runLibraryBenchmarks(argc, argv, registerCases, noteGrowth);
}
