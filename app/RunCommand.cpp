// "quillbay run <app folder> ...": boots the shell on an app package, creates the Lua state,
// runs "Main.lua" and its Main, and runs the frame loop until the scripts call
// Engine.Application.Quit(code) (the exit code), the frame limit is reached (0) or a stop
// signal arrives (128 + the signal). When the scripts cannot start (no "Main.lua", a syntax
// or run-time error in it, no Main) the run ends at once with exit code 1 and says why.
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "app/SubCommand.h"
#include "engine/core/Time.h"

namespace host {

namespace {

std::atomic<int> g_stopSignal{0};

extern "C" void OnStopSignal(int sig) { g_stopSignal.store(sig, std::memory_order_relaxed); }

std::int64_t ParseFrames(const std::string& text) {
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n <= 0)
        throw std::invalid_argument("--frames needs a positive whole number, not \"" + text + "\"");
    return n;
}

int RunApp(const std::vector<std::string>& args) {
    Options o = ParseOptions(args, {"--data", "--frames"}, {"--headless", "--simulated"});
    if (o.positional.size() != 1) throw std::invalid_argument("give exactly one app folder");
    std::int64_t frames = o.Has("--frames") ? ParseFrames(o.Get("--frames")) : 0;

    BootOptions options;
    options.appFolder = o.positional[0];
    options.dataFolder = o.Get("--data");
    options.simulatedClock = o.Has("--simulated");
    // No window exists yet: every run is headless.

    Boot boot(options);
    Boot::LuaStart lua = boot.StartLua();
    if (!lua.canGoOn) {
        std::fprintf(stderr, "quillbay run: %s\n", lua.message.c_str());
        std::fflush(stderr);
        return 1;
    }
    if (!lua.message.empty()) std::fprintf(stderr, "quillbay run: %s\n", lua.message.c_str());
    g_stopSignal.store(0);
    auto oldInt = std::signal(SIGINT, OnStopSignal);
    auto oldTerm = std::signal(SIGTERM, OnStopSignal);
    int code = boot.Run(frames, &g_stopSignal);
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);

    double seconds = engine::Time::RealtimeSinceStartup();
    std::printf("quillbay run: %lld frames, %.3f %s seconds, exit code %d\n",
                static_cast<long long>(boot.player().framesRun()), seconds,
                engine::Time::IsSimulated() ? "simulated" : "real", code);
    std::fflush(stdout);
    return code;
}

}  // namespace

QB_SUBCOMMAND("run", "<app folder> [--data DIR] [--headless] [--simulated] [--frames N]",
              "boots the shell on an app package and runs it", RunApp);

}  // namespace host
