#pragma once
// How the engine runs code it calls back (lifecycle hooks, per-frame work, routines): an
// exception that escapes is written to the log as an exception line and goes no further, so
// that one failing component never stops the frame for the others.
#include <exception>
#include <string>
#include <utility>

namespace engine {

// "<Kind>: <message>" for the engine's error family, the message alone otherwise.
std::string DescribeException(const std::exception& e);
// Writes the exception currently being handled with engine::Log::Exception.
void LogCurrentException();

// Runs f; returns false when it raised (the error has been logged).
template <class F>
bool SafeCall(F&& f) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        LogCurrentException();
        return false;
    }
}

}  // namespace engine
