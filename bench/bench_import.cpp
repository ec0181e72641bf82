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
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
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
#include "data/datamodule.h"
#include "host/startup.h"
#include "platform/db/backend.h"
#include "platform/db/statements.h"
#include "platform/prompt/dialogs.h"
#include "sql/sqlite/procedures.h"
#include "state/hostrecord.h"
#include "state/mainstate.h"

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

// A text with :name markers as the engine gets it from the driver: SQLite takes the markers
// as they are; PostgreSQL gets $1, $2, ... one for each marker in turn.
struct Native {
    std::string sql;
    std::vector<std::string> values;  // in the order of the markers
    std::vector<bool> nulls;
};

Native nativeFor(const Statement& s, bool positional) {
    static const QRegularExpression marker(
        QStringLiteral(R"(('[^']*'|"[^"]*")|(?<![:\w]):([A-Za-z_]\w*))"));
    Native n;
    QString out;
    qsizetype from = 0;
    int serial = 0;
    QStringList seen;
    auto it = marker.globalMatch(s.sql);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedLength(2) == 0) continue;
        const QString name = m.captured(2);
        if (positional) {
            out += s.sql.mid(from, m.capturedStart(0) - from);
            out += QStringLiteral("$%1").arg(++serial);
            from = m.capturedEnd(0);
        } else if (seen.contains(name)) {
            continue;  // SQLite binds a repeated name once
        }
        seen << name;
        const QVariant v = s.binds.value(name);
        n.nulls.push_back(v.isNull() || !v.isValid());
        n.values.push_back(v.toString().toStdString());
    }
    out += s.sql.mid(from);
    n.sql = (positional ? out : s.sql).toStdString();
    return n;
}

// One engine's own way of running a statement and reading every row it gives.
class EngineRunner {
  public:
    virtual ~EngineRunner() = default;
    virtual void run(const Native& s) = 0;
    virtual std::string name() const = 0;
};

class SqliteRunner : public EngineRunner {
  public:
    explicit SqliteRunner(sqlite3* db) : db_(db) {}
    std::string name() const override { return "sqlite"; }
    void run(const Native& s) override {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, s.sql.c_str(), int(s.sql.size()), &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        for (size_t i = 0; i < s.values.size(); ++i) {
            const std::string& v = s.values[i];
            if (s.nulls[i])
                sqlite3_bind_null(st, int(i) + 1);
            else
                sqlite3_bind_text(st, int(i) + 1, v.data(), int(v.size()), SQLITE_STATIC);
        }
        int rc;
        const int n = sqlite3_column_count(st);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            for (int c = 0; c < n; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    }

  private:
    sqlite3* db_;
};

class PostgresRunner : public EngineRunner {
  public:
    explicit PostgresRunner(PGconn* conn) : conn_(conn) {}
    std::string name() const override { return "postgres"; }
    void run(const Native& s) override {
        std::vector<const char*> values;
        for (size_t i = 0; i < s.values.size(); ++i)
            values.push_back(s.nulls[i] ? nullptr : s.values[i].c_str());
        PGresult* r = PQexecParams(conn_, s.sql.c_str(), int(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const std::string e = PQerrorMessage(conn_);
            PQclear(r);
            throw std::runtime_error(e);
        }
        const int rows = PQntuples(r), cols = PQnfields(r);
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < cols; ++c) benchmark::DoNotOptimize(PQgetvalue(r, row, c));
        PQclear(r);
    }

  private:
    PGconn* conn_;
};

class SilentDialogs : public prompt::Dialogs {
  public:
    void info(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    void plain(const QString&) override {}
    void errorReport(const QString&) override {}
    SaveChoice askSave(const QString&) override { return SaveChoice::Stay; }
    int execModal(QObject*) override { return 0; }
};

QString pgServer() {
    return qEnvironmentVariable("CORVANE_TEST_PG");
}

// The demo company on one engine, the export contract of 1,000 lines, S101's own contract
// on it without lines, and a data module showing that contract with input enabled.
struct Company {
    QTemporaryDir dir;
    seed::Target target;
    bool postgres;
    DataModule dm;
    std::unique_ptr<EngineRunner> engine;

