#pragma once
// What the start commands ask of the platform before they go on line, and the cache breaker
// they append to server URLs.
#include <cstdint>
#include <string>

namespace Framework {

class Network {
public:
    // Whether the platform reports the internet as reachable. True unless a host or a test
    // says otherwise with SetInternetReachable.
    static bool IsInternetReachable();
    static void SetInternetReachable(bool reachable);

    // The current local date and time as a count of 100-nanosecond ticks since 0001-01-01,
    // in decimal: appended to server URLs so that no cache answers.
    static std::string LocalTicksText();
    static std::int64_t LocalTicks();
};

}  // namespace Framework
