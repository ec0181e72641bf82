// A signature and its fingerprint: a department manager signs a contract of 20 lines in state
// "Z" through the approval rules, over a data module showing it (the signing's transaction:
// header and lines checked as shown, the level's update, the notice, the fingerprint the
// server computes from the stored rows), against the very statements it sent, with their
// values, through the engine's own C API (sqlite3, libpq) on a connection of its own, each
// text prepared once and bound again for every run. The two sides take turns, the engine
// first in every other iteration; before each signature the contract is put back unsigned,
// off the clock, so that both sides sign the same rows in the same state.
//
//   sign_with_fingerprint  module and engine time (medians) and their ratio
//
// The PostgreSQL case runs when CORVANE_TEST_PG (and CORVANE_TEST_PG_USER) name a server.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlError>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "approval/approval.h"
#include "apps/db/seed.h"
#include "apps/db/store.h"
#include "bench_support.h"
#include "data/data_module.h"
#include "host/startup.h"
#include "paired_times.h"
#include "platform/db/backend.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/table.h"
#include "raw_engine.h"
#include "sql/sqlite/procedures.h"
#include "state/host_record.h"
#include "state/main_state.h"
#include "state/rights.h"

using namespace corvane;
using bench::fill;
using bench::lineValues;
using bench::RawDb;
using bench::RawValue;
using db::Engine;

namespace {

constexpr int kLines = 20;
const QString kOrderno = QStringLiteral("PS101E26900020");

// The signing asks nothing of the windows: the password was checked before it.
class NoWindows : public approval::ApprovalView {
  public:
    std::optional<QString> execSign(const QStringList&) override { return std::nullopt; }
    void clearSignPassword() override {}
    std::optional<approval::ApplyChoice> execApply(const approval::ApplyCaptions&,
                                                   const QStringList&) override {
        return std::nullopt;
    }
};

QVariantMap headerValues() {
    return {{"orderno", kOrderno},
            {"numc", "EX26B020"},
            {"trade_method", "一般贸易"},
            {"depart", "01"},
            {"saler", "S101"},
            {"inputer", "S101"},
            {"inputdate", QDateTime(QDate(2026, 5, 4), QTime(9, 30, 12, 345), Qt::UTC)},
            {"sign_site", "宁波"},
            {"signdate", QDateTime(QDate(2026, 5, 5), QTime(0, 0), Qt::UTC)},
            {"supplier", "F0001"},
            {"total_quantity", 2210.0},
            {"total_amount", 92046.5}};
}

// The contract as the salesman enters it through the client layer, then applied for at both
// levels (letter "Z") with its log line.
void enterContract(const seed::Target& target) {
    db::Connection conn(QStringLiteral("setup"));
    conn.params() << QStringLiteral("SERVER NAME=") + target.server
                  << QStringLiteral("DATABASE NAME=") + target.dbOrder
                  << QStringLiteral("USER NAME=") + target.user << QStringLiteral("HOST NAME=BENCH")
                  << QStringLiteral("OPEN MODE=READ/WRITE");
    conn.open();
    {
        db::ContractTables contract(conn, kOrderno);
        db::Table &header = contract.header, &lines = contract.lines;
        header.append();
        fill(header, headerValues());
        header.post();
        for (int i = 1; i <= kLines; ++i) {
            lines.append();
            fill(lines, lineValues(kOrderno, i));
            lines.post();
        }
        db::Table::applyUpdates(conn, {&lines, &header});
    }
    conn.run(QStringLiteral("update ordera set backup_n = :letter, process_record = :log"
                            " where rtrim(orderno) = :no"),
             {{QStringLiteral("letter"), QStringLiteral("Z")},
              {QStringLiteral("log"), QStringLiteral("!2026.05.06,张伟, 申请签字\r")},
              {QStringLiteral("no"), kOrderno}});
    conn.close();
}

// M001, manager of department 01, signed on to his department's contracts.
void signOnManager(const seed::Target& target) {
    state::HostRecord r = bench::wholeCompanyRecord(target);
    r.setText(state::Slot::user_code, QStringLiteral("M001"));
    r.setText(state::Slot::rights, QStringLiteral("**01DW**01DN"));
    r.setText(state::Slot::scope, QStringLiteral("D"));
    r.setText(state::Slot::scope_code, QStringLiteral("01"));
    state::Tdll_para p = r.raw();
    const QByteArray name = gbk::encode(QStringLiteral("刘洋"));
    p.user_name = state::countedNew(name.constData(), std::int32_t(name.size()));
    state::hostRecord() = p;
    state::countedRelease(p.user_name);
    state::prInitialglobalVar();
}

// A statement a connection of the data module sent: 0 dbOrd, 1 dbOrdPub, 2 OrdMISKer.
struct Sent {
    int conn;
    QString sql;
    QVariantMap binds;
    bool operator==(const Sent&) const = default;
};

// The demo on one engine with the contract, the manager's data module showing it and the
// approval rules over it, the engine's own connection, and one that puts the contract back.
struct Desk {
    Engine engine;
    QTemporaryDir dir;
    seed::Target target;
    DataModule dm;
    NoWindows windows;
    approval::Approval approval{dm, windows};
    std::unique_ptr<RawDb> raw;
    std::unique_ptr<seed::DbHandle> keeper;
    QVariantList unsigned_;  // sign_depart_manager, backup_n, process_record as applied for
    qlonglong lastNotice = 0;
    std::vector<Sent> sent;

