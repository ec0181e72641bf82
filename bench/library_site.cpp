/*
 * Support shared by the library benchmarks. A Recorder captures the statements the module sends on
 * its three connections. A Library owns a demo company on SQLite or PostgreSQL, grown to a number
 * of contracts, with engine connections opened on first use; helpers start, show and close the
 * module on it. replayOf turns recorded statements into prepared engine steps, and Pair keeps
 * per-iteration times, reporting medians as counters and as rows of a summary printed at the end.
 * runLibraryBenchmarks registers the cases, runs them, then drops the libraries and prints the
 * summary.
 */
#include "library_site.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "data/data_module.h"
#include "editor/fmmain.h"
#include "platform/db/gbk.h"
#include "sql/sqlite/procedures.h"

namespace corvane::bench {

using host::Module;

// ---- What the module sends ----

void Recorder::install(DataModule& dm) {
    // Installing again on the same data module is skipped; a different data module gets its own
    // observers.
    if (installed_ == &dm) return;
    // The index of each connection becomes Sent.conn: 0 order, 1 pubdict, 2 miskernel, the same
    // order databaseOf uses.
    db::Connection* conns[] = {&dm.dbOrd, &dm.dbOrdPub, &dm.OrdMISKer};
    for (int i = 0; i < 3; ++i)
        conns[i]->setStatementObserver([this, i](const QString& sql, const QVariantMap& b) {
            // Statements are kept only between begin and end.
            if (on_) sent_.push_back({i, sql, b});
        });
    installed_ = &dm;
}

void Recorder::begin() {
    sent_.clear();
    on_ = true;
}

std::vector<Sent> Recorder::end() {
    on_ = false;
    // Returns the recorded list and leaves an empty one in its place.
    return std::exchange(sent_, {});
}

Recorder& recorder() {
    // One recorder for the whole process, shared by every case.
    static Recorder r;
    return r;
}

void showStatements(const std::string& what, const std::vector<Sent>& sent) {
    // The statements are printed only when this variable is set to a non-empty value.
    if (qEnvironmentVariableIsEmpty("CORVANE_BENCH_SHOW")) return;
    std::fprintf(stderr, "-- %s: %zu statements\n", what.c_str(), sent.size());
    for (const Sent& s : sent) {
        QStringList binds;
        for (auto it = s.binds.begin(); it != s.binds.end(); ++it)
            binds << it.key() + QLatin1Char('=') + it.value().toString();
        std::fprintf(stderr, "  [%d] %s  {%s}\n", s.conn, qPrintable(s.sql.simplified()),
                     qPrintable(binds.join(QStringLiteral(", "))));
    }
}

// ---- The libraries and the module ----

namespace {
// Index 0 holds the SQLite library and index 1 the PostgreSQL one.
std::unique_ptr<Library> libraries[2];
Library* shownLibrary = nullptr;  // the library the module on screen was started with
}  // namespace

Library::Library(bool pg) : postgres(pg) {
    target = createDemo(dir, postgres);
    para = wholeCompanyRecord(target).raw();
    const QByteArray name = gbk::encode(QStringLiteral("张伟"));
    // The user name is replaced with the name in GBK as a counted string, which the destructor
    // releases.
    para.user_name = state::countedNew(name.constData(), static_cast<std::int32_t>(name.size()));
}

Library::~Library() {
    // The engines' connections are closed before the demo databases are dropped.
    for (auto& e : engines) e.reset();
    state::countedRelease(para.user_name);
    dropDemo(target, postgres);
}

void Library::growTo(int contracts) {
    // A library only grows; asking for fewer contracts returns at once, and library() rebuilds
    // instead.
    if (contracts <= grown) return;
    closeModule();
    QElapsedTimer t;
    t.start();
    // Adds only the difference, so growing from 100 to 1000 contracts adds 900.
    seed::bulkFill(target, contracts - grown);
    std::fprintf(stderr, "%s: %d contracts added in %.1f s\n", postgres ? "postgres" : "sqlite",
                 contracts - grown, t.elapsed() / 1000.0);
    grown = contracts;
}

QString Library::databaseOf(int conn) const {
    return conn == 0 ? target.dbOrder : conn == 1 ? target.dbPubdict : target.dbMiskernel;
}

RawDb& Library::engine(int conn) {
    auto& e = engines.at(conn);
    // Opened on first use. The last argument is true only for the pubdict connection.
    if (!e) e = RawDb::open(target, databaseOf(conn), conn == 1);
    return *e;
}

Library& library(bool postgres, int contracts) {
    auto& lib = libraries[postgres ? 1 : 0];
    // growTo cannot shrink a library. Asking for 100 when 1000 are present closes the module and
    // builds a new library filled to 100.
    if (lib && lib->grown > contracts) {
        closeModule();
        lib.reset();
    }
    if (!lib) lib = std::make_unique<Library>(postgres);
    lib->growTo(contracts);
    return *lib;
}

void dropLibraries() {
    closeModule();
    for (auto& lib : libraries) lib.reset();
}

Module& recordedModule() {
    // Called on each use; install does nothing when the data module is the same.
    Module& m = Module::ensure();
    recorder().install(*m.fmdata());
    return m;
}

Module& showLibrary(Library& lib) {
    Module& m = recordedModule();
    // A module started with another library is closed before this one is shown.
    if (Module::onScreen() && shownLibrary != &lib) closeModule();
    if (!Module::onScreen()) {
        m.dllmain(&lib.para);
        // A start that leaves no module on screen throws with the module's last error.
        if (!Module::onScreen()) throw std::runtime_error(Module::lastError());
        shownLibrary = &lib;
    }
    return m;
}

void startedWith(Library& lib) {
    shownLibrary = &lib;
}

void closeModule() {
    if (Module::onScreen()) Module::instance()->fmMain()->close();
    // The events are processed so that the close takes effect before the next start.
    QApplication::processEvents();
    shownLibrary = nullptr;
}

void betweenActions() {
    QApplication::processEvents();
}

void wake(RawDb& db) {
    db.ping();
}

// ---- The engine's side ----

Replay replayOf(Library& lib, const std::vector<Sent>& sent) {
    Replay r;
    for (const Sent& s : sent) {
        RawDb& db = lib.engine(s.conn);
        const int stmt = db.prepare(s.sql);
        // A statement whose values cannot be given by name cannot be replayed from the recorded
        // binds, so it throws.
        if (db.positional(stmt))
            throw std::runtime_error("a prepared statement without its values: " +
                                     s.sql.toStdString());
        // The values are built here, so a replay only runs the statements.
        r.steps.push_back({&db, stmt, db.values(stmt, s.binds)});
    }
    return r;
}

// ---- Times and the summary ----

namespace {
struct Row {
    std::string name, yardstick;
    double module, engine;  // in unit
    const char* unit;
};
std::vector<Row> summary;
std::vector<std::string> notes;
}  // namespace

void Pair::add(benchmark::State& state, double m, double e) {
    module.push_back(m);
    engine.push_back(e);
    // The iteration time is the module's time alone; the engine's time appears only in the
    // counters and the summary.
    state.SetIterationTime(m);
}

// Sorts a copy. An empty list gives 0, an odd count gives the middle value, and an even count
// averages the two middle values: {1, 3, 5, 7} gives 4.
double Pair::median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

void Pair::report(benchmark::State& state, const Case& c, bool millis, const std::string& condition,
                  const std::string& yardstick) const {
    if (module.empty()) return;
    // Times are kept in seconds and scaled to ms or µs here.
    const double scale = millis ? 1e3 : 1e6;
    const char* unit = millis ? "ms" : "us";
    const double m = median(module) * scale, e = median(engine) * scale;
    const std::string pre = condition.empty() ? std::string() : condition + "_";
    state.counters[pre + "module_" + unit] = m;
    state.counters[pre + yardstick + "_" + unit] = e;
    // With yardstick "engine" the keys are module_us, engine_us and ratio; with condition "warm"
    // and yardstick "floor" they are warm_module_us, warm_floor_us and warm_floor_ratio. A zero
    // yardstick gives a ratio of 0.
    state.counters[pre + (yardstick == "engine" ? std::string() : yardstick + "_") + "ratio"] =
        e > 0 ? m / e : 0;
    summary.push_back({c.name + (condition.empty() ? "" : " " + condition), yardstick, m, e, unit});
}

void addNote(const std::string& note) {
    notes.push_back(note);
}

void printSummary() {
    std::printf("\n%-42s %-9s %14s %14s %8s\n", "case", "yardstick", "module", "yardstick",
                "ratio");
    for (const Row& r : summary)
        std::printf("%-42s %-9s %11.3f %s %11.3f %s %8.2f\n", r.name.c_str(), r.yardstick.c_str(),
                    r.module, r.unit, r.engine, r.unit, r.engine > 0 ? r.module / r.engine : 0.0);
    for (const std::string& n : notes) std::printf("%s\n", n.c_str());
}

// Always returns true, so callers can write a condition && failed(...) and then break.
bool failed(benchmark::State& state, const std::string& why) {
    state.SkipWithError(why.c_str());
    return true;
}

SilentDialogs& silentDialogs() {
    static SilentDialogs d;
    return d;
}

// ---- The host's memory ----

// The peak resident memory of a child counts the pages of the process that forked it (the
// kernel keeps the larger of the two across the exec), so the benchmark, large with its own
// libraries, does not fork the host itself: it starts itself again with --peak-rss-of, small
// before anything is loaded, and that forks the host and prints its peak in KiB.
int peakRssOf(char** argv) {
    // Runs in the small re-started process; argv here begins with the host's path, followed by the
    // host's arguments.
    const pid_t pid = fork();
    if (pid == 0) {
        // The caption the host prints on its way out is not for this pipe.
        const int null = open("/dev/null", O_WRONLY);
        // The child's standard output goes to /dev/null, so the parent's standard output carries
        // only the peak.
        dup2(null, 1);
        execv(argv[0], argv);
        // Reached only if execv fails; 127 is then the exit code passed back.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the child's resource use. A failed fork or wait returns 1.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
    // On Linux, ru_maxrss is in KiB.
    std::printf("%ld\n", usage.ru_maxrss);
    // The host's exit code becomes this process's exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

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
    // Starts this same benchmark binary, which sees --peak-rss-of and forks the host.
    p.start(QCoreApplication::applicationFilePath(), args);
    // Waits with no time limit; a crash or a non-zero exit throws.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("corvane-host did not bring the module up and close it");
    return p.readAllStandardOutput().trimmed().toLong();
}

double engineStart(Library& lib, const std::vector<Sent>& sent) {
    // The connections are opened inside the timed span, so the engine's start includes connecting.
    std::array<std::unique_ptr<RawDb>, 3> conns;
    return timed([&] {
        for (int c = 0; c < 3; ++c) conns[c] = RawDb::open(lib.target, lib.databaseOf(c), c == 1);
        for (const Sent& s : sent) {
            RawDb& db = *conns.at(s.conn);
            const int stmt = db.prepare(s.sql);
            // Each statement is prepared and run with its recorded binds, in the order the module
            // sent them.
            db.run(stmt, db.values(stmt, s.binds));
        }
    });
}

void timeStarts(benchmark::State& state, const Case& c, Library& lib, int contracts, Pair& pair) {
    Module& m = recordedModule();
    std::vector<Sent> last;
    for (auto _ : state) {
        // The module is closed each iteration, so dllmain always starts from nothing.
        closeModule();
        const bool engineFirst = pair.engineFirst();
        double engine = 0;
        if (engineFirst) engine = engineStart(lib, last);
        recorder().begin();
        const double module = timed([&] { m.dllmain(&lib.para); });
        std::vector<Sent> sent = recorder().end();
        betweenActions();
        if (!Module::onScreen() && failed(state, Module::lastError())) break;
        startedWith(lib);
        if (m.fmdata()->qrKey.recordCount() < contracts && failed(state, "short key list")) break;
        // When the engine ran first it replayed the previous start's statements, so this start has
        // to send the same list.
        if (engineFirst && sent != last &&
            failed(state, "the start sent other statements than the one before it"))
            break;
        // The statements are printed for the first start only.
        if (last.empty()) showStatements(c.name, sent);
        last = std::move(sent);
        if (!engineFirst) engine = engineStart(lib, last);
        pair.add(state, module, engine);
    }
    state.counters["statements"] = double(last.size());
    state.counters["contracts"] = contracts;
}

int runLibraryBenchmarks(int argc, char** argv, void (*registerCases)(bool postgres),
                         const std::function<void()>& atEnd) {
    // The check comes before anything else is loaded, so the process that forks the host stays
    // small.
    if (argc > 2 && std::strcmp(argv[1], "--peak-rss-of") == 0) return peakRssOf(argv + 2);
    // The offscreen platform is used unless another one is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    sqlite_procs::install();
    prompt::setDialogs(&silentDialogs());
    registerCases(false);
    if (postgresGiven())
        registerCases(true);
    else
        addNote("PostgreSQL: skipped (CORVANE_TEST_PG and CORVANE_TEST_PG_USER are not set)");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int rc = 0;
    // An exception from a case is caught, so the cleanup below still runs.
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    atEnd();
    // Dropping the libraries closes the module first, then the dialogs are reset and the summary
    // is printed last.
    dropLibraries();
    prompt::setDialogs(nullptr);
    printSummary();
    return rc;
}

}  // namespace corvane::bench
