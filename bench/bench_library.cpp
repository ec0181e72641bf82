// Whether the module moves and starts at the engine's own speed, on large libraries, on
// SQLite and on PostgreSQL (the server CORVANE_TEST_PG / CORVANE_TEST_PG_USER name; skipped
// when they are not set). Every figure is a ratio measured in the same run: the real module
// and its main window (offscreen, started through host::Module) against the engine's own C
// API running the very statements the module sent for the same work, as the connections'
// statement observer saw them with their values, prepared once and bound again for every
// run, every column of every row read. Module and engine take turns in each iteration, the
// module first in even iterations and the engine first in odd ones, so that drift of the
// machine and warm caches favour neither.
//
//   navigate_{next,prior,first,last,selector}  one move on 100,000 contracts of 3 lines
//   start_N           dllmain to the window shown with the first contract, N contracts;
//                     the engine opens the three connections and runs every statement
//   refresh_key_list  the key list read again after a new contract (100,000 contracts)
//   save_one_field    a one-field change of the shown contract saved
//   host_peak_rss     corvane-host started on 100,000 contracts: its peak resident memory
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "apps/db/seed.h"
#include "apps/db/store.h"
#include "bench_support.h"
#include "data/datamodule.h"
#include "data/key_list.h"
#include "editor/fmmain.h"
#include "host/module.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "raw_engine.h"
#include "sql/sqlite/procedures.h"
#include "state/mainstate.h"

using namespace corvane;
using bench::RawDb;
using bench::RawValue;
using host::Module;

