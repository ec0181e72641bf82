// The totals of a 1,000-line contract at save: the data module's prTotalAmount against one
// plain pass over the same line values in memory, timed in the same iteration. The ratio
// shows that the totals cost one walk over the lines and nothing per line beyond it (no
// statement, no look-up on the server).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <chrono>
#include <stdexcept>

#include "apps/db/seed.h"
#include "bench_support.h"
#include "data/data_module.h"
#include "host/startup.h"
#include "platform/db/gbk.h"
#include "platform/prompt/dialogs.h"
#include "sql/sqlite/procedures.h"
#include "state/host_record.h"
#include "state/main_state.h"

using namespace corvane;

namespace {

constexpr int kLines = 1000;
const QString kContract = QStringLiteral("PS101E26000001");

struct Contract {
    QTemporaryDir dir;
    DataModule dm;

    Contract() {
        const seed::Target t = bench::createDemo(dir, false);
        fillLines(dir.filePath(t.dbOrder + QStringLiteral(".db")));
        bench::signOnWholeCompany(t);
        host::openLibrary(dm);
        dm.tbA.setRange({kContract}, {kContract});
        dm.tbA.applyRange();
        if (dm.TbB.recordCount() != kLines) throw std::runtime_error("lines not read");
        state::mainState().input_enabled = true;
        dm.tbA.edit();
    }

    static void fillLines(const QString& file) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bench-fill");
        db.setDatabaseName(file);
        if (!db.open()) throw std::runtime_error("no contract database");
        {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("delete from orderb where rtrim(orderno)=?"));
            q.addBindValue(kContract);
            q.exec();
            db.transaction();
            q.prepare(
                QStringLiteral("insert into orderb(orderno,sequence,goodno,quantity,price,amount,"
                               "drawback_rate,IsPrint_quantity) values(?,?,?,?,?,?,?,?)"));
            for (int i = 1; i <= kLines; ++i) {
                const double quantity = 10 + i % 7, price = 3.5 + (i % 13) * 0.25;
                const bool perUnit = i % 5 != 0;
                q.addBindValue(gbk::padFixed(kContract, 16));
                q.addBindValue(i * 10);
                q.addBindValue(QStringLiteral("G%1").arg(i));
                q.addBindValue(quantity);
                q.addBindValue(price);
                q.addBindValue(perUnit ? quantity * price : price);
                q.addBindValue(i % 3 == 0 ? 13.0 : 16.0);
                q.addBindValue(perUnit ? QStringLiteral("Y") : QStringLiteral("N"));
                if (!q.exec()) throw std::runtime_error("line not stored");
            }
            db.commit();
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("bench-fill");
    }
};

// One pass over the lines as plain code would make it: the same sums from the same values.
double rawTotals(const db::Dataset& lines, double factor) {
    const int quantity = lines.fieldIndex(QStringLiteral("quantity"));
    const int price = lines.fieldIndex(QStringLiteral("price"));
    const int rate = lines.fieldIndex(QStringLiteral("drawback_rate"));
    const int kind = lines.fieldIndex(QStringLiteral("IsPrint_quantity"));
    double q = 0, a = 0, d = 0;
    for (int row = 0; row < lines.recordCount(); ++row) {
        const double qty = lines.rowValue(row, quantity).toDouble();
        const double pr = lines.rowValue(row, price).toDouble();
        const double amount =
            lines.rowValue(row, kind).toString().startsWith(QLatin1Char('Y')) ? qty * pr : pr;
        q += qty;
        a += amount;
        d += lines.rowValue(row, rate).toDouble() * amount / factor / 100.0;
    }
    return q + a + d;
}

void BM_TotalsOf1000Lines(benchmark::State& state) {
    static Contract contract;
    using Clock = std::chrono::steady_clock;
    double module = 0, raw = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        contract.dm.prTotalAmount();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(rawTotals(contract.dm.TbB, 1.17));
        const auto t2 = Clock::now();
        const double m = std::chrono::duration<double>(t1 - t0).count();
        module += m;
        raw += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(m);
    }
    state.counters["raw_us"] = raw / double(state.iterations()) * 1e6;
    state.counters["ratio"] = raw > 0 ? module / raw : 0;
}
BENCHMARK(BM_TotalsOf1000Lines)->UseManualTime()->Unit(benchmark::kMicrosecond);

class SilentDialogs : public prompt::Dialogs {
  public:
    void info(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    void plain(const QString&) override {}
    void errorReport(const QString&) override {}
    SaveChoice askSave(const QString&) override { return SaveChoice::Stay; }
    int execModal(QObject*) override { return 0; }
};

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
    prompt::setDialogs(nullptr);
    return 0;
}
