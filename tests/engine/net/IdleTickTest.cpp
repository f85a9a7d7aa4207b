// The frame tick of the network loop must not allocate while transfers wait for data: it runs
// every frame for as long as a request is in flight. Allocations are counted per thread by
// replacing the global allocation functions of this test program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/Time.h"
#include "engine/net/NetLoop.h"
#include "tests/support/TestServer.h"
#include "engine/net/WebRequest.h"
#include "tests/engine/net/NetTestSupport.h"

#include "tests/support/Sanitizers.h"

namespace {
thread_local long t_allocations = 0;
}

#ifndef QB_THREAD_SANITIZER
// The replacements pair malloc with free; some optimisation levels cannot see that pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

using engine::WebRequest;
using engine::net::NetLoop;
using testsupport::TestServer;

TEST(NetLoopIdleTick, DoesNotAllocateWhileTransfersWait) {
#ifdef QB_THREAD_SANITIZER
    GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
#endif
    engine::Time::Reset();
    TestServer server;
    server.SetDefaultBehaviour({.stallAfter = 1});
    std::vector<std::unique_ptr<WebRequest>> requests;
    for (int i = 0; i < 6; ++i) {
        requests.push_back(std::make_unique<WebRequest>(server.Url("/bytes/100")));
        requests.back()->SetTimeout(60);
        requests.back()->Send();
    }
    ASSERT_TRUE(nettest::RunFramesUntil([&] {
        for (auto& r : requests)
            if (r->downloadedBytes() < 1) return false;
        return true;
    }));

    long before = t_allocations;
    for (int frame = 0; frame < 1000; ++frame) NetLoop::Instance().Tick();
    EXPECT_EQ(t_allocations - before, 0);
    for (auto& r : requests) EXPECT_FALSE(r->IsDone());
    requests.clear();
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);
}

}  // namespace