namespace {

constexpr int kLibrary = 100000;
constexpr int kNoConnection = -1;

using Clock = std::chrono::steady_clock;

template <class F>
double timed(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ---- What the module sends ----

// A statement as a connection of the module sent it: 0 dbOrd, 1 dbOrdPub, 2 OrdMISKer.
struct Sent {
    int conn = kNoConnection;
    QString sql;
    QVariantMap binds;
    bool operator==(const Sent&) const = default;
};

// Collects what the module's three connections send while it is on.
class Recorder {
  public:
    void install(DataModule& dm) {
        if (installed_ == &dm) return;
        db::Connection* conns[] = {&dm.dbOrd, &dm.dbOrdPub, &dm.OrdMISKer};
        for (int i = 0; i < 3; ++i)
            conns[i]->setStatementObserver([this, i](const QString& sql, const QVariantMap& b) {
                if (on_) sent_.push_back({i, sql, b});
            });
        installed_ = &dm;
    }
    void begin() {
        sent_.clear();
        on_ = true;
    }
    std::vector<Sent> end() {
        on_ = false;
        return std::exchange(sent_, {});
    }

  private:
    DataModule* installed_ = nullptr;
    bool on_ = false;
    std::vector<Sent> sent_;
};

Recorder recorder;

// The statements as text, for a look at what a case sends (CORVANE_BENCH_SHOW=1).
void show(const char* what, const std::vector<Sent>& sent) {
    if (qEnvironmentVariableIsEmpty("CORVANE_BENCH_SHOW")) return;
    std::fprintf(stderr, "-- %s: %zu statements\n", what, sent.size());
    for (const Sent& s : sent) {
        QStringList binds;
        for (auto it = s.binds.begin(); it != s.binds.end(); ++it)
            binds << it.key() + QLatin1Char('=') + it.value().toString();
        std::fprintf(stderr, "  [%d] %s  {%s}\n", s.conn, qPrintable(s.sql.simplified()),
                     qPrintable(binds.join(QStringLiteral(", "))));
    }
}

// ---- The libraries ----

bench::SilentDialogs dialogs;

struct Library;
Library* shownLibrary = nullptr;  // the library the module on screen was started with

void closeModule() {
    if (Module::onScreen()) Module::instance()->fmMain()->close();
    QApplication::processEvents();
    shownLibrary = nullptr;
}

// What the event loop does between two actions of the user (painting the window, posted
// events), off the clock: the figures are the actions themselves.
void betweenActions() {
    QApplication::processEvents();
}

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

    explicit Library(bool pg) : postgres(pg) {
        target = bench::createDemo(dir, postgres);
        para = bench::wholeCompanyRecord(target).raw();
        const QByteArray name = gbk::encode(QStringLiteral("张伟"));
        para.user_name =
            state::countedNew(name.constData(), static_cast<std::int32_t>(name.size()));
    }
    ~Library() {
        for (auto& e : engines) e.reset();
        state::countedRelease(para.user_name);
        bench::dropDemo(target, postgres);
    }

    const char* engineName() const { return postgres ? "postgres" : "sqlite"; }

    void growTo(int contracts) {
        if (contracts <= grown) return;
        closeModule();
        QElapsedTimer t;
        t.start();
        seed::bulkFill(target, contracts - grown);
        std::fprintf(stderr, "%s: %d contracts added in %.1f s\n", engineName(), contracts - grown,
                     t.elapsed() / 1000.0);
        grown = contracts;
    }

    QString databaseOf(int conn) const {
        return conn == 0 ? target.dbOrder : conn == 1 ? target.dbPubdict : target.dbMiskernel;
    }
    // The engine's own connection to the database a connection of the module works on.
    RawDb& engine(int conn) {
        auto& e = engines.at(conn);
        if (!e) e = RawDb::open(target, databaseOf(conn), conn == 1);
        return *e;
    }
};

std::unique_ptr<Library> libraries[2];

// The library of an engine with at least contracts added in bulk; a larger one is made anew.
Library& library(bool postgres, int contracts) {
    auto& lib = libraries[postgres ? 1 : 0];
    if (lib && lib->grown > contracts) {
        closeModule();
        lib.reset();
    }
    if (!lib) lib = std::make_unique<Library>(postgres);
    lib->growTo(contracts);
    return *lib;
}

// The module on screen with this library, started when it is not.
Module& showLibrary(Library& lib) {
    Module& m = Module::ensure();
    recorder.install(*m.fmdata());
    if (Module::onScreen() && shownLibrary != &lib) closeModule();
    if (!Module::onScreen()) {
        m.dllmain(&lib.para);
        if (!Module::onScreen()) throw std::runtime_error(Module::lastError());
        shownLibrary = &lib;
    }
    return m;
}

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

Replay replayOf(Library& lib, const std::vector<Sent>& sent) {
    Replay r;
    for (const Sent& s : sent) {
        RawDb& db = lib.engine(s.conn);
        const int stmt = db.prepare(s.sql);
        if (db.positional(stmt))
            throw std::runtime_error("a prepared statement without its values: " +
                                     s.sql.toStdString());
        r.steps.push_back({&db, stmt, db.values(stmt, s.binds)});
    }
    return r;
}

// ---- Times and the summary ----

struct Row {
    std::string name;
    double module, engine;  // in unit
    const char* unit;
};
std::vector<Row> summary;
std::vector<std::string> notes;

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
    void add(benchmark::State& state, double m, double e) {
        module.push_back(m);
        engine.push_back(e);
        state.SetIterationTime(m);
    }
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t h = v.size() / 2;
        return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
    }
    // Counters in milliseconds or microseconds, and the summary's row.
    void report(benchmark::State& state, const Case& c, bool millis) const {
        if (module.empty()) return;
        const double scale = millis ? 1e3 : 1e6;
        const char* unit = millis ? "ms" : "us";
        const double m = median(module) * scale, e = median(engine) * scale;
        state.counters[std::string("module_") + unit] = m;
        state.counters[std::string("engine_") + unit] = e;
        state.counters["ratio"] = e > 0 ? m / e : 0;
        summary.push_back({c.name, m, e, unit});
    }
};

// Stops a case with the reason; true when it did.
bool failed(benchmark::State& state, const std::string& why) {
    state.SkipWithError(why.c_str());
    return true;
}

