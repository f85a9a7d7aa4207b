// Per-frame cost of HTTP requests that wait in flight: a whole frame of the engine loop with
// the Scheduler while N requests wait on a loopback port that never answers, side by side with
// the same frame while N bare web requests wait (the engine's own cost of observing them).
// The difference is what the HTTP layer adds per frame: N late-phase stall checks and N
// routines polled for completion.
//
//   bench_http    (the frame loop runs on the simulated clock, so frames never sleep)
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/FrameSystems.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/net/WebRequest.h"
#include "engine/scene/Scene.h"
#include "shell/core/Scheduler.h"
#include "shell/http/HttpManager.h"
#include "shell/http/HttpRequest_JsonData.h"
#include "tests/support/SilentListener.h"

namespace {

using testsupport::SilentListener;

std::map<std::string, double>& Means() {
    static std::map<std::string, double> m;
    return m;
}

// A start-up object with the Scheduler and the frame loop on the simulated clock.
struct Stage {
    engine::LogCapture quiet;
    engine::Scene scene;
    engine::Player player{scene};
    Stage() {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        scene.CreateObject("Starter")->AddComponent<Framework::Scheduler>();
        player.RunFrame();
    }
    ~Stage() {
        scene.Clear();
        engine::Time::Reset();
    }
    // Lets every request connect and send before measuring.
    void Settle() {
        for (int i = 0; i < 200; ++i) {
            engine::FrameSystems::RunAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// Baseline: bare web requests, observed by the engine's network tick only.
void BM_Frame_WebRequests(benchmark::State& state) {
    SilentListener silent;
    Stage stage;
    std::vector<std::unique_ptr<engine::WebRequest>> requests;
    for (long i = 0; i < state.range(0); ++i) {
        requests.push_back(std::make_unique<engine::WebRequest>(silent.Url(), "POST"));
        requests.back()->SetUploadBody(engine::ToBytes(R"({"k":"v"})"));
        requests.back()->Send();
    }
    stage.Settle();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) stage.player.RunFrame();
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Means()["web_" + std::to_string(state.range(0))] = seconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["in_flight"] = static_cast<double>(engine::WebRequest::InFlightCount());
}

// The HTTP layer: the same requests handed to HttpManager, each with its routine and its
// late-phase stall check. timeOutSecond 0 makes every tick read the byte counters; a long one
// is the usual tick that only adds up time.
void HttpFrames(benchmark::State& state, std::int32_t timeOutSecond, const char* key) {
    SilentListener silent;
    Stage stage;
    int answers = 0;
    auto onAnswer = [&answers](std::shared_ptr<Framework::HttpResponse>) { ++answers; };
    Framework::HttpManager::HostCallback callback(onAnswer);
    for (long i = 0; i < state.range(0); ++i) {
        auto r = std::make_shared<Framework::HttpRequest_JsonData>(silent.Url());
        r->AddParameter("k", "v");
        r->SetTimeOutSecond(timeOutSecond);
        Framework::HttpManager::instance()->Request(r, callback);
    }
    stage.Settle();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) stage.player.RunFrame();
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Means()[std::string(key) + "_" + std::to_string(state.range(0))] = seconds * 1e6 / static_cast<double>(state.iterations());
    if (answers != 0) state.SkipWithError("a request was answered while it should wait");
    state.counters["in_flight"] = static_cast<double>(engine::WebRequest::InFlightCount());
}

void BM_Frame_HttpRequests_CheckEveryTick(benchmark::State& state) { HttpFrames(state, 0, "http_check"); }
void BM_Frame_HttpRequests_LongWindow(benchmark::State& state) { HttpFrames(state, 1'000'000, "http_window"); }

BENCHMARK(BM_Frame_WebRequests)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_HttpRequests_CheckEveryTick)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_HttpRequests_LongWindow)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto& m = Means();
    const double web = m["web_100"];
    if (web > 0) {
        std::printf("\nOne frame with 100 requests waiting, microseconds (ratio to bare web requests)\n");
        std::printf("  %-36s %8.2f\n", "empty frame", m["web_0"]);
        std::printf("  %-36s %8.2f  1.00x\n", "100 bare web requests", web);
        for (const char* k : {"http_check_100", "http_window_100"}) {
            if (m[k] <= 0) continue;
            std::printf("  %-36s %8.2f  %4.2fx  (+%.3f us per request)\n", k, m[k], m[k] / web, (m[k] - web) / 100.0);
        }
    }
    return 0;
}
