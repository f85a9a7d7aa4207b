// A download sink takes the body of a successful response as it arrives, in order, instead of
// the download buffer; error bodies, refusals and file: transfers as the sink sees them.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/net/DownloadSink.h"
#include "engine/net/WebRequest.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/support/TestServer.h"

namespace {

using engine::Bytes;
using engine::WebRequest;
using nettest::RunFramesUntil;
using testsupport::TestServer;

// Records what reaches it; refuses at Open, or once it holds more than refuseAfter bytes.
class RecordingSink : public engine::DownloadSink {
public:
    bool Open(long status, const std::vector<Header>& headers) override {
        // Open and Write take the same lock, so the counters and the body change together
        // whichever thread delivers the data.
        std::lock_guard lock(mutex);
        ++opens;
        openStatus = status;
        openHeaders = headers;
        return !refuseOpen;
    }
    bool Write(std::span<const std::uint8_t> bytes) override {
        std::lock_guard lock(mutex);
        // Catches bytes that come before Open as well as bytes after a second Open.
        if (opens != 1) misordered = true;
        ++writes;
        body.insert(body.end(), bytes.begin(), bytes.end());
        // The piece is stored before the check, so body can end up larger than refuseAfter; a body
        // of exactly refuseAfter bytes is still accepted.
        return body.size() <= refuseAfter;
    }
    // Becomes the request's error text when the sink refuses.
    std::string failure() const override { return "No space left on device"; }

    std::mutex mutex;
    bool refuseOpen = false;
    // The default is a limit no body can exceed, so a sink refuses only when a test asks for it.
    std::size_t refuseAfter = SIZE_MAX;
    int opens = 0;
    int writes = 0;
    bool misordered = false;
    // Starts at -1 because 0 is a real value here: file transfers open the sink with status 0.
    long openStatus = -1;
    std::vector<Header> openHeaders;
    Bytes body;
};

// The parameter chooses who drives the transfers, the network thread (true) or the frame tick
// (false), so each test runs once in either mode.
class DownloadSinkTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        engine::Time::Reset();
        WebRequest::SetNetworkThread(GetParam());
    }
    // The mode is static and would otherwise carry over into later tests.
    void TearDown() override { WebRequest::SetNetworkThread(true); }

    // Sends the request with the sink attached and runs frames until it is done. The check is an
    // EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<RecordingSink> Fetch(WebRequest& request, std::shared_ptr<RecordingSink> sink = nullptr) {
        if (!sink) sink = std::make_shared<RecordingSink>();
        request.SetDownloadSink(sink);
        request.Send();
        EXPECT_TRUE(RunFramesUntil([&] { return request.IsDone(); })) << request.url();
        return sink;
    }

    // Declared before server_, which is built from its path and is destroyed first, so the
    // directory outlasts the server.
    nettest::TempDir dir_;
    TestServer server_{dir_.path().string()};
};

INSTANTIATE_TEST_SUITE_P(Loop, DownloadSinkTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "NetworkThread" : "FrameTick"; });