// A module case in a guard: what goes wrong ends the case with its message, not the run.
template <class F>
void guarded(benchmark::State& state, F&& body) {
    const int shownBefore = dialogs.shown;
    try {
        body();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    if (dialogs.shown != shownBefore) state.SkipWithError("the module showed a message");
}

// ---- Navigation ----

enum class Move { Next, Prior, First, Last, Selector };

// The statements of a move as the last one of its kind sent them, with the number of the
// contract it showed replaced by the one this move will show (blank padding kept).
std::vector<Sent> renumbered(std::vector<Sent> sent, const QString& from, const QString& to) {
    for (Sent& s : sent)
        for (QVariant& v : s.binds) {
            if (v.typeId() != QMetaType::QString || gbk::rtrim(v.toString()) != from) continue;
            const qsizetype width = v.toString().size();
            v = to + QString(std::max<qsizetype>(0, width - to.size()), QLatin1Char(' '));
        }
    return sent;
}

void BM_Navigate(benchmark::State& state, const Case& c, Move move) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, kLibrary);
        Module& m = showLibrary(lib);
        TfmMain* w = m.fmMain();
        db::Query& key = m.fmdata()->qrKey;
        auto* selector = w->findChild<QComboBox*>(QStringLiteral("vwKey"));
        const int rows = key.recordCount();
        const int orderno = key.fieldIndex(QStringLiteral("orderno"));
        auto numberAt = [&](int row) { return gbk::rtrim(key.rowValue(row, orderno).toString()); };
        int far = rows / 3;
        // Puts the list where the move starts (not timed); answers the row it leads to.
        auto setUp = [&]() -> int {
            far = 1 + (far + 37411) % (rows - 2);  // never the first or the last
            switch (move) {
                case Move::Next:
                    if (key.recNo() >= rows - 1) w->tbfirstClick();
                    return key.recNo() + 1;
                case Move::Prior:
                    if (key.recNo() <= 0) w->tblastClick();
                    return key.recNo() - 1;
                case Move::First:
                    selector->setCurrentIndex(far);
                    return 0;
                case Move::Last:
                    selector->setCurrentIndex(far);
                    return rows - 1;
                case Move::Selector:
                    return far;
            }
            return -1;
        };
        auto doMove = [&](int target) {
            switch (move) {
                case Move::Next:
                    return w->tbnextClick();
                case Move::Prior:
                    return w->tbpriorClick();
                case Move::First:
                    return w->tbfirstClick();
                case Move::Last:
                    return w->tblastClick();
                case Move::Selector:
                    return selector->setCurrentIndex(target);
            }
        };
        // One move first to learn its statements.
        int target = setUp();
        recorder.begin();
        doMove(target);
        std::vector<Sent> last = recorder.end();
        QString lastShown = numberAt(target);
        show(c.name.c_str(), last);

        Pair pair;
        for (auto _ : state) {
            target = setUp();
            const QString number = numberAt(target);
            const std::vector<Sent> expected = renumbered(last, lastShown, number);
            const bool engineFirst = pair.n() % 2 == 1;
            double engine = 0;
            if (engineFirst) {
                const Replay r = replayOf(lib, expected);
                engine = timed([&] { r.run(); });
            }
            recorder.begin();
            const double module = timed([&] { doMove(target); });
            last = recorder.end();
            betweenActions();
            lastShown = number;
            if (key.recNo() != target && failed(state, "the key list did not move")) break;
            if (gbk::rtrim(m.fmdata()->tbA.field(QStringLiteral("orderno")).text()) != number &&
                failed(state, "the header did not follow the key list"))
                break;
            if (last != expected &&
                failed(state, "the move sent other statements than the one before it"))
                break;
            if (!engineFirst) {
                const Replay r = replayOf(lib, last);
                engine = timed([&] { r.run(); });
            }
            pair.add(state, module, engine);
        }
        state.counters["statements"] = double(last.size());
        pair.report(state, c, false);
    });
}

// ---- Start ----

// What the engine does for a start: opens the three connections, prepares and runs every
// statement the start sent on its own connection. The connections close after the clock.
double engineStart(Library& lib, const std::vector<Sent>& sent) {
    std::array<std::unique_ptr<RawDb>, 3> conns;
    const double t = timed([&] {
        for (int c = 0; c < 3; ++c) conns[c] = RawDb::open(lib.target, lib.databaseOf(c), c == 1);
        for (const Sent& s : sent) {
            RawDb& db = *conns.at(s.conn);
            const int stmt = db.prepare(s.sql);
            db.run(stmt, db.values(stmt, s.binds));
        }
    });
    return t;
}

