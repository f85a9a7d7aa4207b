#pragma once
// Error reports to the error-log server. Every error and exception line of the engine log
// (not assertions, warnings or plain lines) becomes one form post to the configured
// "logHttpServer" (Core::Config::GetHttpServer), URL-encoded, with the fields in this order:
//   id       "quillbayClient_" + Config::Env
//   typ      "log"
//   data     resource version _ device model _ operating system _ log text _ stack trace
//   appName  "quillbay"
// The first "Failed to update dynamic font" error of a run that names the Chinese text font
// ("FZKTJW") carries a snapshot of every text in that font, appended to its stack trace, so
// that the failing size and text length can be read on the server:
//   \nFontAtlasSnapshot engine=<version> scene=<active scene>
//   \nUI <path> size=.. style=.. chars=.. rich=.. bestFit=.. range=<min>-<max> canvasScale=..[ richMaxSize=..]
//   \nMesh <path> size=.. style=.. chars=.. rich=..[ richMaxSize=..]
//
// A log storm must not become a request storm, and the log server must never hold up a frame:
//   - at most MaxPostsInFlight posts are under way at once, and at most MaxPostsPerSecond
//     start within any second of real time (the engine's clock, simulated in tests);
//   - a report beyond either bound is dropped and counted (droppedCount) before anything is
//     built for it, so the font snapshot goes with the first report that is really sent;
//   - a post runs as a routine on the Scheduler component over the engine's web request, which
//     never blocks; it gives up after PostTimeoutSeconds, and a failed post (no server, an error
//     status, a time-out) is counted (failedCount), never retried;
//   - data is cut to MaxDataBytes;
//   - a report without a Scheduler to run on, or whose "logHttpServer" is not an http(s) URL,
//     is dropped too; without a "logHttpServer" entry there is nothing to send to (counted
//     apart, as unconfigured).
// Drops and failures are summed up in a warning at most every WarningIntervalSeconds, naming
// only what happened: "ErrorHandler: 1 error report could not be posted to <server>: <reason>",
// "ErrorHandler: 3 error reports dropped (at most 4 posts in flight and 5 a second)".
// The reporting never reports itself: lines logged while it runs are not sent.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Bytes.h"
#include "engine/log/Log.h"
#include "engine/scene/Routine.h"
#include "shell/core/MonoSingleton.h"

namespace engine {
class Transform;
}

namespace Tovik {

class ErrorHandler : public Framework::MonoSingleton<ErrorHandler> {
public:
    static constexpr const char* FullTypeName = "Tovik.ErrorHandler";
    static constexpr const char* IdPrefix = "quillbayClient_";
    static constexpr const char* ReportType = "log";
    static constexpr const char* AppName = "quillbay";
    static constexpr const char* ServerKey = "logHttpServer";
    static constexpr const char* FontFailurePrefix = "Failed to update dynamic font";
    static constexpr const char* SnapshotFontName = "FZKTJW";

    static constexpr int MaxPostsInFlight = 4;
    static constexpr int MaxPostsPerSecond = 5;
    static constexpr int PostTimeoutSeconds = 10;
    static constexpr std::size_t MaxDataBytes = 256 * 1024;
    static constexpr double WarningIntervalSeconds = 10.0;

    // The fields of the report being sent.
    std::string id;
    std::string typ;
    std::string data;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The log listener: errors and exceptions become reports (see above).
    void OnLogMessage(const std::string& logString, const std::string& stackTrace, engine::LogType type);
    // resource version _ device model _ operating system _ logString _ stackTrace, the snapshot
    // appended to the stack trace for the first font failure of the run.
    std::string GetUniformData(const std::string& logString, std::string stackTrace);
    // Starts a post of the current fields on the Scheduler, within the bounds above; false when
    // the report is dropped.
    bool DoPost();

    static std::string GetFontAtlasSnapshot();
    // The names of node and its ancestors from the root down, joined with "/"; "" for none.
    static std::string GetHierarchyPath(const engine::Transform* node);
    // Appends " richMaxSize=<n>" when richText: n is the largest size of the "<size=N>" tags of
    // text (any case; only N that fit a signed 32-bit integer count), 0 when there is none.
    static void AppendRichTextSizes(std::string& snapshot, std::string_view text, bool richText);

    bool fontAtlasSnapshotCaptured() const { return _fontAtlasSnapshotCaptured; }
    // What became of the reports of this component.
    struct Counters {
        std::int64_t started = 0;    // posts sent
        std::int64_t delivered = 0;  // answered with a success status
        std::int64_t failed = 0;     // failed or timed out
        std::int64_t dropped = 0;    // not sent: a bound, no Scheduler, not an http(s) URL
        std::int64_t unconfigured = 0;  // not sent: no "logHttpServer" entry
        int inFlight = 0;
    };
    const Counters& counters() const { return _state->counters; }

private:
    struct State {
        Counters counters;
        std::int64_t reportedDropped = 0, reportedFailed = 0;
        std::string lastFailure;  // "<server excerpt>: <reason>" of the last failed post
    };
    engine::Routine PostRoutine(std::shared_ptr<State> state, std::string url, engine::Bytes body, std::string contentType);
    // The bounds: false (the report counted as dropped) when a post may not start now.
    bool Admit();
    // The "logHttpServer" URL when it is an http(s) URL and a Scheduler runs; else the report
    // is counted as dropped.
    std::optional<std::string> Destination();
    bool Send(std::string url);
    void Drop();
    void WarnAboutLosses();
    const std::string& DeviceModel();
    const std::string& OperatingSystem();

    bool _fontAtlasSnapshotCaptured = false;
    bool _listening = false;
    bool _reporting = false;
    std::shared_ptr<State> _state = std::make_shared<State>();
    std::deque<double> _recentStarts;  // real times of the posts started in the last second
    double _lastWarning = -1e9;
    bool _deviceKnown = false;
    std::string _deviceModel, _operatingSystem;
};

}  // namespace Tovik
