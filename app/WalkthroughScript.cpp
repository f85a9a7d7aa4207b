/*
 * Runs a Lua file as a coroutine beside the player's frame loop and turns its calls into device
 * input, screenshots and log checks. The constructor builds the Lua state, the walk table and its
 * helpers, compiles the file and then subscribes to frame starts and log messages. OnFrameBegin
 * resumes the coroutine once its frame has come; Wait sets that frame and yields. Log messages
 * flow into LogLines, which matches a screenshot's result to its request. state_ leaves Running
 * for Done or Failed, and RunEnded gives the verdict after the loop, when even Done can still
 * become Failed.
 */
#include "app/WalkthroughScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <lua.hpp>

#include "engine/log/Log.h"
#include "engine/render/ScreenCapture.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"

namespace host {

namespace {

constexpr std::size_t kMaxFileBytes = 1 << 20;
// Together with the line limit below, this bounds the kept log text to about 10 MB (20000 lines of
// 512 bytes).
constexpr std::size_t kMaxLogLines = 20000;
constexpr std::size_t kMaxLogLineBytes = 512;
// Registry key under which the constructor stores this object's address; Self reads it back in the
// static functions that Lua calls.
constexpr const char* kSelfKey = "quillbay.walkthrough";

// The helpers written in Lua over the primitives.
constexpr const char* kPrelude = R"lua(
local walk = walk
function walk.wait_until(what, test, frames)
  frames = frames or 300
  for _ = 1, frames do
    local result = test()
    if result then return result end
    walk.wait(1)
  end
  local result = test()
  if result then return result end
  error(what .. ": not after " .. frames .. " frames", 2)
end
function walk.wait_for(path, frames)
  return walk.wait_until(path, function() return walk.find(path) end, frames)
end
local function point(a, b)
  if type(a) == "string" then
    local found = walk.find(a)
    if not found then error("nothing to tap: " .. a .. " is not on screen", 3) end
    return found.x, found.y
  end
  return a, b
end
local function settle()
  while walk._pending() > 0 do walk.wait(1) end
  walk.wait(1)
end
function walk.tap(a, b)
  local x, y = point(a, b)
  walk._tap(x, y)
  settle()
end
function walk.drag(a, b, c, d, e)
  local x0, y0, x1, y1, moves
  if type(a) == "string" then
    x0, y0 = point(a); x1, y1 = point(b); moves = c
  else
    x0, y0, x1, y1, moves = a, b, c, d, e
  end
  walk._drag(x0, y0, x1, y1, moves or 10)
  settle()
end
function walk.key(name)
  walk._key(name)
  settle()
end
function walk.type(text)
  walk._type(text)
  walk.wait(2)
end
function walk.text_key(name)
  walk._text_key(name)
  walk.wait(2)
end
)lua";

}  // namespace

// Log text and screenshot requests, filled by the log handler and by walk.screenshot and read by
// the frame callback and walk.log_count. Each method that touches the data takes the mutex, so
// messages may arrive from another thread.
struct WalkthroughScript::LogLines {
    std::mutex mutex;
    std::deque<std::string> lines;
    // The files walk.screenshot asked for that are not written yet, and the first that could
    // not be (the capture's reason: "cannot write FILE: why").
    std::vector<std::string> shotsAsked;
    std::string shotFailed;
    void Add(const std::string& text, const std::string&, engine::LogType type) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(text.substr(0, kMaxLogLineBytes));
        // The oldest line goes first, so Count covers the newest 20000 lines and its result can
        // fall between two calls once the limit is reached.
        if (lines.size() > kMaxLogLines) lines.pop_front();
        // rfind with position 0 tests for a prefix. The tests from here on use the whole text, not
        // the shortened copy, so a long file name still matches.
        if (shotsAsked.empty() || text.rfind("Screen capture", 0) != 0) return;
        for (auto it = shotsAsked.begin(); it != shotsAsked.end(); ++it) {
            if (text == "Screen capture written to " + *it) {
                // One message settles one request: a file asked for twice stays listed until its
                // second result. The return must follow at once, since erase invalidates the
                // iterator.
                shotsAsked.erase(it);
                return;
            }
            const std::string failed = "Screen capture: cannot write " + *it + ": ";
            if (type == engine::LogType::Error && text.rfind(failed, 0) == 0) {
                // Cuts off "Screen capture: ", which is 16 characters, and leaves "cannot write
                // a.png: why". A later failure does not replace the first.
                if (shotFailed.empty()) shotFailed = text.substr(16, kMaxLogLineBytes);
                shotsAsked.erase(it);
                return;
            }
        }
    }
    void AskShot(const std::string& file) {
        std::lock_guard<std::mutex> lock(mutex);
        shotsAsked.push_back(file);
    }
    // Why a screenshot asked for was not written ("" when none failed); with unwritten, also
    // one that no drawn frame has written yet.
    std::string ShotProblem(bool unwritten) {
        // OnFrameBegin passes false, because a request still waiting for its frame is no problem
        // during the run. RunEnded passes true, because by then no further frame will write it.
        std::lock_guard<std::mutex> lock(mutex);
        if (!shotFailed.empty()) return shotFailed;
        if (unwritten && !shotsAsked.empty()) return shotsAsked.front() + " was not written: no frame was drawn after it was asked for";
        return {};
    }
    int Count(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        // Counts lines, not occurrences: a line that holds the text twice adds one. Text beyond
        // the first 512 bytes of a message is not found.
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    engine::Log::MessageEvent::Handler Handler() { return engine::Log::MessageEvent::Handler::Bind<&LogLines::Add>(this); }
};