void BM_Start(benchmark::State& state, const Case& c, int contracts) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, contracts);
        Module& m = Module::ensure();
        recorder.install(*m.fmdata());
        std::vector<Sent> last;
        Pair pair;
        for (auto _ : state) {
            closeModule();
            const bool engineFirst = pair.n() % 2 == 1;
            double engine = 0;
            if (engineFirst) engine = engineStart(lib, last);
            recorder.begin();
            const double module = timed([&] { m.dllmain(&lib.para); });
            std::vector<Sent> sent = recorder.end();
            betweenActions();
            if (!Module::onScreen() && failed(state, Module::lastError())) break;
            shownLibrary = &lib;
            if (m.fmdata()->qrKey.recordCount() < contracts && failed(state, "short key list"))
                break;
            if (engineFirst && sent != last &&
                failed(state, "the start sent other statements than the one before it"))
                break;
            if (last.empty()) show(c.name.c_str(), sent);
            last = std::move(sent);
            if (!engineFirst) engine = engineStart(lib, last);
            pair.add(state, module, engine);
        }
        state.counters["statements"] = double(last.size());
        state.counters["contracts"] = contracts;
        pair.report(state, c, true);
        if (pair.n() > 0) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "%s: per 1,000 contracts module %.2f ms, engine %.2f ms", c.name.c_str(),
                          Pair::median(pair.module) * 1e6 / contracts,
                          Pair::median(pair.engine) * 1e6 / contracts);
            notes.push_back(line);
        }
    });
}

// ---- The key list after a new contract ----

void BM_RefreshKeyList(benchmark::State& state, const Case& c) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, kLibrary);
        Module& m = showLibrary(lib);
        DataModule& dm = *m.fmdata();
        if (lib.newContract.isEmpty()) {
            // Another workstation's new contract: the list on screen does not have it yet.
            seed::bulkFill(lib.target, 1);
            RawValue no = lib.engine(0).firstRow(
                lib.engine(0).prepare(
                    QStringLiteral("select max(orderno) from ordera where orderno like :p")),
                {bench::rawValue(QStringLiteral("PS101E24%"))})[0];
            lib.newContract = gbk::rtrim(QString::fromStdString(no.s));
        }
        state::mainState().relocate_orderno = lib.newContract;
        // Once to show the new contract: after that each refresh lists it again only.
        dm.prRefreshKeyList();
        recorder.begin();
        dm.prRefreshKeyList();
        std::vector<Sent> last = recorder.end();
        show(c.name.c_str(), last);
        const Replay replay = replayOf(lib, last);

        Pair pair;
        for (auto _ : state) {
            const bool engineFirst = pair.n() % 2 == 1;
            double engine = 0;
            if (engineFirst) engine = timed([&] { replay.run(); });
            recorder.begin();
            const double module = timed([&] { dm.prRefreshKeyList(); });
            const std::vector<Sent> sent = recorder.end();
            betweenActions();
            if (sent != last && failed(state, "the refresh sent other statements")) break;
            if (gbk::rtrim(dm.qrKey.value(QStringLiteral("orderno")).toString()) !=
                    lib.newContract &&
                failed(state, "the key list is not on the new contract"))
                break;
            if (!engineFirst) engine = timed([&] { replay.run(); });
            pair.add(state, module, engine);
        }
        state.counters["key_rows"] = dm.qrKey.recordCount();
        pair.report(state, c, true);
    });
}

// ---- Saving a one-field change ----

// The engine's side of a save: the statements the save sent, run on another contract of the
// same salesman so that the module's row stays as it read it. Those prepared with '?' markers
// are bound as the client layer binds them: the columns set, then every comparable column as
// stored. The columns set take the values given, so each run is a real change (SQLite writes
// nothing for an update that leaves a row as it was).
class EngineSave {
  public:
    EngineSave(Library& lib, DataModule& dm, const QString& number) : lib_(lib) {
        db::Backend& be = dm.dbOrd.backend();
        be_ = &be;
        columns_ = dm.dbOrd.columns(QStringLiteral("dbo.ordera"));
        QStringList select;
        for (const db::ColumnInfo& c : columns_) select << be.selectColumn(c);
        RawDb& db = lib.engine(0);
        read_ = db.prepare(
            QStringLiteral("select %1 from %2 where orderno = :no")
                .arg(select.join(QLatin1Char(',')), be.tableRef(QStringLiteral("dbo.ordera"))));
        key_ = db.values(read_, {{QStringLiteral("no"), be.toDb(columns_.at(0), number)}});
    }