    explicit Company(bool pg) : postgres(pg) {
        target = bench::createDemo(dir, postgres);
        fill();
        bench::signOnWholeCompany(target);
        host::prInitialDatabase(dm);
        host::prOpenDictionary(dm);
        host::prOpenDatabase(dm);
        dm.tbA.setRange({kContract}, {kContract});
        dm.tbA.applyRange();
        if (dm.tbA.recordCount() != 1 || dm.TbB.recordCount() != 0)
            throw std::runtime_error("the contract is not shown without lines");
        dm.tbAAfterScroll();
        state::mainState().input_enabled = true;

        const QVariant handle = dm.dbOrd.database().driver()->handle();
        if (postgres)
            engine = std::make_unique<PostgresRunner>(*static_cast<PGconn* const*>(handle.data()));
        else
            engine = std::make_unique<SqliteRunner>(*static_cast<sqlite3* const*>(handle.data()));
    }

    ~Company() {
        // The module's connections go first, then the databases.
        dm.dbOrd.close();
        dm.dbOrdPub.close();
        bench::dropDemo(target, postgres);
    }

    QSqlDatabase openOrder() {
        QSqlDatabase db;
        if (postgres) {
            const db::ServerName pg = db::parseServerName(target.server);
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "bench-fill");
            db.setHostName(pg.host);
            db.setPort(pg.port);
            db.setUserName(target.user);
            db.setDatabaseName(target.dbOrder);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bench-fill");
            db.setDatabaseName(QDir(dir.path()).filePath(target.dbOrder + QStringLiteral(".db")));
        }
        if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
        return db;
    }

    void fill() {
        {
            QSqlDatabase db = openOrder();
            QSqlQuery q(db);
            auto run = [&](const QString& sql, const QVariantList& binds) {
                if (!q.prepare(sql)) throw std::runtime_error(q.lastError().text().toStdString());
                for (const QVariant& b : binds) q.addBindValue(b);
                if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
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
        engine->run(nativeFor(del, postgres));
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
    if (pg && (pgServer().isEmpty() || qEnvironmentVariable("CORVANE_TEST_PG_USER").isEmpty())) {
        state.SkipWithError("CORVANE_TEST_PG / CORVANE_TEST_PG_USER not set");
        for (auto _ : state) {
        }
        return;
    }
    Company& c = company(pg);
    const ImportOptions both{.readPrice = true, .readComment = true};
    const auto [insert, lines] = c.moduleStatements();
    const Native nativeInsert = nativeFor(insert, pg), nativeLines = nativeFor(lines, pg);

    if (!pg) {
        sqlite3* db =
            *static_cast<sqlite3* const*>(c.dm.dbOrd.database().driver()->handle().data());
        traced.clear();
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, nullptr);
        c.dm.btInsertAllClick(both);
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        auto sent = [&](const Native& n) {
            for (const std::string& t : traced)
                if (t == n.sql) return true;
            return false;
        };
        if (!sent(nativeInsert) || !sent(nativeLines)) {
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
        c.engine->run(nativeInsert);
        c.engine->run(nativeLines);
        const auto t3 = Clock::now();
        c.deleteLines();

        const double m = seconds(t0, t1);
        module += m;
        engine += seconds(t2, t3);
        state.SetIterationTime(m);
    }
    if (state.iterations() == 0) return;
    state.SetLabel(c.engine->name());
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
    if (pg && (pgServer().isEmpty() || qEnvironmentVariable("CORVANE_TEST_PG_USER").isEmpty())) {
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
    state.SetLabel(c.engine->name());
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
    SilentDialogs dialogs;
    prompt::setDialogs(&dialogs);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& c : companies) c.reset();
    prompt::setDialogs(nullptr);
    return 0;
}