WalkthroughScript::WalkthroughScript(engine::Player& player, const std::string& file)
    : player_(player), file_(file), log_(std::make_unique<LogLines>()) {
    // Read with the system's reason when it cannot be (no such file, a folder, no permission).
    auto unreadable = [&file](int error) {
        return std::runtime_error("walkthrough " + file + ": cannot be read: " + std::strerror(error));
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!in) throw unreadable(errno);
    std::string code;
    // Room for one byte more than the limit, so that a file that is too large shows itself without
    // being read whole: 1048576 bytes pass, 1048577 are refused.
    code.resize(kMaxFileBytes + 1);
    // fread need not set errno when it fails. Cleared here, a nonzero value afterwards belongs to
    // the read, and EIO stands in when there is none.
    errno = 0;
    code.resize(std::fread(code.data(), 1, code.size(), in.get()));
    if (std::ferror(in.get())) throw unreadable(errno != 0 ? errno : EIO);
    in.reset();
    if (code.size() > kMaxFileBytes) throw std::runtime_error("walkthrough " + file + ": larger than 1 MiB");

    L_ = luaL_newstate();
    if (!L_) throw std::runtime_error("walkthrough: no Lua state");
    // The plain language: no files, processes or foreign functions.
    const luaL_Reg libraries[] = {{"", luaopen_base},
                                  {LUA_TABLIBNAME, luaopen_table},
                                  {LUA_STRLIBNAME, luaopen_string},
                                  {LUA_MATHLIBNAME, luaopen_math}};
    for (const luaL_Reg& library : libraries) {
        lua_pushcfunction(L_, library.func);
        lua_pushstring(L_, library.name);
        lua_call(L_, 1, 0);
    }
    // The base library opened above brings these globals along. Setting them to nil keeps the
    // script from reading other files or compiling further chunks.
    for (const char* unsafe : {"dofile", "loadfile", "load", "loadstring"}) {
        lua_pushnil(L_);
        lua_setglobal(L_, unsafe);
    }
    // The registry is shared by all coroutines of one Lua state, so Self works from each of them.
    // It holds the bare address, which stays right because the object cannot be copied.
    lua_pushlightuserdata(L_, this);
    lua_setfield(L_, LUA_REGISTRYINDEX, kSelfKey);
    lua_newtable(L_);
    const luaL_Reg functions[] = {
        {"wait", &WalkthroughScript::Wait},       {"find", &WalkthroughScript::Find},
        {"_tap", &WalkthroughScript::Tap},        {"_drag", &WalkthroughScript::Drag},
        {"_key", &WalkthroughScript::Key},        {"screenshot", &WalkthroughScript::Screenshot},
        {"log_count", &WalkthroughScript::LogCount}, {"screen", &WalkthroughScript::Screen},
        {"say", &WalkthroughScript::Say},         {"done", &WalkthroughScript::Done},
        {"frame", &WalkthroughScript::Frame},     {"done_when_quit", &WalkthroughScript::DoneWhenQuit},
        {nullptr, nullptr},
    };
    for (const luaL_Reg* f = functions; f->name; ++f) {
        lua_pushcfunction(L_, f->func);
        lua_setfield(L_, -2, f->name);
    }
    // The prelude's settle() polls this count: tap, drag and key return to the script once the
    // queue is empty and one more frame has begun.
    lua_pushcfunction(L_, [](lua_State* L) -> int {
        lua_pushinteger(L, static_cast<lua_Integer>(engine::Input::pendingEvents()));
        return 1;
    });
    lua_setfield(L_, -2, "_pending");
    lua_pushcfunction(L_, [](lua_State* L) -> int {
        const std::string name = luaL_checkstring(L, 1);
        // Another name, such as HOME, raises an error instead of giving nil; nil means that a QB_
        // variable is not set.
        if (name.rfind("QB_", 0) != 0) return luaL_error(L, "walk.getenv reads QB_ variables only, not %s", name.c_str());
        const char* value = std::getenv(name.c_str());
        if (value) lua_pushstring(L, value);
        else lua_pushnil(L);
        return 1;
    });
    lua_setfield(L_, -2, "getenv");
    lua_pushcfunction(L_, [](lua_State* L) -> int {
        size_t n = 0;
        const char* text = luaL_checklstring(L, 1, &n);
        engine::Input::InjectText(std::string_view(text, n));
        return 0;
    });
    lua_setfield(L_, -2, "_type");
    lua_pushcfunction(L_, [](lua_State* L) -> int {
        const std::string key = luaL_checkstring(L, 1);
        if (key == "backspace") engine::Input::InjectTextBackspace();
        else if (key == "return") engine::Input::InjectTextSubmit();
        else return luaL_error(L, "walk.text_key takes \"backspace\" or \"return\", not \"%s\"", key.c_str());
        return 0;
    });
    lua_setfield(L_, -2, "_text_key");
    // Must come before the prelude runs, whose first line takes this global into a local and whose
    // functions are added to the same table.
    lua_setglobal(L_, "walk");
    if (luaL_loadbuffer(L_, kPrelude, std::char_traits<char>::length(kPrelude), "=walk") != 0 || lua_pcall(L_, 0, 0, 0) != 0) {
        // The message is copied before lua_close frees the Lua string. The state has to be closed
        // here by hand, since the destructor does not run for a constructor that throws.
        std::string why = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "?";
        lua_close(L_);
        throw std::runtime_error("walkthrough prelude: " + why);
    }

    routine_ = lua_newthread(L_);
    // Lua collects a coroutine that nothing refers to. The registry reference keeps routine_
    // alive, and luaL_ref also pops it from the main stack.
    routineRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    // The leading "@" tells Lua that the chunk name is a file name, so errors read "file:line:
    // message".
    const std::string chunk = "@" + file;
    // Only compiles. The function stays on the coroutine's own stack, where the first lua_resume
    // finds and starts it.
    if (luaL_loadbuffer(routine_, code.data(), code.size(), chunk.c_str()) != 0) {
        std::string why = lua_tostring(routine_, -1) ? lua_tostring(routine_, -1) : "?";
        lua_close(L_);
        throw std::runtime_error("walkthrough " + why);
    }
    // Subscribing comes last, after everything that throws above, so a failed construction leaves
    // no handler that points to a destroyed object.
    engine::Log::logMessageReceived().Add(log_->Handler());
    player_.OnFrameBegin += engine::Event<>::Handler::Bind<&WalkthroughScript::OnFrameBegin>(this);
}

