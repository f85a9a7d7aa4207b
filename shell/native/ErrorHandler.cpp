/*
 * Turns error and exception lines of the engine log into form posts and keeps count of what is
 * lost. OnLogMessage asks Admit for room and Destination for a URL, then fills id, typ and data,
 * and Send starts PostRoutine on the Scheduler. A post outlives the call that starts it, so
 * routine and component share one State, whose counters Admit reads for the next report and
 * WarnAboutLosses sums up from Update and OnDestroy. Start must run before log lines are heard,
 * and OnDestroy detaches the listener. DoPost sends the fields as they stand, through the same
 * checks.
 */
#include "shell/native/ErrorHandler.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/EngineVersion.h"
#include "engine/core/Errors.h"
#include "engine/core/Text.h"
#include "engine/core/Time.h"
#include "engine/net/WebForm.h"
#include "engine/net/WebRequest.h"
#include "engine/render/TextMesh.h"
#include "engine/scene/RoutineWait.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "shell/core/Scheduler.h"
#include "shell/native/NativeManager.h"
#include "shell/core/Config.h"

namespace Tovik {

namespace {

// Start and OnDestroy each build their own handler, so removal depends on two handlers bound to
// the same object and method comparing equal.
engine::Log::MessageEvent::Handler LogHandler(ErrorHandler* self) {
    return engine::Log::MessageEvent::Handler::Bind<&ErrorHandler::OnLogMessage>(self);
}

const char* StyleName(engine::FontStyle s) {
    switch (s) {
        case engine::FontStyle::Normal: return "Normal";
        case engine::FontStyle::Bold: return "Bold";
        case engine::FontStyle::Italic: return "Italic";
        case engine::FontStyle::BoldAndItalic: return "BoldAndItalic";
    }
    return "Normal";
}

const char* Flag(bool b) { return b ? "True" : "False"; }

// Characters of a UTF-8 text: the bytes that begin one.
std::size_t CharCount(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx and are skipped: a text of one ASCII letter and
    // one three-byte character is 4 bytes long but counts as 2.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The shortest text that reads back as the same float ("1", "0.5", "1.3333334").
std::string FloatText(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

bool InFont(const std::shared_ptr<engine::Font>& font) {
    return font && font->fontName() == ErrorHandler::SnapshotFontName;
}

template <class Visit>
void WalkDepthFirst(const engine::SceneObject& o, const Visit& visit) {
    visit(o);
    for (const engine::SceneObject* child : o.childObjects())
        if (child && !child->IsDestroyed()) WalkDepthFirst(*child, visit);
}

bool IsHttpUrl(std::string_view url) {
    auto startsNoCase = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return startsNoCase("http://") || startsNoCase("https://");
}

// The text cut to at most max bytes, not inside a UTF-8 sequence.
void CutUtf8(std::string& text, std::size_t max) {
    if (text.size() <= max) return;
    // Steps back from the limit while the byte there continues a character. With max 5 and a
    // letter followed by two three-byte characters, byte 5 lies inside the second of them, so the
    // cut moves to 4 and keeps the letter and the first.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

// "1 error report", "3 error reports".
std::string Reports(std::int64_t n) { return std::to_string(n) + (n == 1 ? " error report" : " error reports"); }

// What a log line shows of the log server's URL: scheme, host and path, without a user name or
// password and without the query.
std::string ServerExcerpt(std::string_view url) {
    std::string_view rest = url;
    std::string scheme;
    if (const std::size_t colon = rest.find("://"); colon != std::string_view::npos) {
        scheme = std::string(rest.substr(0, colon + 3));
        rest.remove_prefix(colon + 3);
    }
    // The query goes first, so that an "@" or "/" inside it cannot mislead the searches below. The
    // "@" is then looked for only before the first slash: "user:pw@host/a?x=1" becomes "host/a",
    // while an "@" in the path stays.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t slash = rest.find('/');
    const std::size_t at = rest.substr(0, slash).rfind('@');
    if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    return engine::LogExcerpt(scheme + std::string(rest), 120);
}

}  // namespace

void ErrorHandler::Start() {
    if (_listening) return;
    engine::Log::logMessageReceived().Add(LogHandler(this));
    _listening = true;
}

void ErrorHandler::OnDestroy() {
    if (_listening) engine::Log::logMessageReceived().Remove(LogHandler(this));
    _listening = false;
    // Losses since the last warning would otherwise go unmentioned, as no further Update follows.
    // The listener is detached by now, so this line does not come back to the component.
    WarnAboutLosses();
    MonoSingleton<ErrorHandler>::OnDestroy();
}

void ErrorHandler::OnLogMessage(const std::string& logString, const std::string& stackTrace, engine::LogType type) {
    if (type != engine::LogType::Error && type != engine::LogType::Exception) return;
    if (_reporting) return;  // a line the reporting itself wrote
    // Stays set while the report is built and started, because the calls below may log errors
    // themselves and would enter this method again. Lines arriving meanwhile return above and are
    // not counted as dropped.
    _reporting = true;
    try {
        // The bounds and the destination are checked first, so that a storm costs a counter per
        // line and the font snapshot goes with a report that is really sent.
        if (Admit()) {
            if (std::optional<std::string> url = Destination()) {
                id = std::string(IdPrefix) + Core::Config::Env.value_or(std::string());
                typ = ReportType;
                data = GetUniformData(logString, stackTrace);
                Send(std::move(*url));
            }
        }
    } catch (const std::exception& e) {
        // Covers a std::exception from the checks, the building or the start of the post. It goes
        // no further, so the code that merely logged a line does not receive it.
        Drop();
        engine::Log::Warning(std::string("ErrorHandler: a report could not be made: ") + e.what());
    }
    _reporting = false;
}

std::string ErrorHandler::GetUniformData(const std::string& logString, std::string stackTrace) {
    // The prefix must stand at the very start of the log text, while the font name may be anywhere
    // in it.
    if (!_fontAtlasSnapshotCaptured && logString.rfind(FontFailurePrefix, 0) == 0 &&
        logString.find(SnapshotFontName) != std::string::npos) {
        // Set before the snapshot is built, so the walk through the scene is tried once even if it
        // throws.
        _fontAtlasSnapshotCaptured = true;
        stackTrace += GetFontAtlasSnapshot();
    }
    std::string out;
    out.reserve(Core::Config::ResVersion.size() + logString.size() + stackTrace.size() + 64);
    // With resource version 12, model M, system "Linux 6.1", text "boom" and trace "t" the result
    // is "12_M_Linux 6.1_boom_t".
    out += Core::Config::ResVersion;
    out += '_';
    out += DeviceModel();
    out += '_';
    out += OperatingSystem();
    out += '_';
    out += logString;
    out += '_';
    out += stackTrace;
    return out;
}

const std::string& ErrorHandler::DeviceModel() {
    if (!_deviceKnown) {
        // Both texts are asked for once and then kept. If there is no NativeManager at that first
        // call, they stay "unknown" for the life of this component.
        _deviceKnown = true;
        NativeManager* native = NativeManager::instance.Get();
        _deviceModel = native ? native->GetDeviceModel() : std::string("unknown");
        _operatingSystem = native ? native->GetOperatingSystem() : std::string("unknown");
    }
    return _deviceModel;
}

const std::string& ErrorHandler::OperatingSystem() {
    // Called for its side effect, since it fills both cached texts.
    DeviceModel();
    return _operatingSystem;
}

// Checks without reserving: Send records the start time once the post has really begun, so a
// report refused after this point takes no place in the window.
bool ErrorHandler::Admit() {
    Counters& c = _state->counters;
    if (c.inFlight >= MaxPostsInFlight) {
        Drop();
        return false;
    }
    // A sliding window: with starts at 10.0, 10.2, 10.4, 10.6 and 10.8 a report at 10.9 finds five
    // entries and is dropped; at 11.0 the first has expired and there is room again.
    const double now = engine::Time::RealtimeSinceStartup();
    while (!_recentStarts.empty() && now - _recentStarts.front() >= 1.0) _recentStarts.pop_front();
    if (static_cast<int>(_recentStarts.size()) >= MaxPostsPerSecond) {
        Drop();
        return false;
    }
    return true;
}

void ErrorHandler::Drop() { ++_state->counters.dropped; }

void ErrorHandler::Update() {
    // _lastWarning starts far in the past, so the first loss is announced at the next Update;
    // later ones collect until the interval is over.
    if (engine::Time::RealtimeSinceStartup() - _lastWarning >= WarningIntervalSeconds) WarnAboutLosses();
}

void ErrorHandler::WarnAboutLosses() {
    State& s = *_state;
    // The counters only grow, so what has not been announced yet is the difference from the last
    // warning: 7 dropped with 4 already reported gives "3 error reports dropped".
    const std::int64_t dropped = s.counters.dropped - s.reportedDropped;
    const std::int64_t failed = s.counters.failed - s.reportedFailed;
    if (dropped <= 0 && failed <= 0) return;
    s.reportedDropped = s.counters.dropped;
    s.reportedFailed = s.counters.failed;
    _lastWarning = engine::Time::RealtimeSinceStartup();
    const bool was = _reporting;
    _reporting = true;
    std::string text;
    if (dropped > 0)
        text = Reports(dropped) + " dropped (at most " + std::to_string(MaxPostsInFlight) + " posts in flight and " +
               std::to_string(MaxPostsPerSecond) + " a second)";
    if (failed > 0) {
        if (!text.empty()) text += "; ";
        text += Reports(failed) + " could not be posted to " + s.lastFailure;
    }
    engine::Log::Warning("ErrorHandler: " + text);
    _reporting = was;
}

std::optional<std::string> ErrorHandler::Destination() {
    std::string url;
    try {
        url = Core::Config::GetHttpServer(ServerKey);
    } catch (const engine::KeyNotFoundError&) {
        // Kept apart from the drops, so WarnAboutLosses stays silent about a missing entry.
        ++_state->counters.unconfigured;  // no log server configured: nothing to send to
        return std::nullopt;
    }
    // Only the web: a configured "file:" URL or path would have the report read a local file.
    Framework::Scheduler* scheduler = Framework::Scheduler::instance.Get();
    if (!IsHttpUrl(url) || !scheduler || !scheduler->isActiveAndEnabled()) {
        Drop();
        return std::nullopt;
    }
    return url;
}

bool ErrorHandler::DoPost() {
    // Both checks count their own refusals, and the second is skipped when the first fails, so one
    // refused report is counted once.
    std::optional<std::string> url = Destination();
    if (!url || !Admit()) return false;
    return Send(std::move(*url));
}

bool ErrorHandler::Send(std::string url) {
    Framework::Scheduler* scheduler = Framework::Scheduler::instance.Get();
    if (!scheduler) {
        Drop();
        return false;
    }
    // The form is built now: a later message cannot change a report already started.
    std::string fieldData = data;
    // The copy is cut, not the field, so data still holds the full text after the post.
    CutUtf8(fieldData, MaxDataBytes);
    engine::WebForm form;
    form.AddField("id", id);
    form.AddField("typ", typ);
    form.AddField("data", std::move(fieldData));
    form.AddField("appName", AppName);
    // PostRoutine raises started before its first wait, so the comparison below tells whether
    // StartRoutine ran the routine up to that point. A wait placed ahead of that count would make
    // a report look as if it had not started.
    const std::int64_t before = _state->counters.started;
    scheduler->StartRoutine(PostRoutine(_state, std::move(url), form.data(), form.contentType()));
    if (_state->counters.started == before) {
        Drop();  // the routine could not start (the engine has logged why)
        return false;
    }
    // Recorded for Admit even when the request itself failed to go out, since the routine counts
    // that as started too.
    _recentStarts.push_back(engine::Time::RealtimeSinceStartup());
    return true;
}

// Works on the shared State and on its own copies instead of the component's members, so it can
// finish and count its result after the component is destroyed. The parameters are taken by value
// because a coroutine outlives the arguments of its caller.
engine::Routine ErrorHandler::PostRoutine(std::shared_ptr<State> state, std::string url, engine::Bytes body,
                                          std::string contentType) {
    // Counts the post in flight for as long as the routine lives, also when it is stopped.
    struct InFlight {
        std::shared_ptr<State> s;
        explicit InFlight(std::shared_ptr<State> st) : s(std::move(st)) { ++s->counters.inFlight; }
        ~InFlight() { --s->counters.inFlight; }
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;
    };
    InFlight guard(state);
    const std::string server = ServerExcerpt(url);
    auto web = std::make_shared<engine::WebRequest>(std::move(url), "POST");
    bool sent = false;
    try {
        web->SetDownloadBuffer(false);
        web->SetUploadBody(std::move(body));
        web->SetRequestHeader("Content-Type", contentType);
        web->SetTimeout(PostTimeoutSeconds);
        web->Send();
        sent = true;
    } catch (const std::exception&) {
    }
    ++state->counters.started;
    if (!sent) {
        ++state->counters.failed;
        state->lastFailure = server + ": the request could not be sent";
        co_return;
    }
    co_await engine::WaitFor(std::shared_ptr<const engine::AsyncOperation>(web));
    if (web->result() == engine::WebRequest::Result::Success) {
        ++state->counters.delivered;
    } else {
        ++state->counters.failed;
        state->lastFailure = server + ": " + (web->error().empty() ? std::string("no answer") : engine::LogExcerpt(web->error()));
    }
}

std::string ErrorHandler::GetFontAtlasSnapshot() {
    engine::Scene* scene = engine::Scene::Active();
    std::string out = "\nFontAtlasSnapshot engine=";
    out += engine::EngineVersion();
    out += " scene=";
    if (scene) out += scene->name();
    if (!scene) return out;
    const std::vector<engine::Ref<engine::SceneObject>> roots = scene->RootObjects();
    // UI texts that are active and enabled.
    for (const auto& root : roots) {
        if (!root) continue;
        WalkDepthFirst(*root, [&](const engine::SceneObject& o) {
            for (const auto& t : o.GetComponents<engine::Text>()) {
                if (!t || !t->isActiveAndEnabled() || !InFont(t->fontSetting())) continue;
                const engine::Canvas* canvas = t->canvas();
                out += "\nUI ";
                out += GetHierarchyPath(&o.transform());
                out += " size=" + std::to_string(t->fontSize());
                out += " style=";
                out += StyleName(t->fontStyle());
                out += " chars=" + std::to_string(CharCount(t->text()));
                out += " rich=";
                out += Flag(t->supportRichText());
                out += " bestFit=";
                out += Flag(t->resizeTextForBestFit());
                out += " range=" + std::to_string(t->resizeTextMinSize()) + "-" + std::to_string(t->resizeTextMaxSize());
                out += " canvasScale=" + FloatText(canvas ? canvas->scaleFactor() : 1.0f);
                AppendRichTextSizes(out, t->text(), t->supportRichText());
            }
        });
    }
    // Text meshes, active or not.
    for (const auto& root : roots) {
        if (!root) continue;
        WalkDepthFirst(*root, [&](const engine::SceneObject& o) {
            for (const auto& m : o.GetComponents<engine::TextMesh>()) {
                if (!m || !InFont(m->font())) continue;
                out += "\nMesh ";
                out += GetHierarchyPath(&o.transform());
                out += " size=" + std::to_string(m->fontSize());
                out += " style=";
                out += StyleName(m->fontStyle());
                out += " chars=" + std::to_string(CharCount(m->text()));
                out += " rich=";
                out += Flag(m->richText());
                AppendRichTextSizes(out, m->text(), m->richText());
            }
        });
    }
    return out;
}

std::string ErrorHandler::GetHierarchyPath(const engine::Transform* node) {
    if (!node) return {};
    std::vector<const engine::SceneObject*> chain;
    // Climbs from the node to the root, so the chain is read backwards when it is printed: leaf,
    // panel, root becomes "root/panel/leaf".
    for (const engine::SceneObject* o = &node->gameObject(); o; o = o->parent().Get()) chain.push_back(o);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) out += '/';
        out += (*it)->name();
    }
    return out;
}

void ErrorHandler::AppendRichTextSizes(std::string& snapshot, std::string_view text, bool richText) {
    if (!richText) return;
    static constexpr std::string_view tag = "<size=";
    std::int64_t best = 0;
    std::size_t i = 0;
    // At least one character must follow the tag, hence the strict comparison. A malformed tag,
    // such as "<size=>" or "<size=+5>", moves the scan on by one character only, so a valid tag
    // soon after it is still found.
    while (i + tag.size() < text.size()) {
        bool opens = true;
        for (std::size_t k = 0; k < tag.size() && opens; ++k) {
            char c = text[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            opens = c == tag[k];
        }
        if (!opens) {
            ++i;
            continue;
        }
        std::size_t j = i + tag.size();
        const std::size_t digits = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        if (j == digits || j >= text.size() || text[j] != '>') {
            ++i;
            continue;
        }
        std::int32_t n = 0;
        const auto r = std::from_chars(text.data() + digits, text.data() + j, n);
        // A number too large for 32 bits makes from_chars fail and is passed over:
        // "<size=30>a<SIZE=45>b<size=4000000000>" gives 45.
        if (r.ec == std::errc() && n > best) best = n;
        i = j + 1;
    }
    snapshot += " richMaxSize=" + std::to_string(best);
}

}  // namespace Tovik
