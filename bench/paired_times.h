#pragma once
// Two sides of a case timed in turns in the same run, the second going first in every other
// iteration so that drift of the machine and warm caches favour neither. Each side's figure
// is its median: other work on the machine lands on single iterations, and the median leaves
// those out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace corvane::bench {

template <class F>
double secondsOf(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct PairedTimes {
    std::vector<double> first, second;  // seconds

    bool secondGoesFirst() const { return first.size() % 2 == 1; }
    // The iteration's time is the first side's.
    void add(benchmark::State& state, double a, double b) {
        first.push_back(a);
        second.push_back(b);
        state.SetIterationTime(a);
    }
    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    // Counters "<a>_<unit>", "<b>_<unit>" (medians, in ms or us) and their "ratio".
    void report(benchmark::State& state, const std::string& a, const std::string& b,
                bool millis) const {
        const double scale = millis ? 1e3 : 1e6;
        const std::string unit = millis ? "_ms" : "_us";
        const double ma = median(first), mb = median(second);
        state.counters[a + unit] = ma * scale;
        state.counters[b + unit] = mb * scale;
        state.counters["ratio"] = mb > 0 ? ma / mb : 0;
    }
};

}  // namespace corvane::bench
