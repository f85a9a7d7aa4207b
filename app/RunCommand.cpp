// "quillbay run <app folder> ...": boots the shell on an app package through the start-up
// component (consent, identifiers, the start sequence, the hand-over to Main) and runs the
// frame loop until the scripts call Engine.Application.Quit(code) (the exit code), the frame
// limit is reached (0) or a stop signal arrives (128 + the signal). When the hand-over cannot
// start the scripts (no "Main.lua", a syntax or run-time error in it, no Main), or the frame
// limit comes before the hand-over, the run ends with exit code 1 and says why. A folder that
// is not an app package (no Resources/64/Lua) is refused before the boot, with what it lacks
// (exit code 2). A --screenshot that was not written ends the run with 1 (when the run would
// have ended with 0) and says why.
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/Boot.h"
#include "app/DesktopPlayer.h"
#include "app/SubCommand.h"
#include "app/TerminalDialog.h"
#include "app/WalkthroughScript.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/log/TerminalText.h"
#include "engine/render/OffscreenPresenter.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/ScreenPainter.h"
#include "shell/update/UpdateResVersionCommand.h"

namespace host {

namespace {

std::atomic<int> g_stopSignal{0};

extern "C" void OnStopSignal(int sig) { g_stopSignal.store(sig, std::memory_order_relaxed); }

struct RunArgs {
    std::string appFolder;
    std::string dataFolder;
    bool headless = false;
    bool simulated = false;
    std::int64_t frames = 0;
    bool agreePrivacy = false;
    std::string answer;
    std::string screenshot;
    bool touchKeyboard = false;
    std::string script;
    bool verbose = false;
};

// Files of an app package; the scripts folder is what makes a folder one.
constexpr const char* kScriptsFolder = "Resources/64/Lua";
constexpr const char* kPackageFiles[] = {"Resources/64/Lua/Main.lua", "version.txt", "config.txt", "channel.txt"};

// Refuses a folder that is not an app package with one message naming what it lacks. A
// folder that does not exist is left to the boot, which says so.
void CheckAppPackage(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || fs::is_directory(fs::path(folder) / kScriptsFolder, ec)) return;
    std::string missing;
    for (const char* file : kPackageFiles) {
        if (fs::exists(fs::path(folder) / file, ec)) continue;
        missing += std::string(missing.empty() ? "" : ", ") + file;
    }
    throw std::invalid_argument("\"" + folder + "\" is not an app package: it has no " + kScriptsFolder +
                                " folder (missing: " + missing + ")");
}

// Whether the run's --screenshot file was written, or why not, from the capture's log lines.
class ScreenshotWatch {
public:
    explicit ScreenshotWatch(std::string path) : path_(std::move(path)) {
        handler_ = engine::Log::MessageEvent::Handler::Bind<&ScreenshotWatch::OnLine>(this);
        engine::Log::logMessageReceived().Add(handler_);
    }
    ~ScreenshotWatch() { engine::Log::logMessageReceived().Remove(handler_); }
    ScreenshotWatch(const ScreenshotWatch&) = delete;
    ScreenshotWatch& operator=(const ScreenshotWatch&) = delete;

    bool written() const { return written_; }
    const std::string& error() const { return error_; }

private:
    void OnLine(const std::string& text, const std::string&, engine::LogType type) {
        if (text == "Screen capture written to " + path_) written_ = true;
        else if (type == engine::LogType::Error && text.rfind("Screen capture: ", 0) == 0 && text.find(path_) != std::string::npos)
            error_ = text.substr(16);
    }
    std::string path_;
    bool written_ = false;
    std::string error_;
    engine::Log::MessageEvent::Handler handler_;
};

// --frames: a whole number of frames, 1 or more, said plainly when it is not.
std::string CheckFrameCount(std::string& text) {
    long long n = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, n);
    if (r.ec == std::errc::result_out_of_range) return "\"" + text + "\" is too large for a frame count";
    if (r.ec != std::errc() || r.ptr != end) return "\"" + text + "\" is not a whole number of frames";
    if (n < 1) return text + " is out of range: give 1 or more frames";
    return {};
}

// What the last line of a run tells, taken before the app shuts down.
struct RunSummary {
    bool reached = false;  // the run went its way (else it ended with a message of its own)
    long long frames = 0;
    std::string mainAt;
    double seconds = 0;
    bool simulated = false;
};

