#include "engine/log/Log.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "engine/log/TerminalText.h"

namespace engine {

namespace {
bool g_echo = true;
bool g_debugEcho = false;
std::function<void()>& BeforeEcho() {
    static std::function<void()> hook;
    return hook;
}
}

const char* LogTypeName(LogType t) {
    switch (t) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
        case LogType::Debug: return "Debug";
    }
    return "Log";
}

Log::MessageEvent& Log::logMessageReceived() {
    // Created on first use, so code that runs during static initialisation can already subscribe.
    static MessageEvent event;
    return event;
}

void Log::Write(LogType type, std::string_view text, std::string_view stackTrace) {
    std::string t(text);
    std::string s(stackTrace);
    if (g_echo && (type != LogType::Debug || g_debugEcho)) {
        if (BeforeEcho()) BeforeEcho()();
        // Much of what is logged comes from outside (servers, files, scripts): standard error gets
        // it escaped, and at a terminal without the rich-text markup (a pipe or a file keeps it,
        // as it was logged); the log-message event gets it as it is.
        const bool terminal = ::isatty(2) == 1;
        std::fprintf(stderr, "[%s] %s\n", LogTypeName(type), TerminalText::ForStream(t, terminal).c_str());
        // Information and warning lines carry their stack trace to the log-message event only;
        // standard error shows it for the lines that report a fault.
        const bool fault = type == LogType::Error || type == LogType::Assert || type == LogType::Exception;
        if (fault && !s.empty()) std::fprintf(stderr, "%s\n", TerminalText::ForStream(s, terminal, "").c_str());
    }
    logMessageReceived().Invoke(t, s, type);
}

void Log::Debug(std::string_view text) { Write(LogType::Debug, text); }
void Log::Info(std::string_view text) { Write(LogType::Log, text); }
void Log::Warning(std::string_view text) { Write(LogType::Warning, text); }
void Log::Error(std::string_view text) { Write(LogType::Error, text); }
void Log::Assert(std::string_view text) { Write(LogType::Assert, text); }
void Log::Exception(std::string_view text, std::string_view stackTrace) { Write(LogType::Exception, text, stackTrace); }
void Log::SetEcho(bool on) { g_echo = on; }
bool Log::Echo() { return g_echo; }
void Log::SetDebugEcho(bool on) { g_debugEcho = on; }
bool Log::DebugEcho() { return g_debugEcho; }
void Log::SetBeforeEcho(std::function<void()> hook) { BeforeEcho() = std::move(hook); }

// Captures must end in reverse order of creation. An outer one saves true and an inner one false,
// so ending the outer first would leave the echo off after both are gone.
LogCapture::LogCapture() : oldEcho_(Log::Echo()) {
    Log::SetEcho(false);
    // Kept as a member because the destructor must remove the same handler; it is bound to this
    // object, which is why copying is disabled.
    handler_ = Log::MessageEvent::Handler::Bind<&LogCapture::OnLine>(this);
    Log::logMessageReceived().Add(handler_);
}

LogCapture::~LogCapture() {
    Log::logMessageReceived().Remove(handler_);
    Log::SetEcho(oldEcho_);
}

void LogCapture::OnLine(const std::string& text, const std::string& trace, LogType type) {
    lines_.push_back({type, text, trace});
}

// Needs the same type and the whole text to match, whereas ContainsText accepts a part of the text
// in a line of any type.
bool LogCapture::Contains(LogType type, std::string_view text) const {
    for (const auto& l : lines_)
        if (l.type == type && l.text == text) return true;
    return false;
}

bool LogCapture::ContainsText(std::string_view text) const {
    // Stack traces are not searched. An empty text matches as soon as one line has been captured.
    for (const auto& l : lines_)
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace engine
