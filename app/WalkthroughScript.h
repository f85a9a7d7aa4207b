#pragma once
// A walkthrough: a Lua file given to `quillbay run --script FILE` that plays the app as a
// person would, through the input of the device (the same queue the window's mouse, touches
// and keys go into), one frame at a time. It runs in a Lua state of its own, apart from the
// app's scripts: the app cannot reach its functions, and its taps are not the app's injected
// input (which a modal question for a person refuses), so a walkthrough can answer the
// parental gate the way a grown-up at the screen does, by reading the question and tapping
// the digits.
//
// The file runs as a routine resumed at the start of each frame (before the frame's input is
// read), through the functions of the global table `walk`:
//
//   walk.frame()                        the frame being run (from 1)
//   walk.wait([n])                      resumes n frames later (1)
//   walk.wait_until(what, fn [, n])     waits until fn() is true (at most n frames, 300); returns
//                                       what fn returned; raises "<what>: not after n frames"
//   walk.find(path)                     the UI object active in the hierarchy that path names
//                                       (a name, "Parent/Name", or "/Root/.../Name"): a table
//                                       {x, y, width, height, text}, its centre and size in
//                                       screen pixels from the lower-left corner, and the text of
//                                       its Text component (nil when it has none); nil when none
//   walk.wait_for(path [, n])           waits until find(path) finds it; returns that table
//   walk.tap(x, y) / walk.tap(path)     a finger down and up over two frames; returns after them
//   walk.drag(x0, y0, x1, y1 [, moves]) / walk.drag(from, to [, moves])
//                                       down, `moves` moves (10), up; returns after them
//   walk.key(name)                      a key pressed and released ("escape", "a", ...)
//   walk.type(text)                     text typed into the focused text field (what the window's
//                                       text input, or an input method, hands over)
//   walk.text_key(name)                 "backspace" or "return" in the focused text field
//   walk.screenshot(file)               writes the next drawn frame as a PNG file; one that
//                                       cannot be written (no such folder, ...) fails the
//                                       walkthrough, naming the file and why
//   walk.log_count(text)                how many log lines so far contain text
//   walk.screen()                       the screen's width and height in pixels
//   walk.getenv(name)                   an environment variable whose name begins with "QB_"
//   walk.say(text)                      a line on standard output ("walkthrough: text")
//   walk.done(summary [, code])         ends the run: prints "walkthrough: <summary>" and quits
//                                       with code (0)
//   walk.done_when_quit(summary)        the app's own quit with code 0 (asked for by the next
//                                       steps) ends the walkthrough with that summary
//
// A Lua error ends the run with exit code 1 and the message on standard error; so does a run
// that ends before the walkthrough did (the frame limit, or the app quitting by itself), and
// a screenshot it asked for that was not written.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/loop/Player.h"
#include "engine/scene/Rect.h"

struct lua_State;

namespace host {

class WalkthroughScript {
public:
    // Loads the file; raises std::runtime_error when it cannot be read or does not compile.
    WalkthroughScript(engine::Player& player, const std::string& file);
    ~WalkthroughScript();
    WalkthroughScript(const WalkthroughScript&) = delete;
    WalkthroughScript& operator=(const WalkthroughScript&) = delete;

    enum class State { Running, Done, Failed };
    State state() const { return state_; }
    // The summary given to walk.done, or why it failed.
    const std::string& message() const { return message_; }
    int exitCode() const { return exitCode_; }
    // The run's frame loop ended with code: the exit code of the run (1 when the walkthrough
    // had not ended, unless the app's quit was what it waited for), said on the terminal.
    int RunEnded(int code);

    // The screen rectangle (pixels, lower-left origin) of the UI object active in the hierarchy
    // that nameOrPath names; false when there is none or it is no UI object.
    static bool ScreenRectOf(engine::Scene& scene, const std::string& nameOrPath, engine::Rect& out);

private:
    struct LogLines;
    void OnFrameBegin();
    void Fail(const std::string& why);
    static int Wait(lua_State* L);
    static int Find(lua_State* L);
    static int Tap(lua_State* L);
    static int Drag(lua_State* L);
    static int Key(lua_State* L);
    static int Screenshot(lua_State* L);
    static int LogCount(lua_State* L);
    static int Screen(lua_State* L);
    static int Say(lua_State* L);
    static int Done(lua_State* L);
    static int DoneWhenQuit(lua_State* L);
    static int Frame(lua_State* L);
    static WalkthroughScript& Self(lua_State* L);

    engine::Player& player_;
    std::string file_;
    lua_State* L_ = nullptr;
    lua_State* routine_ = nullptr;
    int routineRef_ = -1;
    std::int64_t resumeAt_ = 0;
    State state_ = State::Running;
    std::string message_;
    std::string quitSummary_;
    bool waitsForQuit_ = false;
    int exitCode_ = 0;
    std::unique_ptr<LogLines> log_;
};

}  // namespace host
