/*
 * Turns a caught exception into log text by trying the more specific error types before the plain
 * standard one.
 */
#include "shell/lua/ListenerErrors.h"

#include <cstring>

#include "engine/core/Errors.h"
#include "engine/script/LuaError.h"

namespace Framework {

CaughtException DescribeException(const std::exception& e) {
    if (const auto* lua = dynamic_cast<const engine::script::LuaError*>(&e))
        return {std::string(lua->Kind()) + ": " + lua->what(), lua->Traceback()};
    if (const auto* err = dynamic_cast<const engine::Error*>(&e)) {
        // An error whose message merely repeats its kind is written once, not as "Kind: Kind".
        if (std::strcmp(err->Kind(), err->what()) == 0) return {err->Kind(), {}};
        return {std::string(err->Kind()) + ": " + err->what(), {}};
    }
    return {std::string("std::exception: ") + e.what(), {}};
}

}  // namespace Framework