TEST_P(DownloadSinkTest, ASuccessfulBodyGoesToTheSinkInOrderAndNotToTheBuffer) {
    struct Case {
        const char* name;
        std::string path;
        std::size_t size;
    };
    // 3,145,733 bytes, large enough to arrive in many pieces and not a round size, so a lost or
    // repeated tail would show.
    const Bytes file = nettest::RandomBytes(3 * 1024 * 1024 + 5);
    nettest::WriteFile(dir_ / "big.bin", file);
    for (const Case& c : {Case{"static file", "/big.bin", file.size()}, Case{"pattern", "/bytes/100000", 100000},
                          Case{"after two redirects", "/redirect/2/bytes/5000", 5000}, Case{"empty body", "/bytes/0", 0}}) {
        SCOPED_TRACE(c.name);
        WebRequest request(server_.Url(c.path));
        auto sink = Fetch(request);
        EXPECT_EQ(request.result(), WebRequest::Result::Success) << request.error();
        // In the redirect case this also proves that the two redirect responses did not open the
        // sink.
        EXPECT_EQ(sink->opens, 1) << "opened once, also for an empty body";
        EXPECT_FALSE(sink->misordered);
        EXPECT_EQ(sink->openStatus, 200);
        // The file is compared with the bytes written above, the other paths with the pattern the
        // server generates for that size.
        const Bytes expected = c.path == "/big.bin" ? file : TestServer::Pattern(c.size);
        EXPECT_TRUE(sink->body == expected) << "exactly the final response's body, in order";
        EXPECT_TRUE(request.data().empty());
        EXPECT_EQ(request.downloadedBytes(), c.size);
        if (c.size > 0) {
            bool named = false;
            for (const auto& [name, value] : sink->openHeaders) named = named || (name == "Content-Length" && value == std::to_string(c.size));
            EXPECT_TRUE(named) << "the sink sees the response's headers";
        }
    }
}

TEST_P(DownloadSinkTest, AnErrorBodyStaysWithTheRequestAndNeverOpensTheSink) {
    WebRequest request(server_.Url("/status/503"));
    auto sink = Fetch(request);
    EXPECT_EQ(request.result(), WebRequest::Result::ProtocolError);
    EXPECT_EQ(request.error(), "HTTP/1.1 503 Service Unavailable");
    // The sink is attached but stays untouched; the body is read from the request as if there were
    // none.
    EXPECT_EQ(sink->opens, 0);
    EXPECT_EQ(sink->writes, 0);
    EXPECT_EQ(request.text(), "503 Service Unavailable");
}

TEST_P(DownloadSinkTest, ARefusalEndsTheTransferWithTheSinksReason) {
    for (bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "refused at open" : "refused after 1 MB");
        auto sink = std::make_shared<RecordingSink>();
        sink->refuseOpen = atOpen;
        // 1,048,576 bytes, well short of the 8,000,000 on offer, so the second pass is refused
        // midway. In the first pass the limit plays no part, as Open already says no.
        sink->refuseAfter = 1 << 20;
        WebRequest request(server_.Url("/bytes/8000000"));
        Fetch(request, sink);
        EXPECT_EQ(request.result(), WebRequest::Result::DataProcessingError);
        EXPECT_EQ(request.error(), "No space left on device");
        if (atOpen) {
            EXPECT_EQ(sink->writes, 0);
        }
        EXPECT_LT(request.downloadedBytes(), 8000000u) << "the transfer stops, it does not run to its end";
    }
}

TEST_P(DownloadSinkTest, FileTransfersStreamThroughTheSinkToo) {
    // 307,201 bytes, so that the file does not fit a small read and the count of writes below can
    // exceed one.
    const Bytes file = nettest::RandomBytes(300 * 1024 + 1, 11);
    nettest::WriteFile(dir_ / "local.bin", file);
    {
        WebRequest request("file://" + (dir_ / "local.bin"));
        auto sink = Fetch(request);
        EXPECT_EQ(request.result(), WebRequest::Result::Success) << request.error();
        EXPECT_EQ(sink->opens, 1);
        // A file has no HTTP response, so the sink is opened with status 0 and not 200.
        EXPECT_EQ(sink->openStatus, 0);
        EXPECT_GT(sink->writes, 1) << "in pieces, not whole";
        EXPECT_TRUE(sink->body == file);
        EXPECT_TRUE(request.data().empty());
    }
    {
        auto sink = std::make_shared<RecordingSink>();
        sink->refuseAfter = 1000;
        WebRequest request(dir_ / "local.bin");
        Fetch(request, sink);
        EXPECT_EQ(request.result(), WebRequest::Result::DataProcessingError);
        EXPECT_EQ(request.error(), "No space left on device");
    }
}

}  // namespace