int RunAppUntilShutDown(const RunArgs& a, RunSummary& summary) {
    CheckAppPackage(a.appFolder);
    ResUpdate::UpdateResVersionCommand::HeadlessAnswer = a.answer;
    // Debug lines (files that are normally absent, and the like) only when asked for.
    struct DebugEcho {
        bool old = engine::Log::DebugEcho();
        ~DebugEcho() { engine::Log::SetDebugEcho(old); }
    } debugEcho;
    engine::Log::SetDebugEcho(a.verbose);

    BootOptions options;
    options.appFolder = a.appFolder;
    options.dataFolder = a.dataFolder;
    options.simulatedClock = a.simulated;
    options.agreePrivacy = a.agreePrivacy;  // the desktop host of the run (Boot installs it)

    Boot boot(options);
    // A window (and the sound device) when a display exists and the run is not headless.
    DesktopPlayer desktop(boot.player());
    if (!a.headless && engine::Window::DisplayAvailable()) {
        if (desktop.OpenWindow()) desktop.OpenSound();
        else std::fprintf(stderr, "quillbay run: no window (%s); running headless\n", desktop.error().c_str());
    }
    // Drawing: into the window, or off-screen on the frames that capture the screen.
    std::optional<engine::OffscreenPresenter> offscreen;
    engine::ScreenPainter painter;
    if (desktop.window().isOpen()) desktop.window().SetDrawHook(painter);
    else painter = offscreen.emplace(boot.player()).painter();
    // The on-screen keyboard panel over the frame while a text field has the focus.
    if (a.touchKeyboard) {
        desktop.EnableTouchKeyboard();
        painter.SetOverlay(desktop.Overlay());
    }
    struct DropPainter {  // its textures go before the window's renderer does
        engine::Window& window;
        ~DropPainter() { window.SetDrawHook(nullptr); }
    } dropPainter{desktop.window()};
    std::optional<engine::ScheduledCapture> shot;
    std::optional<ScreenshotWatch> shotWatch;
    if (!a.screenshot.empty()) {
        shot.emplace(boot.player(), a.frames, a.screenshot);
        shotWatch.emplace(a.screenshot);
    }
    // A walkthrough plays the app through the device's input, frame by frame.
    std::unique_ptr<WalkthroughScript> walkthrough;
    if (!a.script.empty()) {
        try {
            walkthrough = std::make_unique<WalkthroughScript>(boot.player(), a.script);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillbay run: %s\n", e.what());
            return 2;
        }
    }
    // Without a window the update dialog and its progress are at the terminal; --answer
    // answers the dialog without asking.
    std::optional<TerminalDialog> terminal;
    struct ResetTerminal {
        ~ResetTerminal() {
            ResUpdate::UpdateResVersionCommand::HeadlessAsk = nullptr;
            ResUpdate::UpdateResVersionCommand::HeadlessProgress = nullptr;
            engine::Log::SetBeforeEcho(nullptr);
        }
    } resetTerminal;
    if (!desktop.window().isOpen()) {
        terminal.emplace(TerminalDialog::ForProcess());
        TerminalDialog* t = &*terminal;
        if (a.answer.empty()) {
            ResUpdate::UpdateResVersionCommand::HeadlessAsk = [t](const std::string& title, const std::string& content,
                                                                 bool force) { return t->Ask(title, content, force); };
        }
        ResUpdate::UpdateResVersionCommand::HeadlessProgress = [t](const std::string& bar, bool last) { t->Progress(bar, last); };
        // The log (standard error) and the bar (standard output) on one terminal: a log line
        // while the bar's line is open starts on a line of its own.
        if (::isatty(1) == 1 && ::isatty(2) == 1) engine::Log::SetBeforeEcho([t] { t->EndOpenLine(); });
    }
    g_stopSignal.store(0);
    auto oldInt = std::signal(SIGINT, OnStopSignal);
    auto oldTerm = std::signal(SIGTERM, OnStopSignal);
    // The start-up component runs the whole start sequence across the first frames (consent,
    // identifiers, versions, catalogues, configuration, loading screen, updates) and then
    // hands over to Main; a hand-over that cannot run Main ends the run at once.
    int code = boot.Run(a.frames, &g_stopSignal, [](const Boot::StartState& state) {
        if (state.message.empty()) return;
        std::fprintf(stderr, "quillbay run: %s\n", state.message.c_str());
        std::fflush(stderr);
    });
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    if (boot.handOverFrame() == 0 && !boot.runMessage().empty()) {
        std::fprintf(stderr, "quillbay run: %s\n", boot.runMessage().c_str());
        std::fflush(stderr);
    }

    if (shot && !shotWatch->written()) {
        // The run was asked for a picture: without it, it has not done what it was asked.
        if (!shot->requested())
            std::fprintf(stderr, "quillbay run: no screenshot: the run ended after %lld of %lld frames\n",
                         static_cast<long long>(boot.player().framesRun()), static_cast<long long>(a.frames));
        else if (!shotWatch->error().empty())
            std::fprintf(stderr, "quillbay run: no screenshot: %s\n", engine::TerminalText::ForTerminal(shotWatch->error()).c_str());
        else
            std::fprintf(stderr, "quillbay run: no screenshot: frame %lld was not drawn\n", static_cast<long long>(a.frames));
        if (code == 0) code = 1;
    }
    if (walkthrough) code = walkthrough->RunEnded(code);
    summary.reached = true;
    summary.seconds = engine::Time::RealtimeSinceStartup();
    summary.simulated = engine::Time::IsSimulated();
    summary.frames = static_cast<long long>(boot.player().framesRun());
    summary.mainAt =
        boot.handOverFrame() > 0 ? " (Main at frame " + std::to_string(boot.handOverFrame()) + ")" : std::string(" (Main not reached)");
    return code;  // the app shuts down here (its last log lines)
}

