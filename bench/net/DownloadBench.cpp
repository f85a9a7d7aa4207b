// Downloads through engine::WebRequest driven by a 30 fps frame loop, side by side with
// `curl -o /dev/null` and with libcurl's easy interface on the same URL, and the per-frame cost
// of requests that wait in flight.
//
//   bench_net                          serves a 100 MB file from an in-process loopback server
//   QB_BENCH_URL=http://... bench_net  downloads that URL instead (download_vs_curl.sh uses
//                                      `quillbay serve`)
//
// The frame loop ticks engine::FrameSystems, then sleeps to the next frame boundary (in 1 ms
// slices, watching the byte counter, so that the moment the last byte arrived is known as well
// as the frame that observed it). Two times per download: "transfer" (Send to last byte) and
// "observed" (Send to the frame that sees IsDone). At the end the ratios to curl are printed.
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/FrameSystems.h"
#include "engine/net/WebRequest.h"
#include "tests/support/SilentListener.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

// Both network modes, the curl process and libcurl fetch the same URL from one shared Source, and
// each run files its seconds under a text key in Results. After the benchmarks have finished, main
// looks those keys up to print medians and ratios, so a key built in DownloadFrameLoop has to
// match the list in main or its row is left out. The idle benchmarks time bare frame ticks and
// file nothing there. DownloadFrameLoop and IdleFrames set the static network-thread switch on
// entry and set it to true when they finish.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t FileSize = 100u * 1024 * 1024;
constexpr auto FrameTime = std::chrono::microseconds(33'333);

struct Totals {
    double seconds = 0;
    long runs = 0;
    std::vector<double> samples;
    double Mean() const { return runs ? seconds / static_cast<double>(runs) : 0; }
    // Sorts a copy, so samples stay in run order. An even count averages the two middle values:
    // with 8 samples these are v[3] and v[4]. No samples gives 0, which main takes to mean that
    // there is no curl time to compare with.
    double Median() const {
        if (samples.empty()) return 0;
        std::vector<double> v = samples;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    void Add(double s) {
        seconds += s;
        ++runs;
        samples.push_back(s);
    }
};

// Downloads per benchmark: QB_BENCH_RUNS, 8 by default.
long Runs() {
    const char* v = std::getenv("QB_BENCH_RUNS");
    const long n = v && *v ? std::strtol(v, nullptr, 10) : 8;
    // Text that does not start with a number parses as 0 and falls back to 8, as a negative count
    // does; "12x" still gives 12.
    return n > 0 ? n : 8;
}
std::map<std::string, Totals>& Results() {
    static std::map<std::string, Totals> r;
    return r;
}

// The URL to download: QB_BENCH_URL, or a 100 MB file on an in-process server.
struct Source {
    // Declared before server because members are destroyed in reverse order: the server goes
    // first, while the directory it serves still exists.
    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<testsupport::TestServer> server;
    std::string url;
    std::uint64_t size = 0;

    Source() {
        // With a URL from the environment, dir and server stay null and no file is written.
        if (const char* u = std::getenv("QB_BENCH_URL"); u && *u) {
            url = u;
            return;
        }
        dir = std::make_unique<testsupport::TempDir>("bench-net");
        std::vector<char> block(1 << 20);
        // The fixed seed gives the same bytes in every process. The 1 MiB block is written 100
        // times, since 104,857,600 / 1,048,576 = 100.
        std::mt19937 rng(1);
        for (auto& c : block) c = static_cast<char>(rng());
        std::ofstream out(dir->path() / "big.bin", std::ios::binary);
        for (std::size_t i = 0; i < FileSize / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        // Flushes the stream's buffer, so that the file is complete before a request can read it.
        out.close();
        server = std::make_unique<testsupport::TestServer>(dir->str());
        url = server->Url("/big.bin");
        size = FileSize;
    }
};
// Built on the first call. The benchmarks call it before they start their clocks, so writing the
// file and starting the server are not timed.
Source& TheSource() {
    static Source s;
    return s;
}

void DownloadFrameLoop(benchmark::State& state, bool networkThread, bool keepBody = true) {
    engine::WebRequest::SetNetworkThread(networkThread);
    const std::string& url = TheSource().url;
    double transferTotal = 0, observedTotal = 0;
    long frames = 0;
    for (auto _ : state) {
        engine::WebRequest r(url);
        r.SetDownloadBuffer(keepBody);
        auto start = Clock::now();
        r.Send();
        Clock::time_point lastByte{}, observed{};
        std::uint64_t expected = 0;
        // Boundaries are counted from the start of the download and not from the end of the last
        // tick, so lateness does not add up. A tick that overruns its boundary skips the sleep,
        // and the next one follows at once.
        for (auto frame = start;; frame += FrameTime) {
            engine::FrameSystems::RunAll();
            ++frames;
            if (r.IsDone()) {
                observed = Clock::now();
                // If the slices below did not see the last byte arrive, the observing frame's time
                // stands in for it, so the transfer time is at most the observed time.
                if (lastByte == Clock::time_point{}) lastByte = observed;
                break;
            }
            // Derives the full size from the bytes so far and the progress fraction, rounded to
            // the nearest byte: 26,214,400 bytes at 0.25 give 104,857,600. While progress stays 0,
            // expected stays 0 and the last byte cannot be noted early.
            if (expected == 0 && r.downloadProgress() > 0)
                expected = static_cast<std::uint64_t>(static_cast<double>(r.downloadedBytes()) / r.downloadProgress() + 0.5);
            // Sleep to the next frame boundary in slices, noting when the last byte came in.
            for (auto next = frame + FrameTime; Clock::now() < next;) {
                // The smaller of 1 ms and the time left, so that the last slice does not aim past
                // the boundary. If the boundary passes between the two clock reads, the duration
                // is negative and the sleep returns at once.
                std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(1), next - Clock::now()));
                if (lastByte == Clock::time_point{} && expected > 0 && r.downloadedBytes() >= expected) lastByte = Clock::now();
            }
        }
        // Checked before anything is recorded, so a failed download adds no sample to Results.
        if (!r.error().empty()) {
            state.SkipWithError(r.error().c_str());
            break;
        }
        double observedS = std::chrono::duration<double>(observed - start).count();
        double transferS = std::chrono::duration<double>(lastByte - start).count();
        // The benchmark's own time is the observed one; the transfer time appears only as a
        // counter and in the final table.
        state.SetIterationTime(observedS);
        observedTotal += observedS;
        transferTotal += transferS;
        // For example, the network thread without a buffer files under
        // webrequest_thread_nobuffer_transfer and webrequest_thread_nobuffer_observed.
        std::string name = std::string(networkThread ? "thread" : "tick") + (keepBody ? "" : "_nobuffer");
        Results()["webrequest_" + name + "_transfer"].Add(transferS);
        Results()["webrequest_" + name + "_observed"].Add(observedS);
        state.counters["MB"] = static_cast<double>(r.downloadedBytes()) / 1e6;
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["transfer_ms"] = transferTotal / n * 1e3;
    state.counters["observed_ms"] = observedTotal / n * 1e3;
    state.counters["frames"] = static_cast<double>(frames) / n;
    // Also reached after a failed download, since the break leaves only the loop; later benchmarks
    // start with the network thread on.
    engine::WebRequest::SetNetworkThread(true);
}

void BM_WebRequest_NetworkThread_30fps(benchmark::State& state) { DownloadFrameLoop(state, true); }
void BM_WebRequest_FrameTick_30fps(benchmark::State& state) { DownloadFrameLoop(state, false); }
void BM_WebRequest_NetworkThread_NoBuffer_30fps(benchmark::State& state) { DownloadFrameLoop(state, true, false); }

void BM_CurlCommand(benchmark::State& state) {
    const std::string url = TheSource().url;
    for (auto _ : state) {
        // The argument list has to end with a null pointer. The casts are needed because
        // posix_spawnp takes non-const char pointers.
        std::vector<char*> argv = {const_cast<char*>("curl"), const_cast<char*>("-s"), const_cast<char*>("-o"),
                                   const_cast<char*>("/dev/null"), const_cast<char*>(url.c_str()), nullptr};
        auto start = Clock::now();
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start curl");
            break;
        }
        int status = 0;
        // Blocks until curl exits and reaps it, so the time covers process start, transfer and
        // exit.
        waitpid(pid, &status, 0);
        double s = std::chrono::duration<double>(Clock::now() - start).count();
        // The exit code means something only after a normal exit, so WIFEXITED is tested first.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
        state.SetIterationTime(s);
        Results()["curl_command"].Add(s);
    }
}

// Returns the full byte count because libcurl treats any other number as a write error and aborts
// the transfer.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BM_LibcurlEasyDiscard(benchmark::State& state) {
    const std::string url = TheSource().url;
    for (auto _ : state) {
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Discard);
        // Creating the handle and setting its options are not timed. A new handle for each run has
        // no connection to reuse, so connecting is part of every sample.
        auto start = Clock::now();
        CURLcode rc = curl_easy_perform(c);
        double s = std::chrono::duration<double>(Clock::now() - start).count();
        curl_easy_cleanup(c);
        if (rc != CURLE_OK) {
            state.SkipWithError(curl_easy_strerror(rc));
            break;
        }
        state.SetIterationTime(s);
        Results()["libcurl_easy"].Add(s);
    }
}

