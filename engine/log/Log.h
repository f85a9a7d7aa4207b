#pragma once
// The engine log. Every line goes to the log-message event (text, stack trace, type) and, unless
// turned off, to standard error as TerminalText::ForStream shows it (the rich-text markup
// dropped only when standard error is a terminal). Lines are written from the main thread;
// workers hand their outcomes to the main thread instead of logging.
//
// Debug lines are for what a healthy run does as a matter of course and a person looking into
// a fault may want to see (a file that a first start does not have yet): they reach the
// log-message event like every line, and standard error only while the debug echo is on
// (`quillbay run --verbose`).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"

namespace engine {

enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4, Debug = 5 };

const char* LogTypeName(LogType t);

class Log {
public:
    // (text, stack trace, type) for every line written.
    using MessageEvent = Event<const std::string&, const std::string&, LogType>;
    static MessageEvent& logMessageReceived();

    static void Debug(std::string_view text);
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Assert(std::string_view text);
    static void Exception(std::string_view text, std::string_view stackTrace = {});
    static void Write(LogType type, std::string_view text, std::string_view stackTrace = {});

    // Standard error echo, on by default; tests and quiet runs turn it off.
    static void SetEcho(bool on);
    static bool Echo();
    // Debug lines on standard error too (off by default).
    static void SetDebugEcho(bool on);
    static bool DebugEcho();
    // Called before each line is echoed to standard error: a progress line open on the same
    // terminal ends its line first, so that the log line does not run on after the bar.
    // Null (the default) for none.
    static void SetBeforeEcho(std::function<void()> hook);
};

// Collects every line written while it lives; for tests and tools.
class LogCapture {
public:
    struct Line {
        LogType type;
        std::string text;
        std::string stackTrace;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& Lines() const { return lines_; }
    bool Contains(LogType type, std::string_view text) const;
    bool ContainsText(std::string_view text) const;
    void Clear() { lines_.clear(); }

private:
    void OnLine(const std::string& text, const std::string& trace, LogType type);
    std::vector<Line> lines_;
    bool oldEcho_;
    Log::MessageEvent::Handler handler_;
};

}  // namespace engine
