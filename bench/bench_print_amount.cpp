// Capital figures against the same amount written in figures with two decimals, timed in
// the same run; the counter "ratio" is capital figures over figures.
#include <benchmark/benchmark.h>

#include <QString>
#include <chrono>

#include "print/upper_amount.h"

namespace {

const double kAmounts[] = {0.05, 1.05, 10000500, 12345678.9, 21474836.47, 123456789012.34};

using Clock = std::chrono::steady_clock;

template <typename F>
double timeAll(F f) {
    const auto start = Clock::now();
    for (double a : kAmounts) benchmark::DoNotOptimize(f(a));
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_capital_figures_vs_figures(benchmark::State& state) {
    double capital = 0, figures = 0;
    for (auto _ : state) {
        capital += timeAll([](double a) { return corvane::print::fUpperAmount(a); });
        figures += timeAll([](double a) { return QString::number(a, 'f', 2); });
    }
    const double n = double(state.iterations()) * std::size(kAmounts);
    state.counters["capital_ns"] = capital / n;
    state.counters["figures_ns"] = figures / n;
    state.counters["ratio"] = figures > 0 ? capital / figures : 0;
}
BENCHMARK(BM_capital_figures_vs_figures);

}  // namespace

BENCHMARK_MAIN();