// Runs() is evaluated while the benchmarks are registered, before main, so QB_BENCH_RUNS has to be
// in the environment when the process starts.
BENCHMARK(BM_CurlCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Runs());
BENCHMARK(BM_LibcurlEasyDiscard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Runs());
BENCHMARK(BM_WebRequest_NetworkThread_30fps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Runs());
BENCHMARK(BM_WebRequest_NetworkThread_NoBuffer_30fps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(Runs());
// Fixed at 3 runs, whatever QB_BENCH_RUNS says.
BENCHMARK(BM_WebRequest_FrameTick_30fps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Idle requests in flight ----

using testsupport::SilentListener;

void IdleFrames(benchmark::State& state, bool networkThread) {
    engine::WebRequest::SetNetworkThread(networkThread);
    SilentListener silent;
    std::vector<std::unique_ptr<engine::WebRequest>> requests;
    for (long i = 0; i < state.range(0); ++i) {
        requests.push_back(std::make_unique<engine::WebRequest>(silent.Url()));
        // A long timeout, meant to keep the requests waiting through the settling ticks and the
        // measurement.
        requests.back()->SetTimeout(600);
        requests.back()->Send();
    }
    // Let every request connect and send before measuring.
    for (int i = 0; i < 200; ++i) {
        engine::FrameSystems::RunAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto _ : state) engine::FrameSystems::RunAll();
    // Read before the requests are destroyed; a value below the argument shows that some did not
    // stay in flight.
    state.counters["in_flight"] = static_cast<double>(engine::WebRequest::InFlightCount());
    // Destroys the requests before the network mode is switched back and while the listener still
    // exists.
    requests.clear();
    engine::WebRequest::SetNetworkThread(true);
}

void BM_IdleFrame_NetworkThread(benchmark::State& state) { IdleFrames(state, true); }
void BM_IdleFrame_FrameTick(benchmark::State& state) { IdleFrames(state, false); }

// The run with 0 requests gives the cost of an empty tick, to be subtracted from the run with 100.
BENCHMARK(BM_IdleFrame_NetworkThread)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrame_FrameTick)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto& r = Results();
    {
        std::printf("\nDownload of %s, median seconds (ratio to curl -o /dev/null, process included)\n", TheSource().url.c_str());
        for (const char* k : {"curl_command", "libcurl_easy", "webrequest_thread_transfer", "webrequest_thread_observed",
                              "webrequest_thread_nobuffer_transfer", "webrequest_thread_nobuffer_observed",
                              "webrequest_tick_transfer", "webrequest_tick_observed"}) {
            // Looking up a missing key inserts an empty entry, so a benchmark that was filtered
            // out shows up as 0 runs and is skipped.
            if (r[k].runs == 0) continue;
            // Is 0 when the curl benchmark has no samples; rows are then printed without a ratio,
            // which avoids dividing by zero.
            const double curl = r["curl_command"].Median();
            if (curl > 0)
                std::printf("  %-36s %8.4f s  %5.2fx\n", k, r[k].Median(), r[k].Median() / curl);
            else
                std::printf("  %-36s %8.4f s\n", k, r[k].Median());
        }
    }
    return 0;
}
