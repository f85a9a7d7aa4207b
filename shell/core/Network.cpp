#include "shell/core/Network.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace Framework {

namespace {
std::atomic<bool> g_reachable{true};
// Ticks from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;
}  // namespace

bool Network::IsInternetReachable() { return g_reachable.load(std::memory_order_relaxed); }

void Network::SetInternetReachable(bool reachable) { g_reachable.store(reachable, std::memory_order_relaxed); }

std::int64_t Network::LocalTicks() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    std::int64_t offsetSeconds = local.tm_gmtoff;
    std::int64_t ticks = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100;
    return kUnixEpochTicks + ticks + offsetSeconds * 10'000'000LL;
}

std::string Network::LocalTicksText() { return std::to_string(LocalTicks()); }

}  // namespace Framework
