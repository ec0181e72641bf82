#pragma once
// What the library benchmark's cases share: the libraries of bulk contracts on each engine,
// the module on screen with one of them, what the module's connections send, the engine's
// run of the same statements, and the paired times with the summary they end in.
#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/db/seed.h"
#include "bench_support.h"
#include "host/module.h"
#include "raw_engine.h"
#include "state/tdll_para.h"

namespace corvane {
class DataModule;
}

namespace corvane::bench {

template <class F>
double timed(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- What the module sends ----

// A statement as a connection of the module sent it: 0 dbOrd, 1 dbOrdPub, 2 OrdMISKer.
struct Sent {
    int conn = -1;
    QString sql;
    QVariantMap binds;
    bool operator==(const Sent&) const = default;
};

// Collects what the module's three connections send between begin() and end().
class Recorder {
  public:
    void install(DataModule& dm);
    void begin();
    std::vector<Sent> end();

  private:
    DataModule* installed_ = nullptr;
    bool on_ = false;
    std::vector<Sent> sent_;
};
Recorder& recorder();

// Prints the statements of a case (with CORVANE_BENCH_SHOW=1), for a look at what it sends.
void showStatements(const std::string& what, const std::vector<Sent>& sent);

// ---- The libraries and the module ----

// The demo company with contracts added in bulk (three lines each), grown as the cases need
// it, and the engine's own connections to its databases.
struct Library {
    bool postgres;
    QTemporaryDir dir;
    seed::Target target;
    int grown = 0;          // contracts added in bulk for the sizes asked
    QString newContract;    // the one added after them (refresh_key_list)
    state::Tdll_para para;  // the record dllmain gets: S101 on the whole company
    std::array<std::unique_ptr<RawDb>, 3> engines;

    explicit Library(bool pg);
    ~Library();
    void growTo(int contracts);
    // The database a connection of the module (0, 1, 2 as in Sent) works on.
    QString databaseOf(int conn) const;
    // The engine's own connection to that database.
    RawDb& engine(int conn);
};

// The library of an engine with at least contracts added in bulk; a larger one is made anew.
Library& library(bool postgres, int contracts);
// Closes the module and drops every library (PostgreSQL databases included).
void dropLibraries();

// The module, its statement recorder installed.
host::Module& recordedModule();
// The module on screen with this library, started when it is not.
host::Module& showLibrary(Library& lib);
// Notes that the module was just started with lib by the caller.
void startedWith(Library& lib);
// Closes the module's window (its connections with it).
void closeModule();
// What the event loop does between two actions of the user (painting the window, posted
// events), off the clock: the figures are the actions themselves.
void betweenActions();
// A round trip on a connection, off the clock, right before a side is timed: both sides of a
// pair then come to a server process that has been idle equally long (a PostgreSQL backend
// left idle for longer answers its next statement slower).
void wake(RawDb& db);

// ---- The engine's side ----

// Statements prepared on the engine's connections with their values, ready to run.
struct Replay {
    struct Step {
        RawDb* db;
        int stmt;
        std::vector<RawValue> values;
    };
    std::vector<Step> steps;
    void run() const {
        for (const Step& s : steps) s.db->run(s.stmt, s.values);
    }
};
// The statements on the library's engine connections, with the values the module sent.
Replay replayOf(Library& lib, const std::vector<Sent>& sent);

// ---- Times and the summary ----

// A case on one engine, by the name it is listed under.
struct Case {
    bool postgres;
    std::string name;
};

// The two sides' times over a case's iterations. Each side's figure is its median: other
// work on the machine lands on single iterations, and the median leaves those out.
struct Pair {
    std::vector<double> module, engine;
    int n() const { return int(module.size()); }
    // Module and engine take turns: the engine goes first in the odd iterations.
    bool engineFirst() const { return n() % 2 == 1; }
    void add(benchmark::State& state, double m, double e);
    static double median(std::vector<double> v);
    // Counters in milliseconds or microseconds, and the summary's row. A case timed under
    // more than one condition or against more than one yardstick names them; the counters
    // then carry the condition and the yardstick in their names.
    void report(benchmark::State& state, const Case& c, bool millis,
                const std::string& condition = {}, const std::string& yardstick = "engine") const;
};

// Registers fn as NAME/sqlite or NAME/postgres with its Case and args, timed by hand in
// milliseconds.
template <class F, class... Args>
benchmark::internal::Benchmark* registerCase(bool postgres, const std::string& name, F fn,
                                             Args... args) {
    const std::string full = name + (postgres ? "/postgres" : "/sqlite");
    return benchmark::RegisterBenchmark(full.c_str(), fn, Case{postgres, full}, args...)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// A line under the summary.
void addNote(const std::string& note);
// The table of every case's module time, engine time and ratio, and the notes.
void printSummary();

// Stops a case with the reason; true when it did.
bool failed(benchmark::State& state, const std::string& why);
// Messages would stop the clock on a modal box: the benchmark's dialogs count them.
SilentDialogs& silentDialogs();

// A case in a guard: what goes wrong ends the case with its message, not the run, and so
// does a message of the module.
template <class F>
void guarded(benchmark::State& state, F&& body) {
    const int shownBefore = silentDialogs().shown;
    try {
        body();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    if (silentDialogs().shown != shownBefore) state.SkipWithError("the module showed a message");
}

// ---- The start ----

// What the engine does for a start: opens the three connections, prepares and runs every
// statement the start sent on its own connection. The connections close after the clock.
double engineStart(Library& lib, const std::vector<Sent>& sent);
// Times the module's start (dllmain to the window with the first contract) on lib against
// engineStart of the very statements it sent, the two taking turns, into pair; stops at the
// first start that fails or sends other statements. Counts statements and contracts.
void timeStarts(benchmark::State& state, const Case& c, Library& lib, int contracts, Pair& pair);

// ---- The program ----

// A library benchmark's main: the QApplication on the offscreen platform, the embedded
// procedures, silent dialogs; the cases registered for SQLite and, when a server is given,
// PostgreSQL; run; atEnd adds its notes; the libraries dropped and the summary printed.
// Started again as --peak-rss-of PROGRAM ARGS..., it only measures that program.
int runLibraryBenchmarks(int argc, char** argv, void (*registerCases)(bool postgres),
                         const std::function<void()>& atEnd);

// ---- The host's memory ----

// Peak resident memory in KiB of corvane-host started on the library and closed again.
long hostPeakRss(const Library& lib);
// The benchmark started again as --peak-rss-of PROGRAM ARGS...: runs it, prints its peak.
int peakRssOf(char** argv);

}  // namespace corvane::bench
