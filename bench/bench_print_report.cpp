// The contract report to PDF against drawing the same texts and rules with QPainter straight
// into a PDF, in the same run (counter "ratio"), and the peak memory of a report run as the
// contract grows from 50 to 2,000 lines (counter "peak_growth_mb"), measured in a process of
// its own so that no case before it has raised the peak already.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "paired_times.h"
#include "platform/report/device.h"
#include "platform/report/fonts.h"
#include "print/contract_report.h"

using namespace corvane;

namespace {

print::PrintContract contract(int lines) {
    print::PrintContract c;
    c.orderno = "PS101E26000001";
    c.supplier = "F0001";
    c.totalAmount = 1234567.89;
    c.totalQuantity = 1000.0 * lines;
    c.comments = "出口合同26HF-E0001项下收购";
    c.generalTerms = "一、质量按确认样;\n二、交货地点：宁波;";
    for (int i = 0; i < lines; ++i)
        c.lines.append({QStringLiteral("HF26-%1").arg(i),
                        QStringLiteral("男式棉长裤 款号%1").arg(i), "PCS",
                        i % 5 == 0 ? QStringLiteral("2027.01.20交货") : QString(), "Y", "Y", 1200.0,
                        41.65, 49980.0});
    return c;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double reportToPdf(const QString& path, int lines) {
    const auto start = std::chrono::steady_clock::now();
    print::ContractReport r;
    r.setContract(contract(lines));
    QPdfWriter writer(path);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    const report::Document doc = r.run(writer);
    QPainter p(&writer);
    report::paintDocument(p, writer, doc);
    p.end();
    return seconds(start);
}

// The same items drawn by hand: every text and rule of the laid-out pages, without layout.
// Plain code makes each of the few fonts once and sets one only when the next text needs
// another.
double painterToPdf(const QString& path, const report::Document& doc) {
    const auto start = std::chrono::steady_clock::now();
    QPdfWriter writer(path);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    const double s = writer.logicalDpiX() / report::kUnitsPerInch;
    std::vector<std::pair<report::FontSpec, QFont>> fonts;
    const report::FontSpec* current = nullptr;
    for (int i = 0; i < doc.pages.size(); ++i) {
        if (i) writer.newPage();
        for (const report::Item& it : doc.pages[i].items) {
            const QRectF r(it.rect.x() * s, it.rect.y() * s, it.rect.width() * s,
                           it.rect.height() * s);
            if (it.kind == report::ElementKind::Text) {
                if (!current || !(*current == it.font)) {
                    auto f = std::find_if(fonts.begin(), fonts.end(),
                                          [&](const auto& e) { return e.first == it.font; });
                    if (f == fonts.end()) {
                        fonts.emplace_back(it.font, QFont(report::mappedFont(it.font), &writer));
                        f = fonts.end() - 1;
                    }
                    p.setFont(f->second);
                    current = &f->first;
                }
                p.drawText(r, int(it.align) | Qt::TextDontClip, it.text);
            } else if (it.kind == report::ElementKind::Frame) {
                p.drawRect(r);
            } else {
                p.drawLine(r.topLeft(), r.bottomRight());
            }
        }
    }
    p.end();
    return seconds(start);
}

void BM_report_vs_painter_500_lines(benchmark::State& state) {
    QTemporaryDir dir;
    print::ContractReport r;
    r.setContract(contract(500));
    QPdfWriter probe(dir.filePath("probe.pdf"));
    const report::Document doc = r.run(probe);
    bench::PairedTimes times;
    for (auto _ : state) {
        double ours = 0, direct = 0;
        if (times.secondGoesFirst()) direct = painterToPdf(dir.filePath("p.pdf"), doc);
        ours = reportToPdf(dir.filePath("r.pdf"), 500);
        if (!times.secondGoesFirst()) direct = painterToPdf(dir.filePath("p.pdf"), doc);
        times.add(state, ours, direct);
    }
    times.report(state, "report", "painter", true);
}
BENCHMARK(BM_report_vs_painter_500_lines)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Peak memory only grows: 50 lines first, then 2,000, and the growth between them. Run as
// --peak-growth in a fresh process; prints the growth in KiB.
int peakGrowth() {
    QTemporaryDir dir;
    reportToPdf(dir.filePath("50.pdf"), 50);
    const long small = peakKb();
    reportToPdf(dir.filePath("2000.pdf"), 2000);
    std::printf("%ld\n", peakKb() - small);
    return 0;
}

// The same process would carry the peak of the cases before (the 500-line report): the
// growth is measured in the benchmark started again with --peak-growth.
void BM_peak_memory_50_to_2000_lines(benchmark::State& state) {
    for (auto _ : state) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak-growth")});
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError("the report run of its own did not finish");
            return;
        }
        state.counters["peak_growth_mb"] = p.readAllStandardOutput().trimmed().toLong() / 1024.0;
    }
}
BENCHMARK(BM_peak_memory_50_to_2000_lines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--peak-growth") == 0) return peakGrowth();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