    explicit Desk(Engine e) : engine(e) {
        target = bench::createDemo(dir, engine == Engine::Postgres);
        enterContract(target);
        signOnManager(target);
        host::openLibrary(dm);
        dm.prRefreshKeyList(kOrderno);
        if (gbk::rtrim(dm.tbA.value(QStringLiteral("orderno")).toString()) != kOrderno ||
            dm.TbB.recordCount() != kLines)
            throw std::runtime_error("the manager's data module does not show the contract");
        db::Connection* conns[] = {&dm.dbOrd, &dm.dbOrdPub, &dm.OrdMISKer};
        for (int c = 0; c < 3; ++c)
            conns[c]->setStatementObserver([this, c](const QString& sql, const QVariantMap& b) {
                sent.push_back({c, sql, b});
            });

        raw = RawDb::open(target, target.dbOrder);
        // Off the clock the contract is put back past the lock, as only the amendment may:
        // SQLite's triggers let a connection through while corvane_procedure() holds, a
        // PostgreSQL session in the replica role fires no triggers (the test server's login
        // is its superuser).
        keeper = std::make_unique<seed::DbHandle>(target, target.dbOrder);
        if (keeper->postgres()) {
            // A setting is no statement the server prepares: sent as it is.
            QSqlQuery role(keeper->db());
            if (!role.exec(QStringLiteral("set session_replication_role = replica")))
                throw std::runtime_error(role.lastError().text().toStdString());
        } else
            db::addSqliteFunctions(keeper->db(), true);
        QSqlQuery q = keeper->exec(
            QStringLiteral("select sign_depart_manager, backup_n, process_record from ordera"
                           " where rtrim(orderno) = ?"),
            {kOrderno});
        if (!q.next()) throw std::runtime_error("no contract to sign");
        unsigned_ = {q.value(0), q.value(1), q.value(2)};
        QSqlQuery n = keeper->exec(QStringLiteral("select coalesce(max(id), 0) from bbs"));
        lastNotice = n.next() ? n.value(0).toLongLong() : 0;
    }
    ~Desk() {
        keeper.reset();
        raw.reset();
        host::prCloseDatabase(dm);
        bench::dropDemo(target, engine == Engine::Postgres);
    }

    // The contract unsigned again, as applied for, without its notices and signature records.
    void putBack() {
        keeper->begin();
        keeper->exec(QStringLiteral("update ordera set sign_depart_manager = ?, backup_n = ?,"
                                    " process_record = ? where rtrim(orderno) = ?"),
                     unsigned_ + QVariantList{kOrderno});
        keeper->exec(QStringLiteral("delete from bbs where id > ?"), {lastNotice});
        keeper->exec(QStringLiteral("delete from contract_signature where rtrim(orderno) = ?"),
                     {kOrderno});
        keeper->commit();
    }

    approval::SignLevel level() {
        return approval::signLevel(
            {state::fcIsChecker(), state::fcIsGeneralManager(), state::fcIsChairman()},
            approval.scheme());
    }
};

// The engine's side: the signature's statements on the engine's own connection, in one
// writing transaction. Values sent by name are bound as the module bound them; the checks of
// the shown rows, prepared with '?' markers and bound by position, take the rows' values as
// stored now, read once beforehand (they are the values the module read and binds).
class EngineSignature {
  public:
    EngineSignature(Desk& d, const std::vector<Sent>& sent) : raw_(*d.raw) {
        db::Backend& be = d.dm.dbOrd.backend();
        const auto header = whereValues(d, be, QStringLiteral("dbo.ordera"), false);
        const auto lines = whereValues(d, be, QStringLiteral("dbo.orderb"), true);
        const QString headerTable = be.tableRef(QStringLiteral("dbo.ordera"));
        const QString linesTable = be.tableRef(QStringLiteral("dbo.orderb"));
        size_t line = 0;
        for (const Sent& s : sent) {
            if (s.conn != 0)
                throw std::runtime_error("the signature sent to another database: " +
                                         s.sql.toStdString());
            const int stmt = raw_.prepare(s.sql);
            if (!raw_.positional(stmt)) {
                steps_.push_back({stmt, raw_.values(stmt, s.binds)});
            } else if (s.sql.startsWith(QStringLiteral("update ") + headerTable + " ")) {
                steps_.push_back({stmt, header.at(0)});
            } else if (s.sql.startsWith(QStringLiteral("update ") + linesTable + " ") &&
                       line < lines.size()) {
                steps_.push_back({stmt, lines.at(line++)});
            } else {
                throw std::runtime_error("a statement by position not known here: " +
                                         s.sql.toStdString());
            }
        }
        if (line != lines.size()) throw std::runtime_error("not every line was checked");
    }

