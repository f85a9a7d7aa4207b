// What a request refuses to take from outside: a body past its limit (announced or sent), a
// redirect hop its check refuses, and "files" that are devices or pipes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/support/TestServer.h"

using engine::WebRequest;
using testsupport::TestServer;

namespace {

class WebRequestLimitsTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Time::Reset(); }
    void TearDown() override { engine::Time::Reset(); }
    // The ASSERT leaves only this helper when the frames run out, so the calling test goes on and
    // its own checks then fail as well. The request must be fully set up before it comes here,
    // because Send is called first.
    static void Finish(WebRequest& r) {
        r.Send();
        ASSERT_TRUE(nettest::RunFramesUntil([&] { return r.IsDone(); })) << r.url();
    }

    // Declared ahead of server_, which takes its path: members are built in this order and
    // destroyed in reverse, so the folder outlives the server.
    nettest::TempDir dir_;
    TestServer server_{dir_.path().string()};
};

TEST_F(WebRequestLimitsTest, ABodyPastTheLimitIsRefusedAtItsLengthOrAsSoonAsItPassesIt) {
    nettest::WriteFile(dir_ / "a.bin", TestServer::Pattern(1000));
    struct Case {
        const char* name;
        std::string url;
        bool chunked;          // sent without a length
        std::uint64_t limit;
        bool refused;
    };
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and fail one of 999. A limit of 0
    // means no limit. Files go through the same check as HTTP bodies.
    const Case cases[] = {
        {"a length over the limit", server_.Url("/bytes/1000"), false, 999, true},
        {"a body without a length", server_.Url("/bytes/100000000"), true, 4096, true},
        {"exactly the limit", server_.Url("/bytes/1000"), false, 1000, false},
        {"no limit", server_.Url("/bytes/1000"), false, 0, false},
        {"a file over the limit", (dir_ / "a.bin"), false, 999, true},
        {"a file at the limit", (dir_ / "a.bin"), false, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case set, so that the rate given to the body without a length
        // does not carry over to the cases after it.
        server_.ClearBehaviours();
        if (c.chunked) server_.SetDefaultBehaviour({.bytesPerSecond = 64u << 20});
        WebRequest r(c.url);
        r.SetMaxBodySize(c.limit);
        Finish(r);
        if (c.refused) {
            EXPECT_EQ(r.result(), WebRequest::Result::DataProcessingError);
            EXPECT_EQ(r.error(), "The response is larger than " + std::to_string(c.limit) + " bytes");
            EXPECT_LE(r.data().size(), c.limit) << "nothing past the limit is kept";
            // Without a length the excess shows only once bytes have arrived, so a zero count can
            // be asked only of the cases whose size is known beforehand.
            if (!c.chunked) {
                EXPECT_EQ(r.downloadedBytes(), 0u) << "refused before its first byte";
            }
        } else {
            EXPECT_EQ(r.result(), WebRequest::Result::Success) << r.error();
            EXPECT_EQ(r.data().size(), 1000u);
        }
    }
}

TEST_F(WebRequestLimitsTest, EveryRedirectHopIsShownToTheCheckBeforeItIsFollowed) {
    // Transfers may move on the network thread, so the check can run there; the lock guards the
    // list. The test reads it only after Finish has returned.
    std::mutex mutex;
    std::vector<std::string> hops;
    const auto record = [&](const std::string& url) {
        std::lock_guard lock(mutex);
        hops.push_back(url);
    };
    {
        WebRequest r(server_.Url("/redirect/2/bytes/10"));
        // An empty string lets the hop through; any other text is the reason for refusing it.
        r.SetRedirectCheck([&](const std::string& url) {
            record(url);
            return std::string();
        });
        Finish(r);
        EXPECT_EQ(r.result(), WebRequest::Result::Success) << r.error();
        EXPECT_EQ(hops, (std::vector<std::string>{server_.Url("/redirect/1/bytes/10"), server_.Url("/redirect/0/bytes/10"),
                                                  server_.Url("/bytes/10")}))
            << "absolute, one per hop";
    }
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "a check that throws" : "a check that refuses");
        hops.clear();
        // The block above has already fetched this path from the same server, so the test compares
        // counts instead of expecting zero.
        const std::size_t before = server_.Requests("/bytes/10").size();
        WebRequest r(server_.Url("/redirect/1/bytes/10"));
        // The return type is spelled out because the branches return {} and a literal, from which
        // none could be deduced. The hop to /redirect/0 passes and the one to /bytes/10 is
        // refused, which makes two recorded hops.
        r.SetRedirectCheck([&](const std::string& url) -> std::string {
            record(url);
            if (url.find("/redirect/") != std::string::npos) return {};
            if (throws) throw std::runtime_error("no such host");
            return "not there";
        });
        Finish(r);
        EXPECT_EQ(r.result(), WebRequest::Result::ConnectionError);
        // A refusal reads the same either way: the text of the exception takes the place of the
        // returned reason.
        EXPECT_EQ(r.error(), "Redirect to " + server_.Url("/bytes/10") + " refused: " + (throws ? "no such host" : "not there"));
        EXPECT_EQ(hops.size(), 2u);
        EXPECT_EQ(server_.Requests("/bytes/10").size(), before) << "no request goes to a refused hop";
    }
}

TEST_F(WebRequestLimitsTest, DevicesAndPipesAreNoFilesToRead) {
    const std::string fifo = (dir_ / "pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The two devices never reach an end of file, and a plain open of a pipe for reading waits for
    // a writer, so each must be turned down by its kind, not by reading it. Both plain paths and
    // file URLs are covered.
    for (const std::string& url : {std::string("/dev/zero"), std::string("file:///dev/urandom"), "file://" + fifo}) {
        SCOPED_TRACE(url);
        WebRequest r(url);
        Finish(r);  // a pipe without a writer does not hold it up
        EXPECT_EQ(r.result(), WebRequest::Result::ConnectionError);
        EXPECT_NE(r.error().find("not a regular file"), std::string::npos) << r.error();
        EXPECT_TRUE(r.data().empty());
    }
}

}  // namespace
