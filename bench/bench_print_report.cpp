// The contract report to PDF against drawing the same texts and rules with QPainter straight
// into a PDF, in the same run (counter "ratio"), and the peak memory of a report run as the
// contract grows from 50 to 2,000 lines (counter "peak_growth_mb").
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <chrono>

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
double painterToPdf(const QString& path, const report::Document& doc) {
    const auto start = std::chrono::steady_clock::now();
    QPdfWriter writer(path);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    const double s = writer.logicalDpiX() / report::kUnitsPerInch;
    for (int i = 0; i < doc.pages.size(); ++i) {
        if (i) writer.newPage();
        for (const report::Item& it : doc.pages[i].items) {
            const QRectF r(it.rect.x() * s, it.rect.y() * s, it.rect.width() * s,
                           it.rect.height() * s);
            if (it.kind == report::ElementKind::Text) {
                p.setFont(QFont(report::mappedFont(it.font), &writer));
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
    double ours = 0, direct = 0;
    for (auto _ : state) {
        ours += reportToPdf(dir.filePath("r.pdf"), 500);
        direct += painterToPdf(dir.filePath("p.pdf"), doc);
    }
    state.counters["report_s"] = ours / state.iterations();
    state.counters["painter_s"] = direct / state.iterations();
    state.counters["ratio"] = ours / direct;
}
BENCHMARK(BM_report_vs_painter_500_lines)->Unit(benchmark::kMillisecond)->Iterations(3);

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Peak memory only grows: 50 lines first, then 2,000, and the growth between them.
void BM_peak_memory_50_to_2000_lines(benchmark::State& state) {
    QTemporaryDir dir;
    for (auto _ : state) {
        reportToPdf(dir.filePath("50.pdf"), 50);
        const long small = peakKb();
        reportToPdf(dir.filePath("2000.pdf"), 2000);
        state.counters["peak_growth_mb"] = (peakKb() - small) / 1024.0;
    }
}
BENCHMARK(BM_peak_memory_50_to_2000_lines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