    // The save's statements with their values for the row as stored now (not timed).
    Replay prepare(const std::vector<Sent>& sent, const QVariantMap& changes) {
        const std::vector<RawValue> stored = lib_.engine(0).firstRow(read_, key_);
        if (stored.size() != size_t(columns_.size())) throw std::runtime_error("no stored row");
        static const QRegularExpression setColumn(QStringLiteral(R"re("?(\w+)"?\s*=\s*\?)re"));
        Replay r;
        for (const Sent& s : sent) {
            RawDb& db = lib_.engine(s.conn);
            const int stmt = db.prepare(s.sql);
            if (!db.positional(stmt)) {
                r.steps.push_back({&db, stmt, db.values(stmt, s.binds)});
                continue;
            }
            if (s.conn != 0 || !s.sql.contains(QLatin1String(" ordera ")))
                throw std::runtime_error("a save of more than the header: " + s.sql.toStdString());
            std::vector<RawValue> values;
            const QString sets = s.sql.section(QStringLiteral(" where "), 0, 0);
            for (auto it = setColumn.globalMatch(sets); it.hasNext();) {
                const int col = columnIndex(it.next().captured(1));
                const QString name = columns_.at(col).name;
                values.push_back(changes.contains(name)
                                     ? bench::rawValue(be_->toDb(columns_.at(col), changes[name]))
                                     : stored.at(col));
            }
            for (int col = 0; col < columns_.size(); ++col)
                if (be_->comparable(columns_.at(col))) values.push_back(stored.at(col));
            r.steps.push_back({&db, stmt, values});
        }
        return r;
    }

    // Runs a save's statements in one writing transaction, as the client layer does.
    void run(const Replay& r) {
        RawDb& db = lib_.engine(0);
        db.exec(db.begin());
        for (const Replay::Step& s : r.steps)
            if (s.db->run(s.stmt, s.values) != 1)
                throw std::runtime_error("the engine's statement found no row");
        db.exec("COMMIT");
    }

  private:
    int columnIndex(const QString& name) const {
        for (int i = 0; i < columns_.size(); ++i)
            if (columns_.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
        throw std::runtime_error("no column " + name.toStdString());
    }
    Library& lib_;
    db::Backend* be_ = nullptr;
    QList<db::ColumnInfo> columns_;
    int read_ = -1;
    std::vector<RawValue> key_;
};

// The first two of S101's bulk contracts in the key list: the module's and the engine's.
std::pair<int, int> twoOwnContracts(const db::Dataset& key) {
    const QString own = QStringLiteral("PS101E24");
    const int first = findKeyPrefix(key, own), field = key.fieldIndex(QStringLiteral("orderno"));
    for (int row = first + 1; first >= 0 && row < key.recordCount(); ++row)
        if (key.rowValue(row, field).toString().startsWith(own)) return {first, row};
    throw std::runtime_error("no two contracts of S101 in the key list");
}

void BM_SaveOneField(benchmark::State& state, const Case& c) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, kLibrary);
        Module& m = showLibrary(lib);
        DataModule& dm = *m.fmdata();
        const auto [mine, theirs] = twoOwnContracts(dm.qrKey);
        const int orderno = dm.qrKey.fieldIndex(QStringLiteral("orderno"));
        m.fmMain()->findChild<QComboBox*>(QStringLiteral("vwKey"))->setCurrentIndex(mine);
        const QString number = gbk::rtrim(dm.qrKey.rowValue(mine, orderno).toString());
        if (gbk::rtrim(dm.tbA.field(QStringLiteral("orderno")).text()) != number ||
            !state::mainState().input_enabled)
            throw std::runtime_error("S101's contract is not open to input");
        EngineSave engineSave(lib, dm, dm.qrKey.rowValue(theirs, orderno).toString());
        const QString field = QStringLiteral("fax");
        int serial = 0;
        auto fax = [&](char side) {
            return QStringLiteral("0574-%1%2").arg(side).arg(serial, 7, 10, QLatin1Char('0'));
        };
        auto edit = [&] {
            dm.tbA.edit();
            dm.tbA.setValue(field, fax('8'));
        };
        // Once to learn the statements of a save.
        edit();
        recorder.begin();
        dm.saveContract();
        std::vector<Sent> last = recorder.end();
        show(c.name.c_str(), last);

        Pair pair;
        for (auto _ : state) {
            ++serial;
            const bool engineFirst = pair.n() % 2 == 1;
            const Replay engineRun = engineSave.prepare(last, {{field, fax('9')}});
            double engine = 0;
            if (engineFirst) engine = timed([&] { engineSave.run(engineRun); });
            edit();
            recorder.begin();
            const double module = timed([&] { dm.saveContract(); });
            const std::vector<Sent> sent = recorder.end();
            betweenActions();
            if (dm.hasUnsavedChanges() && failed(state, "the save left changes")) break;
            if (sent != last && failed(state, "the save sent other statements")) break;
            if (!engineFirst) engine = timed([&] { engineSave.run(engineRun); });
            pair.add(state, module, engine);
        }
        state.counters["statements"] = double(last.size());
        pair.report(state, c, false);
    });
}