// The handlers are removed before the Lua state closes, so that no frame start or log message
// reaches an object half torn down.
WalkthroughScript::~WalkthroughScript() {
    player_.OnFrameBegin -= engine::Event<>::Handler::Bind<&WalkthroughScript::OnFrameBegin>(this);
    engine::Log::logMessageReceived().Remove(log_->Handler());
    if (L_) lua_close(L_);
}

WalkthroughScript& WalkthroughScript::Self(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kSelfKey);
    auto* self = static_cast<WalkthroughScript*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return *self;
}

// Leaving Running keeps OnFrameBegin from resuming the coroutine again. The player is only asked
// to quit; RunEnded later sees Failed and keeps the exit code from being 0.
void WalkthroughScript::Fail(const std::string& why) {
    state_ = State::Failed;
    message_ = why;
    exitCode_ = 1;
    std::fprintf(stderr, "quillbay run: walkthrough failed at frame %lld: %s\n",
                 static_cast<long long>(player_.framesRun() + 1), why.c_str());
    std::fflush(stderr);
    player_.Quit(1);
}

void WalkthroughScript::OnFrameBegin() {
    if (state_ != State::Running) return;
    // A screenshot it asked for that could not be written: the walkthrough has not done its job.
    if (const std::string why = log_->ShotProblem(false); !why.empty()) {
        Fail("walk.screenshot: " + why);
        return;
    }
    const std::int64_t frame = player_.framesRun() + 1;
    // resumeAt_ starts at 0, so the file begins in the first frame. Until a wait is over, the
    // frame goes by without entering Lua.
    if (frame < resumeAt_) return;
    const int status = lua_resume(routine_, 0);
    // Tested before status, because walk.done also yields, and because an error or a normal end
    // that follows it must not replace its summary and code.
    if (state_ != State::Running) return;  // walk.done
    if (status == LUA_YIELD) return;
    if (status != 0) {
        std::string why = lua_tostring(routine_, -1) ? lua_tostring(routine_, -1) : "error";
        // A coroutine that failed keeps its stack, so the trace still shows the calls that led to
        // the error. It is built on the main state, from which it is popped below.
        luaL_traceback(L_, routine_, nullptr, 0);
        const char* trace = lua_tostring(L_, -1);
        if (trace && *trace) why += "\n" + std::string(trace);
        lua_pop(L_, 1);
        Fail(why);
        return;
    }
    // The file ended without walk.done.
    state_ = State::Done;
    message_ = "finished";
    std::printf("walkthrough: finished\n");
    std::fflush(stdout);
    player_.Quit(0);
}

