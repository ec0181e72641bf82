// The buyer's figures leaving the database, each against its yardstick in the same run:
//  - coverage: the insert panel's export coverage on an export contract of 1,000 lines that
//    50 purchase contracts cover, through the data module, against the two statements it
//    sends (export quantities, coverage), as it sent them, through the engine's C API on the
//    module's own connection;
//  - csv: the search list of 10,000 contracts saved as CSV against writing the same rows,
//    already as text, with plain C++ streams;
//  - pdf: 100 listed contracts printed into one PDF against the sum of the report engine's
//    own time for each contract (laid out and painted, contract already read, the writer and
//    its fonts set up once outside the sum) and the file's finish, once.
// SQLite always; the coverage on PostgreSQL too when CORVANE_TEST_PG and
// CORVANE_TEST_PG_USER are set. The ratio is module time / yardstick time (medians).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "apps/db/seed.h"
#include "bench_support.h"
#include "data/data_module.h"
#include "demo_company.h"
#include "host/startup.h"
#include "paired_times.h"
#include "platform/db/backend.h"
#include "platform/db/gbk.h"
#include "platform/report/device.h"
#include "platform/report/pdf.h"
#include "print/fmprint.h"
#include "raw_engine.h"
#include "search/list_export.h"
#include "sql/sqlite/procedures.h"
#include "state/main_state.h"

using namespace corvane;

namespace {

constexpr int kExportLines = 1000;
constexpr int kCovering = 50;
constexpr int kListRows = 10000;
constexpr int kPrinted = 100;
const QString kContract = QStringLiteral("PS101E26000001");
const QString kExport = QStringLiteral("EX-COVER-1000");

struct Company : bench::DemoCompany {
    explicit Company(bool pg) : DemoCompany(pg) {
        fill();
        if (!pg) seed::bulkFill(target, kPrinted);
        show(kContract);
    }

