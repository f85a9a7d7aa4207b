/*
 * Turns a caught exception into one log line, telling the engine's own errors from other
 * exceptions by a dynamic cast.
 */
#include "engine/scene/SafeCall.h"

#include "engine/core/Errors.h"
#include "engine/log/Log.h"

namespace engine {

std::string DescribeException(const std::exception& e) {
    if (auto* err = dynamic_cast<const Error*>(&e)) {
        std::string kind = err->Kind();
        std::string message = err->what();
        // An error whose message is just its kind is written once, not as "Kind: Kind".
        return message == kind ? kind : kind + ": " + message;
    }
    return e.what();
}

void LogCurrentException() {
    try {
        // Rethrows the exception being handled in order to sort it by type; called outside a catch
        // block, this would terminate the program.
        throw;
    } catch (const std::exception& e) {
        Log::Exception(DescribeException(e));
    } catch (...) {
        Log::Exception("unknown exception");
    }
}

}  // namespace engine