    // Every statement finds its one row (or gives one row) as the module's did.
    bool run() {
        bool asSent = true;
        raw_.exec(raw_.begin());
        for (const Step& s : steps_)
            if (raw_.run(s.stmt, s.values) != 1) asSent = false;
        raw_.exec("COMMIT");
        return asSent;
    }

    size_t statements() const { return steps_.size(); }

  private:
    // The values the check of each stored row binds: every comparable column as stored, once
    // for each marker of its test, in the order the data module shows the rows.
    std::vector<std::vector<RawValue>> whereValues(Desk& d, db::Backend& be, const QString& table,
                                                   bool lines) {
        const QList<db::ColumnInfo>& cols = d.dm.dbOrd.columns(table);
        QStringList select;
        for (const db::ColumnInfo& c : cols) select << be.selectColumn(c);
        const int read =
            raw_.prepare(QStringLiteral("select %1 from %2 where rtrim(orderno) = :no%3")
                             .arg(select.join(QLatin1Char(',')), be.tableRef(table),
                                  lines ? QStringLiteral(" order by sequence") : QString()));
        const auto stored = raw_.rows(read, raw_.values(read, {{QStringLiteral("no"), kOrderno}}));
        const int markers = int(
            be.nullSafeEquals(QStringLiteral("x"), QStringLiteral("?")).count(QLatin1Char('?')));
        std::vector<std::vector<RawValue>> out;
        for (const auto& row : stored) {
            std::vector<RawValue>& where = out.emplace_back();
            for (int i = 0; i < cols.size(); ++i)
                if (be.comparable(cols.at(i)))
                    for (int m = cols.at(i).required ? 1 : markers; m > 0; --m)
                        where.push_back(row.at(i));
        }
        return out;
    }

    struct Step {
        int stmt;
        std::vector<RawValue> values;
    };
    RawDb& raw_;
    std::vector<Step> steps_;
};

bench::SilentDialogs& silentDialogs() {
    static bench::SilentDialogs d;
    return d;
}

// M001's signature password in the demo: the server checks it where it checks the signer.
const QString kPassword = QStringLiteral("8888");

void BM_SignWithFingerprint(benchmark::State& state, Engine engine) {
    const int shownBefore = silentDialogs().shown;
    try {
        Desk desk(engine);
        const approval::SignLevel level = desk.level();
        if (level != approval::SignLevel::DepartManager)
            throw std::runtime_error("M001 does not sign as the department manager");
        using Written = approval::Approval::Written;
        // Once to learn what a signature sends.
        desk.putBack();
        desk.sent.clear();
        if (desk.approval.writeSignature(level, kPassword) != Written::Signed)
            throw std::runtime_error("the first signature was not written");
        const std::vector<Sent> learnt = desk.sent;
        desk.putBack();
        EngineSignature engineSide(desk, learnt);
        if (!engineSide.run()) throw std::runtime_error("the engine's signature missed a row");

        bench::PairedTimes times;
        for (auto _ : state) {
            double module = 0, engineTime = 0;
            bool engineOk = true;
            auto moduleSigns = [&] {
                desk.putBack();
                desk.sent.clear();
                Written w = Written::Failed;
                module =
                    bench::secondsOf([&] { w = desk.approval.writeSignature(level, kPassword); });
                if (w != Written::Signed) throw std::runtime_error("the signature was not written");
                if (desk.sent != learnt)
                    throw std::runtime_error("the signature sent other statements");
            };
            auto engineSigns = [&] {
                desk.putBack();
                engineTime = bench::secondsOf([&] { engineOk = engineSide.run(); });
                if (!engineOk) throw std::runtime_error("the engine's signature missed a row");
            };
            if (times.secondGoesFirst()) {
                engineSigns();
                moduleSigns();
            } else {
                moduleSigns();
                engineSigns();
            }
            times.add(state, module, engineTime);
        }
        state.counters["statements"] = double(engineSide.statements());
        times.report(state, "module", "engine", false);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    if (silentDialogs().shown != shownBefore) state.SkipWithError("the module showed a message");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    sqlite_procs::install();
    prompt::setDialogs(&silentDialogs());
    std::vector<std::pair<Engine, const char*>> engines = {{Engine::Sqlite, "sqlite"}};
    if (bench::postgresGiven()) engines.push_back({Engine::Postgres, "postgres"});
    for (const auto& [engine, name] : engines)
        benchmark::RegisterBenchmark((std::string("sign_with_fingerprint/") + name).c_str(),
                                     BM_SignWithFingerprint, engine)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(300);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    prompt::setDialogs(nullptr);
    return 0;
}
