#pragma once
// Texts of exceptions caught by the listener classes, for the log.
#include <exception>
#include <string>

namespace Framework {

struct CaughtException {
    std::string text;   // kind and message ("KeyNotFoundException: ...")
    std::string trace;  // the Lua traceback of a Lua error, else empty
};

CaughtException DescribeException(const std::exception& e);

}  // namespace Framework