int WalkthroughScript::Frame(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(Self(L).player_.framesRun() + 1));
    return 1;
}

int WalkthroughScript::Wait(lua_State* L) {
    WalkthroughScript& self = Self(L);
    // A yield from a coroutine made by the script would return to the script's own resume call,
    // not to OnFrameBegin, and no frame would pass.
    if (L != self.routine_) return luaL_error(L, "walk.wait runs only in the walkthrough itself");
    const lua_Integer n = luaL_optinteger(L, 1, 1);
    if (n < 1) return luaL_error(L, "walk.wait: %d frames", static_cast<int>(n));
    // In frame 10 framesRun() is 9, so walk.wait(3) gives 13: frames 11 and 12 are skipped and
    // frame 13 resumes.
    self.resumeAt_ = self.player_.framesRun() + 1 + n;
    return lua_yield(L, 0);
}

bool WalkthroughScript::ScreenRectOf(engine::Scene& scene, const std::string& nameOrPath, engine::Rect& out) {
    engine::Ref<engine::SceneObject> object = scene.FindActive(nameOrPath);
    if (!object) return false;
    auto* rt = dynamic_cast<engine::RectTransform*>(&object->transform());
    if (!rt) return false;
    engine::Ref<engine::Canvas> canvas = object->GetComponentInParent<engine::Canvas>();
    if (!canvas) return false;
    // The root canvas placed and laid out as the next raycast or drawing sees it (a frame that
    // is not drawn has not laid it out yet).
    engine::Canvas* root = canvas.Get();
    // Climbs to the top without stopping, so root ends as the outermost enabled canvas. The
    // nearest canvas found above stays when none on the way is enabled.
    for (engine::SceneObject* o = object.Get(); o; o = o->parent().Get())
        for (auto& c : o->GetComponents<engine::Canvas>())
            if (c->enabled()) root = c.Get();
    (void)root->drawList();
    const engine::Camera* camera = canvas->eventCamera();
    const auto corners = rt->WorldCorners();
    // Starts beyond any screen position, so the first corner replaces all four values. The result
    // is the upright box around the corners: (10,20), (110,20), (110,60) and (10,60) give x 10, y
    // 20, width 100, height 40, and a rotated object gets the box that encloses it.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const auto& c : corners) {
        const engine::Vector2 p = engine::RectTransformUtility::WorldToScreenPoint(camera, c);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    out = engine::Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

int WalkthroughScript::Find(lua_State* L) {
    WalkthroughScript& self = Self(L);
    const std::string path = luaL_checkstring(L, 1);
    engine::Rect r;
    if (!ScreenRectOf(self.player_.scene(), path, r)) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, 0, 5);
    const engine::Vector2 c = r.center();
    // The centre is rounded to whole pixels for tapping, 10.5 to 11; width and height are passed
    // on unrounded.
    lua_pushnumber(L, std::round(c.x));
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, std::round(c.y));
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, r.width);
    lua_setfield(L, -2, "width");
    lua_pushnumber(L, r.height);
    lua_setfield(L, -2, "height");
    engine::Ref<engine::SceneObject> object = self.player_.scene().FindActive(path);
    if (auto text = object->GetComponent<engine::Text>()) {
        lua_pushstring(L, text->text().c_str());
        lua_setfield(L, -2, "text");
    }
    return 1;
}

int WalkthroughScript::Tap(lua_State* L) {
    const auto x = static_cast<float>(luaL_checknumber(L, 1));
    const auto y = static_cast<float>(luaL_checknumber(L, 2));
    // Only hands the tap to the input and returns. The waiting is done by walk.tap in the prelude,
    // which calls this as walk._tap.
    engine::Input::Tap({x, y});
    return 0;
}