    void fill() {
        QSqlDatabase db = bench::openDemoLibrary(dir, target, postgres);
        {
            QSqlQuery q(db);
            auto run = [&](const QString& sql, const QVariantList& binds) {
                bench::runBound(q, sql, binds);
            };
            db.transaction();
            run(QStringLiteral("insert into contracta (numc, saler, depart, trade_method, "
                               "isdrawback, isprint_goodno) values (?, 'S101', '01', 'A', 'Y', "
                               "'N')"),
                {kExport});
            for (int i = 1; i <= kExportLines; ++i)
                run(QStringLiteral("insert into contractb (numc, goodno, chinese_description, "
                                   "quantity, unit, buy_price, hscode, drawback_rate, "
                                   "Isprint_quantity, sequence) values (?, ?, '男裤', 20, "
                                   "'PCS', 3.5, '6203423000', 13, 'Y', ?)"),
                    {kExport, QStringLiteral("G%1").arg(i, 5, 10, QLatin1Char('0')), i * 10});
            run(QStringLiteral("update ordera set numc=? where rtrim(orderno)=?"),
                {kExport, kContract});
            // 50 contracts of 20 lines each buy part of every goods number.
            for (int c = 1; c <= kCovering; ++c) {
                const QString no = QStringLiteral("PS101E2691%1").arg(c, 4, 10, QLatin1Char('0'));
                run(QStringLiteral("insert into ordera (orderno, numc, trade_method, depart, "
                                   "saler, inputer, supplier) values (?, ?, 'A', '01', 'S101', "
                                   "'S101', 'F0001')"),
                    {no, kExport});
                for (int l = 0; l < kExportLines / kCovering; ++l) {
                    const int goods = (c - 1) * (kExportLines / kCovering) + l + 1;
                    run(QStringLiteral("insert into orderb (orderno, goodno, sequence, quantity, "
                                       "price, amount, IsPrint_quantity) values (?, ?, ?, 10, "
                                       "3.5, 35, 'Y')"),
                        {no, QStringLiteral("G%1").arg(goods, 5, 10, QLatin1Char('0')),
                         (l + 1) * 10});
                }
            }
            db.commit();
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("bench-fill");
    }
};

std::unique_ptr<Company> companies[2];

Company& company(bool pg) {
    auto& c = companies[pg ? 1 : 0];
    if (!c) c = std::make_unique<Company>(pg);
    return *c;
}

bool skipWithoutServer(benchmark::State& state, bool pg) {
    if (!pg || bench::postgresGiven()) return false;
    state.SkipWithError("CORVANE_TEST_PG / CORVANE_TEST_PG_USER not set");
    for (auto _ : state) {
    }
    return true;
}

void BM_coverage(benchmark::State& state) {
    const bool pg = state.range(0) == 1;
    if (skipWithoutServer(state, pg)) return;
    Company& c = company(pg);
    // Once to learn the very statements and values the module sends.
    std::vector<std::pair<int, std::vector<bench::RawValue>>> steps;
    c.dm.dbOrd.setStatementObserver([&](const QString& sql, const QVariantMap& binds) {
        const int stmt = c.engine->prepare(sql);
        steps.push_back({stmt, c.engine->values(stmt, binds)});
    });
    c.dm.prReadExportCoverage();
    c.dm.dbOrd.setStatementObserver(nullptr);
    if (steps.size() != 2) {
        state.SkipWithError("the coverage did not send its two statements");
        for (auto _ : state) {
        }
        return;
    }
    bench::PairedTimes t;
    for (auto _ : state) {
        const auto module = [&] { c.dm.prReadExportCoverage(); };
        const auto engine = [&] {
            for (const auto& [stmt, values] : steps)
                benchmark::DoNotOptimize(c.engine->rows(stmt, values));
        };
        double m, e;
        if (t.secondGoesFirst()) {
            e = bench::secondsOf(engine);
            m = bench::secondsOf(module);
        } else {
            m = bench::secondsOf(module);
            e = bench::secondsOf(engine);
        }
        t.add(state, m, e);
    }
    if (c.dm.exportCoverage(QStringLiteral("G00001")).bought != 10)
        state.SkipWithError("the coverage was not read");
    state.SetLabel(pg ? "postgres" : "sqlite");
    t.report(state, "module", "engine", true);
}
BENCHMARK(BM_coverage)
    ->ArgName("pg")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_csv(benchmark::State& state) {
    Company& c = company(false);
    db::KeyList& list = c.dm.qrOrderList;
    list.close();
    list.setSql(
        QStringLiteral(
            "with recursive n(i) as (select 1 union all select i+1 from n where i<%1)\n"
            "select printf('PS101E26%06d', i) as orderno, printf('26HF-E%04d,\"x\"', i % 1000) "
            "as numc, 'A' as trade_method, 'F0001' as supplier, i * 1.25 as total_amount, i * 0.5 "
            "as total_drawback_amount, 'S101' as saler, 'S101' as inputer, "
            "'2026-03-05 10:00:00' as inputdate from n")
            .arg(kListRows));
    list.clearParams();
    list.open();
    // The yardstick's rows: the same values already as text, written without any quoting.
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < list.recordCount(); ++r) {
        std::vector<std::string> row;
        for (const search::ListColumn& col : search::listColumns())
            row.push_back(
                search::csvValue(col, list.rowValue(r, list.fieldIndex(col.field))).toStdString());
        rows.push_back(std::move(row));
    }
    const QString modulePath = c.dir.filePath(QStringLiteral("list.csv"));
    const std::string plainPath = c.dir.filePath(QStringLiteral("plain.csv")).toStdString();
    bench::PairedTimes t;
    for (auto _ : state) {
        const auto module = [&] {
            if (!search::writeListCsv(list, modulePath).isEmpty())
                throw std::runtime_error("CSV not written");
        };
        const auto plain = [&] {
            std::ofstream out(plainPath, std::ios::binary);
            out << "\xEF\xBB\xBF";
            for (const auto& row : rows) {
                for (size_t i = 0; i < row.size(); ++i) {
                    if (i) out << ',';
                    out << row[i];
                }
                out << "\r\n";
            }
        };
        double m, p;
        if (t.secondGoesFirst()) {
            p = bench::secondsOf(plain);
            m = bench::secondsOf(module);
        } else {
            m = bench::secondsOf(module);
            p = bench::secondsOf(plain);
        }
        t.add(state, m, p);
    }
    state.SetLabel("10000 contracts");
    t.report(state, "module", "streams", true);
}
BENCHMARK(BM_csv)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_pdf(benchmark::State& state) {
    Company& c = company(false);
    // The first 100 contracts of the key list.
    QStringList numbers;
    const int f = c.dm.qrKey.fieldIndex(QStringLiteral("orderno"));
    for (int r = 0; r < c.dm.qrKey.recordCount() && numbers.size() < kPrinted; ++r)
        numbers << gbk::rtrim(c.dm.qrKey.rowValue(r, f).toString());
    TfmPrint form(&c.dm);
    // The report engine's side: each contract read before the clock, then laid out and written.
    QList<print::PrintContract> contracts;
    for (const QString& no : numbers) {
        c.dm.locateKey(no);
        c.dm.showKeyListContract();
        form.prepare(print::PrintOptions{});
        contracts << form.QuickRep2().contract();
    }
    const QString batch = c.dir.filePath(QStringLiteral("batch.pdf"));
    bench::PairedTimes t;
    for (auto _ : state) {
        const auto module = [&] {
            bool cancelled = false;
            if (!form.writeContractsPdf(numbers, batch, print::PrintOptions{}, {}, &cancelled)
                     .isEmpty())
                throw std::runtime_error("batch PDF not written");
        };
        // The report engine's own time for each contract, laid out and painted into one
        // writer whose painter and fonts were set up before the clock (a first contract
        // painted there), and the file's finish once (its fonts and page index written), as
        // any PDF of these pages pays it: the batch may add reading each contract only.
        const auto engine = [&] {
            QPdfWriter writer(c.dir.filePath(QStringLiteral("engine.pdf")));
            const QSizeF size = form.QuickRep2().report().pageSize;
            writer.setPageLayout(QPageLayout(
                QPageSize(QSizeF(report::toMm(size.width()), report::toMm(size.height())),
                          QPageSize::Millimeter, QString(), QPageSize::FuzzyOrientationMatch),
                QPageLayout::Portrait, QMarginsF()));
            const report::DeviceMeasurer measurer(&writer);
            QPainter painter(&writer);
            form.QuickRep2().setContract(contracts.at(0));
            report::paintDocument(painter, writer, form.QuickRep2().run(measurer));
            double sum = 0;
            for (const print::PrintContract& contract : contracts)
                sum += bench::secondsOf([&] {
                    form.QuickRep2().setContract(contract);
                    const report::Document doc = form.QuickRep2().run(measurer);
                    writer.newPage();
                    report::paintDocument(painter, writer, doc);
                });
            sum += bench::secondsOf([&] { painter.end(); });
            return sum;
        };
        double m, e;
        if (t.secondGoesFirst()) {
            e = engine();
            m = bench::secondsOf(module);
        } else {
            m = bench::secondsOf(module);
            e = engine();
        }
        t.add(state, m, e);
    }
    state.SetLabel(QStringLiteral("%1 contracts").arg(numbers.size()).toStdString());
    t.report(state, "batch", "report_sum", true);
}
BENCHMARK(BM_pdf)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