// ---- The host's memory ----

// The peak resident memory of a child counts the pages of the process that forked it (the
// kernel keeps the larger of the two across the exec), so the bench, large with its own
// libraries, does not fork the host itself: it starts itself again with --peak-rss-of, small
// before anything is loaded, and that forks the host and prints its peak in KiB.
int peakRssOf(char** argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The caption the host prints on its way out is not for this pipe.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Peak resident memory in KiB of corvane-host started on the library and closed again.
long hostPeakRss(const Library& lib) {
    QStringList args = {QStringLiteral("--peak-rss-of"), QStringLiteral(CORVANE_HOST_PATH),
                        QStringLiteral("--server"),      lib.target.server,
                        QStringLiteral("--profile"),     QStringLiteral("chairman"),
                        QStringLiteral("--quit")};
    if (lib.postgres)
        args << QStringLiteral("--db-user") << lib.target.user << QStringLiteral("--db-prefix")
             << lib.target.dbOrder.chopped(seed::Target().dbOrder.size());
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("corvane-host did not bring the module up and close it");
    return p.readAllStandardOutput().trimmed().toLong();
}

void BM_HostPeakRss(benchmark::State& state, const Case& c) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, kLibrary);
        closeModule();  // the library's files and sessions to the child alone
        long kib = 0;
        for (auto _ : state) {
            const double t = timed([&] { kib = hostPeakRss(lib); });
            state.SetIterationTime(t);
        }
        state.counters["peak_rss_MiB"] = kib / 1024.0;
        // ---- Key list bytes ----
        // The key list's own share of that memory: once the key list tells the bytes it holds
        // and the bytes of its text (heldBytes(), textBytes()), they are printed here; until
        // then its row count.
        DataModule& dm = *showLibrary(lib).fmdata();
        state.counters["key_rows"] = dm.qrKey.recordCount();
        notes.push_back(c.name + ": peak RSS " + std::to_string(kib / 1024) +
                        " MiB; key list rows " + std::to_string(dm.qrKey.recordCount()));
    });
}

// ---- The run ----

void registerCases(bool postgres) {
    const std::string engine = postgres ? "/postgres" : "/sqlite";
    auto add = [&](const std::string& name, auto fn, auto... args) {
        return benchmark::RegisterBenchmark((name + engine).c_str(), fn,
                                            Case{postgres, name + engine}, args...)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("start_10000", BM_Start, 10000)->Iterations(10);
    const std::pair<const char*, Move> moves[] = {{"navigate_next", Move::Next},
                                                  {"navigate_prior", Move::Prior},
                                                  {"navigate_first", Move::First},
                                                  {"navigate_last", Move::Last},
                                                  {"navigate_selector", Move::Selector}};
    for (const auto& [name, move] : moves)
        add(name, BM_Navigate, move)->Iterations(400)->Unit(benchmark::kMicrosecond);
    add("refresh_key_list", BM_RefreshKeyList)->Iterations(20);
    add("save_one_field", BM_SaveOneField)->Iterations(400)->Unit(benchmark::kMicrosecond);
    add("host_peak_rss", BM_HostPeakRss)->Iterations(1);
    add("start_100000", BM_Start, 100000)->Iterations(8);
    add("start_300000", BM_Start, 300000)->Iterations(4);
}

void printSummary() {
    std::printf("\n%-34s %14s %14s %8s\n", "case", "module", "engine", "ratio");
    for (const Row& r : summary)
        std::printf("%-34s %11.3f %s %11.3f %s %8.2f\n", r.name.c_str(), r.module, r.unit, r.engine,
                    r.unit, r.engine > 0 ? r.module / r.engine : 0.0);
    for (const std::string& n : notes) std::printf("%s\n", n.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--peak-rss-of") == 0) return peakRssOf(argv + 2);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    sqlite_procs::install();
    prompt::setDialogs(&dialogs);
    registerCases(false);
    if (bench::postgresGiven())
        registerCases(true);
    else
        notes.push_back(
            "PostgreSQL: skipped (CORVANE_TEST_PG and CORVANE_TEST_PG_USER are not set)");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int rc = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    closeModule();
    for (auto& lib : libraries) lib.reset();
    prompt::setDialogs(nullptr);
    printSummary();
    return rc;
}
