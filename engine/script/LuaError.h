#pragma once
// A Lua error seen from the host: the message carries the script's file and line as Lua
// reports them ("Main.lua:12: attempt to call a nil value"), the traceback is kept apart.
#include <string>

#include "engine/core/Errors.h"

namespace engine::script {

class LuaError : public engine::Error {
public:
    LuaError(const std::string& message, std::string traceback)
        : engine::Error(message), traceback_(std::move(traceback)) {}

    const char* Kind() const noexcept override { return "LuaException"; }
    // "stack traceback:\n\t..." as Lua prints it; empty for load (syntax) errors.
    const std::string& Traceback() const noexcept { return traceback_; }
    // Message and traceback on consecutive lines, for logs.
    std::string FullText() const {
        return traceback_.empty() ? std::string(what()) : std::string(what()) + "\n" + traceback_;
    }

private:
    std::string traceback_;
};

}  // namespace engine::script