int WalkthroughScript::Drag(lua_State* L) {
    const auto x0 = static_cast<float>(luaL_checknumber(L, 1));
    const auto y0 = static_cast<float>(luaL_checknumber(L, 2));
    const auto x1 = static_cast<float>(luaL_checknumber(L, 3));
    const auto y1 = static_cast<float>(luaL_checknumber(L, 4));
    const lua_Integer moves = luaL_optinteger(L, 5, 10);
    if (moves < 1 || moves > 1000) return luaL_error(L, "walk.drag: %d moves (1 to 1000)", static_cast<int>(moves));
    engine::Input::Drag({x0, y0}, {x1, y1}, static_cast<int>(moves));
    return 0;
}

int WalkthroughScript::Key(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    engine::KeyCode key;
    try {
        key = engine::Input::KeyFromName(name);
    } catch (const std::exception& e) {
        return luaL_error(L, "walk.key: %s", e.what());
    }
    engine::Input::PressKey(key);
    return 0;
}

int WalkthroughScript::Screenshot(lua_State* L) {
    const char* file = luaL_checkstring(L, 1);
    if (!*file) return luaL_error(L, "walk.screenshot needs a file name");
    // Noted before the capture is asked for, so that its result finds the request however soon it
    // is logged. Both calls need the same file name, since Add compares it letter by letter.
    Self(L).log_->AskShot(file);
    engine::ScreenCapture::Capture(file);
    return 0;
}

int WalkthroughScript::LogCount(lua_State* L) {
    lua_pushinteger(L, Self(L).log_->Count(luaL_checkstring(L, 1)));
    return 1;
}

int WalkthroughScript::Screen(lua_State* L) {
    lua_pushinteger(L, engine::Screen::width());
    lua_pushinteger(L, engine::Screen::height());
    return 2;
}

int WalkthroughScript::Say(lua_State* L) {
    std::printf("walkthrough: %s\n", luaL_checkstring(L, 1));
    std::fflush(stdout);
    return 0;
}

int WalkthroughScript::Done(lua_State* L) {
    WalkthroughScript& self = Self(L);
    const std::string summary = luaL_checkstring(L, 1);
    const int code = static_cast<int>(luaL_optinteger(L, 2, 0));
    self.state_ = State::Done;
    self.message_ = summary;
    self.exitCode_ = code;
    std::printf("walkthrough: %s\n", summary.c_str());
    std::fflush(stdout);
    self.player_.Quit(code);
    // Yielding stops the script at walk.done, since OnFrameBegin does not resume it once the state
    // is Done. Called from a coroutine of the script's own, it returns and the lines after it
    // still run.
    if (L == self.routine_) return lua_yield(L, 0);
    return 0;
}

// Only records the summary; the script goes on with the steps that make the app quit. Whether the
// quit counts as success is settled in RunEnded.
int WalkthroughScript::DoneWhenQuit(lua_State* L) {
    WalkthroughScript& self = Self(L);
    self.quitSummary_ = luaL_checkstring(L, 1);
    self.waitsForQuit_ = true;
    return 0;
}

int WalkthroughScript::RunEnded(int code) {
    // A failure keeps a nonzero code and turns 0 into 1, so a failed walkthrough cannot end the
    // run with success.
    if (state_ == State::Failed) return code == 0 ? 1 : code;
    // Comes before the test for Done: a script that asks for a screenshot and calls walk.done
    // before another frame is drawn fails here, although it reached its end.
    if (const std::string why = log_->ShotProblem(true); !why.empty()) {
        state_ = State::Failed;
        message_ = "walk.screenshot: " + why;
        std::fprintf(stderr, "quillbay run: walkthrough %s: %s\n", file_.c_str(), message_.c_str());
        std::fflush(stderr);
        return code == 0 ? 1 : code;
    }
    if (state_ == State::Done) return code;
    // All three must hold. A run stopped by the frame limit has no quit request, and an app that
    // quits with a code other than 0 has not ended as awaited; both fall through to the failure
    // below.
    if (waitsForQuit_ && player_.quitRequested() && code == 0) {
        state_ = State::Done;
        message_ = quitSummary_;
        std::printf("walkthrough: %s\n", quitSummary_.c_str());
        std::fflush(stdout);
        return 0;
    }
    state_ = State::Failed;
    message_ = player_.quitRequested() ? "the app quit (exit code " + std::to_string(code) + ") before the walkthrough ended"
                                       : "the run ended after " + std::to_string(player_.framesRun()) +
                                             " frames, before the walkthrough did";
    std::fprintf(stderr, "quillbay run: walkthrough %s: %s\n", file_.c_str(), message_.c_str());
    std::fflush(stderr);
    return code == 0 ? 1 : code;
}

}  // namespace host
