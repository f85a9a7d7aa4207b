#pragma once
// A console reporter that also keeps one time per benchmark, so that a benchmark executable
// can print "ours / baseline" ratios of the same run after the table.
//
// The time kept for a benchmark is the median of its repetitions when it has repetitions
// (from `->Repetitions(n)` or `--benchmark_repetitions=n`, with or without
// `--benchmark_report_aggregates_only`), and its one run's time otherwise. Benchmarks are
// named by their function name and arguments ("BM_Raise_Raw", "BM_Find/20000"), whatever
// iteration counts or repetition suffixes Google Benchmark adds to the full name.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qb_bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            const std::string name = r.run_name.args.empty() ? r.run_name.function_name
                                                             : r.run_name.function_name + "/" + r.run_name.args;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") medians_[name] = r.GetAdjustedRealTime();
            } else if (r.error_occurred == false) {
                singles_[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The kept time of a benchmark, or a negative number when it did not run.
    double Time(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end()) return m->second;
        if (auto s = singles_.find(name); s != singles_.end()) return s->second;
        return -1.0;
    }

    // Prints "label  ratio  (goal <= g)"; a side that did not run (filtered out) prints
    // nothing, so a filtered run stays readable.
    void PrintRatio(const char* label, const std::string& ours, const std::string& base, double goal) const {
        const double a = Time(ours), b = Time(base);
        if (a < 0 || b <= 0) return;
        std::printf("%-56s %.2fx  (goal <= %.1fx)\n", label, a / b, goal);
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> singles_;
};

}  // namespace qb_bench
