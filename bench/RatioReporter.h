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
#include <initializer_list>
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

// One "ours / baseline" line printed after the table (see PrintRatio).
struct Ratio {
    const char* label;
    const char* ours;
    const char* base;
    double goal;
};

// The main() of a benchmark executable with ratios: runs the benchmarks the command line selects
// with a RatioReporter, then prints "\n<heading>\n" and the ratios. With interleave, the
// repetitions of all benchmarks run in random order (--benchmark_enable_random_interleaving, put
// first so that the command line can still say otherwise), and a change of the machine's load
// hits both sides of a ratio.
inline int RunWithRatios(int argc, char** argv, const std::string& heading, std::initializer_list<Ratio> ratios,
                         bool interleave = false) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (interleave) args.insert(args.begin() + 1, interleaving.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%s\n", heading.c_str());
    for (const Ratio& r : ratios) reporter.PrintRatio(r.label, r.ours, r.base, r.goal);
    benchmark::Shutdown();
    return 0;
}

}  // namespace qb_bench