// The run's summary is its last line, after what the shutdown logs.
int RunApp(const RunArgs& a) {
    RunSummary summary;
    const int code = RunAppUntilShutDown(a, summary);
    if (!summary.reached) return code;
    std::fflush(stderr);
    std::printf("quillbay run: %lld frames%s, %.3f %s seconds, exit code %d\n", summary.frames, summary.mainAt.c_str(),
                summary.seconds, summary.simulated ? "simulated" : "real", code);
    std::fflush(stdout);
    return code;
}

}  // namespace

QB_SUBCOMMAND("run", "boot the shell on an app package and run it", [](CLI::App& cmd) -> SubCommand::Action {
    auto a = std::make_shared<RunArgs>();
    cmd.add_option("app-folder", a->appFolder, "the app package folder (its Resources/64/Lua/Main.lua and the rest)")
        ->required();
    cmd.add_option("--data", a->dataFolder,
                   "the persistent data folder (default: $XDG_DATA_HOME/quillbay or ~/.local/share/quillbay)");
    cmd.add_flag("--headless", a->headless,
                 "never open a window (without it a window opens when a display exists, with the sound device)");
    cmd.add_flag("--simulated", a->simulated, "run the clock on simulated time, 1/30 s a frame, without sleeping");
    auto* frames = cmd.add_option("--frames", a->frames, "stop after N frames (1 or more)")
                       ->check(CLI::Validator(CheckFrameCount, "N", "a frame count"));
    cmd.add_option("--screenshot", a->screenshot, "write the last frame (of --frames N) as a PNG file")
        ->needs(frames)
        ->type_name("FILE.png");
    cmd.add_flag("--touch-keyboard", a->touchKeyboard,
                 "show an on-screen keyboard panel at the bottom of the window while a text field has the focus "
                 "(its keys type; the visible height the host reports leaves it out, as a phone's keyboard does)");
    cmd.add_option("--script", a->script,
                   "a walkthrough: a Lua file that plays the app through the device's input, frame by frame "
                   "(walk.tap, walk.drag, walk.key, walk.find, walk.wait_for, walk.done; README)")
        ->type_name("FILE.lua");
    cmd.add_flag("--agree-privacy", a->agreePrivacy,
                 "agree to the privacy terms for an unattended run (else they are asked at the terminal)");
    cmd.add_option("--answer", a->answer,
                   "how the resource update dialog is answered: confirm or cancel (the texts go to the log); "
                   "without it the dialog is shown in the window, or without one asked at the terminal "
                   "(cancelled when standard input is no terminal)")
        ->check(CLI::IsMember({"confirm", "cancel"}));
    cmd.add_flag("--verbose", a->verbose,
                 "also show the debug lines of the log (for example the files a first start does not have yet)");
    return [a] { return RunApp(*a); };
});

}  // namespace host
