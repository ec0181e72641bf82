// The totals of a 1,000-line contract at save: the data module's prTotalAmount against one
// plain pass over the same line values copied into plain arrays (not the module's datasets),
// timed in the same iteration, in turns. The ratio
// shows that the totals cost one walk over the lines and nothing per line beyond it (no
// statement, no look-up on the server).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <stdexcept>
#include <vector>

#include "apps/db/seed.h"
#include "bench_support.h"
#include "data/data_module.h"
#include "host/startup.h"
#include "paired_times.h"
#include "platform/db/gbk.h"
#include "platform/prompt/dialogs.h"
#include "sql/sqlite/procedures.h"
#include "state/host_record.h"
#include "state/main_state.h"

using namespace corvane;

namespace {

// Used by the fill, by the check after the range is applied, and by the check on the copied
// arrays, so all three agree on the count.
constexpr int kLines = 1000;
// Stored padded to 16 characters by the fill; the delete trims with rtrim so it matches the padded
// form.
const QString kContract = QStringLiteral("PS101E26000001");

// Built once as a function-level static in the benchmark. The lines are written into the database
// file before the module opens it, so applying the range reads exactly these lines. Construction
// throws if the count differs, and it leaves the header in edit for every timed call.
struct Contract {
    QTemporaryDir dir;
    DataModule dm;

    Contract() {
        // false gives the demo on SQLite; the lines go into the order database file in dir.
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
        // A named connection of its own, so the default connection is left alone; it is removed at
        // the end of the method.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bench-fill");
        db.setDatabaseName(file);
        if (!db.open()) throw std::runtime_error("no contract database");
        {
            QSqlQuery q(db);
            // The contract's existing lines go first, so that after the fill it has exactly kLines
            // lines.
            q.prepare(QStringLiteral("delete from orderb where rtrim(orderno)=?"));
            q.addBindValue(kContract);
            q.exec();
            // One transaction around all the inserts, committed after the loop.
            db.transaction();
            q.prepare(
                QStringLiteral("insert into orderb(orderno,sequence,goodno,quantity,price,amount,"
                               "drawback_rate,IsPrint_quantity) values(?,?,?,?,?,?,?,?)"));
            for (int i = 1; i <= kLines; ++i) {
                // For example, i = 1 gives quantity 11 and price 3.75, and i = 13 gives quantity
                // 16 and price 3.5.
                const double quantity = 10 + i % 7, price = 3.5 + (i % 13) * 0.25;
                // Every fifth line takes its price as the amount. For example, i = 5 has amount
                // 4.75 and flag "N", while i = 1 has amount 11 × 3.75 = 41.25 and flag "Y".
                const bool perUnit = i % 5 != 0;
                q.addBindValue(gbk::padFixed(kContract, 16));
                // The sequence numbers are 10, 20, …, 10000.
                q.addBindValue(i * 10);
                q.addBindValue(QStringLiteral("G%1").arg(i));
                q.addBindValue(quantity);
                q.addBindValue(price);
                q.addBindValue(perUnit ? quantity * price : price);
                // A rate of 13 for every third line and 16 for the others.
                q.addBindValue(i % 3 == 0 ? 13.0 : 16.0);
                q.addBindValue(perUnit ? QStringLiteral("Y") : QStringLiteral("N"));
                if (!q.exec()) throw std::runtime_error("line not stored");
            }
            db.commit();
        }
        db.close();
        // The handle is released before removeDatabase; Qt requires that no QSqlDatabase still
        // refers to the connection when it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("bench-fill");
    }
};

// The line values as plain code would hold them: one array per field, read from the
// dataset once before the clock.
struct PlainLines {
    // Parallel arrays with one entry per dataset row, in row order.
    std::vector<double> quantity, price, rate;
    // char rather than bool, so each flag is a plain byte and not a packed bit of vector<bool>.
    std::vector<char> perUnit;

    // Looks up each field's index once, then reads every row by index.
    explicit PlainLines(const db::Dataset& lines) {
        const int q = lines.fieldIndex(QStringLiteral("quantity"));
        const int p = lines.fieldIndex(QStringLiteral("price"));
        const int r = lines.fieldIndex(QStringLiteral("drawback_rate"));
        const int k = lines.fieldIndex(QStringLiteral("IsPrint_quantity"));
        for (int row = 0; row < lines.recordCount(); ++row) {
            quantity.push_back(lines.rowValue(row, q).toDouble());
            price.push_back(lines.rowValue(row, p).toDouble());
            rate.push_back(lines.rowValue(row, r).toDouble());
            // A leading 'Y' marks a per-unit line, matching the Y/N the fill stores.
            perUnit.push_back(lines.rowValue(row, k).toString().startsWith(QLatin1Char('Y')));
        }
    }
};

// One pass over the arrays: the same sums from the same values.
double rawTotals(const PlainLines& lines, double factor) {
    double q = 0, a = 0, d = 0;
    for (size_t i = 0; i < lines.quantity.size(); ++i) {
        // The same amount rule as the fill: quantity × price per unit, otherwise the price itself.
        const double amount =
            lines.perUnit[i] ? lines.quantity[i] * lines.price[i] : lines.price[i];
        q += lines.quantity[i];
        a += amount;
        d += lines.rate[i] * amount / factor / 100.0;
    }
    // All three sums go into the result, so DoNotOptimize keeps every one of them.
    return q + a + d;
}

void BM_TotalsOf1000Lines(benchmark::State& state) {
    // Both statics are built on the first run and shared by every later run of the benchmark.
    static Contract contract;
    // The copy is made before any timing starts.
    static const PlainLines plain(contract.dm.TbB);
    if (plain.quantity.size() != size_t(kLines)) {
        state.SkipWithError("lines not copied");
        return;
    }
    bench::PairedTimes times;
    for (auto _ : state) {
        double raw = 0;
        // secondGoesFirst is asked on both sides of the module's call, and the raw pass is placed
        // before or after it by its answer.
        if (times.secondGoesFirst())
            raw = bench::secondsOf([] { benchmark::DoNotOptimize(rawTotals(plain, 1.17)); });
        const double module = bench::secondsOf([] { contract.dm.prTotalAmount(); });
        if (!times.secondGoesFirst())
            raw = bench::secondsOf([] { benchmark::DoNotOptimize(rawTotals(plain, 1.17)); });
        // The module's time is passed first and the raw time second, matching the labels given to
        // report.
        times.add(state, module, raw);
    }
    times.report(state, "module", "raw", false);
}
// With manual time, the recorded time is set through the state inside the loop rather than
// measured around each iteration.
BENCHMARK(BM_TotalsOf1000Lines)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Answers every prompt without showing anything: confirm gives false, askSave gives Stay, and
// execModal gives 0.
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
    // The SQLite procedures are installed before any benchmark opens a database.
    sqlite_procs::install();
    SilentDialogs dialogs;
    prompt::setDialogs(&dialogs);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared before dialogs, a local, goes out of scope.
    prompt::setDialogs(nullptr);
    return 0;
}
