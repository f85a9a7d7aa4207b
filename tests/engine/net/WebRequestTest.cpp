/*
 * Runs transfers against a local server and reads of local files, then compares what the request
 * reports with what the server saw or the file holds. A test usually prepares the server's
 * behaviour, sends, runs frames until the request is done and only then reads result, error and
 * body. Completion is delivered by a frame tick even when the bytes moved on the network thread,
 * so waiting without frames would hang. The clock and the choice of transfer loop are shared by
 * all requests, which is why the fixture restores both after each test.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/core/Errors.h"
#include "engine/core/FrameSystems.h"
#include "engine/core/Json.h"
#include "engine/core/Time.h"
#include "tests/support/TestServer.h"
#include "engine/net/WebForm.h"
#include "engine/net/WebRequest.h"
#include "tests/engine/net/NetTestSupport.h"

using engine::Bytes;
using engine::Json;
using engine::ToBytes;
using engine::WebForm;
using engine::WebRequest;
using testsupport::TestServer;
using nettest::RunFramesUntil;

namespace {

// Each test gets its own server over its own folder. The parameter (where it applies) says
// whether transfers run on the network thread or inside the frame tick.
class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override { engine::Time::Reset(); }
    // The loop can be switched only while no request is in flight. The tests' requests are locals
    // of the test body, so they are gone before this runs.
    void TearDown() override {
        engine::Time::Reset();
        WebRequest::SetNetworkThread(true);
    }

    // Sends and runs frames until the request is done.
    static void Finish(WebRequest& r) {
        // Lets a test send first, check something, and then finish; a second Send would throw. A
        // failed ASSERT below leaves only this helper, not the calling test.
        if (!r.isSent()) r.Send();
        ASSERT_TRUE(RunFramesUntil([&] { return r.IsDone(); })) << r.url();
    }

    nettest::TempDir dir_;
    // Declared after dir_ because it is built from that folder's path; it is also destroyed first,
    // while the folder object still exists.
    TestServer server_{dir_.path().string()};
};

class WebRequestBothLoops : public WebRequestTest, public ::testing::WithParamInterface<bool> {
protected:
    // The base set-up comes first, then the parameter picks the loop: true is the network thread,
    // false the frame tick.
    void SetUp() override {
        WebRequestTest::SetUp();
        WebRequest::SetNetworkThread(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Loop, WebRequestBothLoops, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "NetworkThread" : "FrameTick"; });

TEST_P(WebRequestBothLoops, GetsAStaticFileByteForByte) {
    // The extra 17 bytes keep the size off any round block, so a lost or repeated tail would show.
    // The fixed seed gives the same content on each run.
    Bytes content = nettest::RandomBytes(3 * 1024 * 1024 + 17);
    nettest::WriteFile(dir_ / "bundles/big.bin", content);

    WebRequest r(server_.Url("/bundles/big.bin"));
    EXPECT_EQ(r.method(), "GET");
    Finish(r);
    EXPECT_EQ(r.result(), WebRequest::Result::Success);
    EXPECT_EQ(r.error(), "");
    EXPECT_EQ(r.responseCode(), 200);
    EXPECT_TRUE(r.data() == content);
    EXPECT_EQ(r.downloadedBytes(), content.size());
    EXPECT_EQ(r.downloadProgress(), 1.0f);
    // Header names are looked up without regard to case; the two lookups here spell them
    // differently.
    EXPECT_EQ(r.GetResponseHeader("content-type"), "application/octet-stream");
    EXPECT_EQ(r.GetResponseHeader("Content-Length"), std::to_string(content.size()));
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);
}

TEST_P(WebRequestBothLoops, PostsARawBodyWithItsHeaders) {
    Bytes body = nettest::RandomBytes(200 * 1024, 3);
    WebRequest r(server_.Url("/echo/upload?x=1"), "POST");
    r.SetUploadBody(body);
    r.SetRequestHeader("Content-Type", "application/x-quillbay");
    r.SetRequestHeader("X-Lesson", "读书 1");
    r.SetRequestHeader("x-lesson", "读书 2");  // replaces, whatever the case
    Finish(r);
    ASSERT_EQ(r.result(), WebRequest::Result::Success) << r.error();

    auto sent = server_.LastRequest("/echo/upload");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->target, "/echo/upload?x=1");
    EXPECT_TRUE(sent->body == body);
    EXPECT_EQ(sent->Header("Content-Type"), "application/x-quillbay");
    EXPECT_EQ(sent->Header("X-Lesson"), "读书 2");
    // An Expect header would ask the server for an interim answer before the body is sent, which
    // can delay the upload.
    EXPECT_FALSE(sent->Header("Expect"));
    EXPECT_EQ(r.uploadedBytes(), body.size());

    Json echo = Json::parse(r.text());
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["bodySize"], body.size());
    EXPECT_EQ(echo["headers"]["X-Lesson"], "读书 2");
    EXPECT_EQ(r.GetResponseHeader("Content-Type"), "application/json");
}

TEST_P(WebRequestBothLoops, SendsWebFormsAsTheyAreEncoded) {
    WebForm urlEncoded;
    urlEncoded.AddField("id", "7");
    urlEncoded.AddField("data", "错误 & more");
    WebForm multipart;
    multipart.AddField("appName", "quillbay");
    multipart.AddBinaryData("file", nettest::RandomBytes(5000, 9), "log.bin", "");

    for (WebForm* form : {&urlEncoded, &multipart}) {
        WebRequest r(server_.Url("/echo"), "POST");
        // Body and headers must be taken from the same state of the form. A field added between
        // them could change the boundary, and Content-Type would then name one that the body does
        // not use.
        r.SetUploadBody(form->data());
        for (const auto& [k, v] : form->headers()) r.SetRequestHeader(k, v);
        Finish(r);
        ASSERT_EQ(r.result(), WebRequest::Result::Success) << r.error();
        auto sent = server_.LastRequest("/echo");
        ASSERT_TRUE(sent);
        EXPECT_TRUE(sent->body == form->data());
        EXPECT_EQ(sent->Header("Content-Type"), form->contentType());
    }
}

TEST_P(WebRequestBothLoops, OtherMethodsAndEmptyBodies) {
    WebRequest put(server_.Url("/echo"), "PUT");
    put.SetUploadBody(ToBytes("chapter"));
    Finish(put);
    EXPECT_EQ(server_.LastRequest("/echo")->method, "PUT");
    EXPECT_EQ(server_.LastRequest("/echo")->BodyText(), "chapter");

    WebRequest emptyPost(server_.Url("/echo"), "POST");
    Finish(emptyPost);
    EXPECT_EQ(emptyPost.result(), WebRequest::Result::Success);
    EXPECT_EQ(server_.LastRequest("/echo")->method, "POST");
    // A POST without a body still announces a length of zero, so the server need not guess whether
    // a body follows.
    EXPECT_EQ(server_.LastRequest("/echo")->Header("Content-Length"), "0");

    WebRequest del(server_.Url("/echo"), "DELETE");
    Finish(del);
    EXPECT_EQ(server_.LastRequest("/echo")->method, "DELETE");
}

TEST_P(WebRequestBothLoops, HttpErrorStatusesNameTheStatus) {
    struct Case {
        std::string path;
        long code;
        std::string error;
    } cases[] = {
        {"/missing.txt", 404, "HTTP/1.1 404 Not Found"},
        {"/status/500", 500, "HTTP/1.1 500 Internal Server Error"},
        {"/status/503", 503, "HTTP/1.1 503 Service Unavailable"},
        {"/status/204", 204, ""},
    };
    for (const auto& c : cases) {
        WebRequest r(server_.Url(c.path));
        Finish(r);
        EXPECT_EQ(r.responseCode(), c.code) << c.path;
        EXPECT_EQ(r.error(), c.error) << c.path;
        // The expected result follows from the error column: 204 has an empty error and counts as
        // Success, while 404 has a text and counts as ProtocolError. A received error status is
        // thus kept apart from a failed connection.
        EXPECT_EQ(r.result(), c.error.empty() ? WebRequest::Result::Success : WebRequest::Result::ProtocolError) << c.path;
    }
    // The body of an error answer stays readable.
    WebRequest r(server_.Url("/status/500"));
    Finish(r);
    EXPECT_EQ(r.text(), "500 Internal Server Error");
}

TEST_P(WebRequestBothLoops, ChosenStatusSwitchAppliesToAnyPath) {
    nettest::WriteFile(dir_ / "config.json", ToBytes("{}"));
    // The behaviour is tied to the path and wins over the file that exists there. Once it is
    // cleared, the same URL serves the file again.
    server_.SetBehaviour("/config.json", {.status = 500});
    WebRequest r(server_.Url("/config.json"));
    Finish(r);
    EXPECT_EQ(r.error(), "HTTP/1.1 500 Internal Server Error");
    server_.ClearBehaviours();
    WebRequest again(server_.Url("/config.json"));
    Finish(again);
    EXPECT_EQ(again.error(), "");
    EXPECT_EQ(again.text(), "{}");
}

TEST_P(WebRequestBothLoops, LargeBodiesFillTheBufferReservedFromTheirLength) {
    // Beyond several steps of the buffer's fault-ahead, with a length that is not a step.
    Bytes content = nettest::RandomBytes(20 * 1024 * 1024 + 5);
    nettest::WriteFile(dir_ / "large.bin", content);
    // The drop comes after 12 * 1024 * 1024 + 3 = 12,582,915 of the 41,943,040 announced bytes, so
    // a buffer sized from the announced length is left partly filled.
    server_.SetBehaviour("/bytes/41943040", {.dropAfter = 12 * 1024 * 1024 + 3});

    WebRequest whole(server_.Url("/large.bin"));
    WebRequest cut(server_.Url("/bytes/41943040"));  // announces 40 MiB, sends 12 MiB
    // Both are sent before any frame runs, so a large complete body and a cut one are in flight
    // together.
    whole.Send();
    cut.Send();
    ASSERT_TRUE(RunFramesUntil([&] { return whole.IsDone() && cut.IsDone(); }));
    EXPECT_EQ(whole.result(), WebRequest::Result::Success);
    EXPECT_TRUE(whole.data() == content);
    EXPECT_EQ(cut.result(), WebRequest::Result::ConnectionError);
    // The count keeps the bytes that really arrived, not the announced length.
    EXPECT_EQ(cut.downloadedBytes(), 12u * 1024 * 1024 + 3);
}

TEST_P(WebRequestBothLoops, DroppedConnectionsAreErrors) {
    server_.SetBehaviour("/bytes/10000", {.dropAfter = 500});
    server_.SetBehaviour("/bytes/20000", {.dropBeforeHeaders = true});
    // At 2,000,000 bytes a second the 250,000 bytes take about an eighth of a second, so this
    // connection drops after a body that came in over time, unlike the first one.
    server_.SetBehaviour("/bytes/300000", {.bytesPerSecond = 2'000'000, .dropAfter = 250'000});

    WebRequest partial(server_.Url("/bytes/10000"));
    WebRequest empty(server_.Url("/bytes/20000"));
    WebRequest slowThenDropped(server_.Url("/bytes/300000"));
    partial.Send();
    empty.Send();
    slowThenDropped.Send();
    ASSERT_TRUE(RunFramesUntil([&] { return partial.IsDone() && empty.IsDone() && slowThenDropped.IsDone(); }));

    EXPECT_EQ(partial.result(), WebRequest::Result::ConnectionError);
    EXPECT_NE(partial.error(), "");
    EXPECT_EQ(partial.downloadedBytes(), 500u);
    // The status line had arrived before the drop, so the code stays 200 although the transfer
    // failed. Callers have to look at the result, not just the code.
    EXPECT_EQ(partial.responseCode(), 200);

    EXPECT_EQ(empty.result(), WebRequest::Result::ConnectionError);
    EXPECT_EQ(empty.error(), "Empty reply from server");
    // No status line was ever received, so the code stays at zero.
    EXPECT_EQ(empty.responseCode(), 0);

    EXPECT_EQ(slowThenDropped.result(), WebRequest::Result::ConnectionError);
    EXPECT_NE(slowThenDropped.error(), "");
    EXPECT_EQ(slowThenDropped.downloadedBytes(), 250'000u);
}

TEST_P(WebRequestBothLoops, ManyTransfersAtOnce) {
    std::vector<std::unique_ptr<WebRequest>> requests;
    for (int i = 0; i < 24; ++i) {
        // Lengths run from 1000 to 1000 + 23 * 4093 = 95,139 and are all different, so a body
        // handed to the wrong request fails the comparison below.
        requests.push_back(std::make_unique<WebRequest>(server_.Url("/bytes/" + std::to_string(1000 + i * 4093))));
        requests.back()->Send();
    }
    // No frame has run yet, so even a transfer whose bytes are already in still counts as in
    // flight.
    EXPECT_EQ(WebRequest::InFlightCount(), requests.size());
    ASSERT_TRUE(RunFramesUntil([&] { return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->IsDone(); }); }));
    for (int i = 0; i < 24; ++i) {
        const auto& r = *requests[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.error(), "");
        EXPECT_TRUE(r.data() == TestServer::Pattern(static_cast<std::size_t>(1000 + i * 4093))) << i;
    }
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);
}

// Accepts one connection on loopback, keeps the raw request head and answers 200.
class RawCapture {
public:
    // Binds and listens before the thread starts, so a client can connect as soon as the object
    // exists.
    RawCapture() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, which lets the system pick a free one;
        // getsockname reads the chosen port back for Url().
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            // TCP may deliver the head in several pieces, so reading goes on until the blank line.
            // The last piece can already hold part of the body.
            while (head_.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                head_.append(buf, static_cast<std::size_t>(n));
            }
            // Keeps the CR LF of the last header line and drops the blank line and any body bytes:
            // "A: 1\r\n\r\nbody" becomes "A: 1\r\n". It runs before the answer is sent, so a
            // client that has the answer finds head_ finished.
            head_ = head_.substr(0, head_.find("\r\n\r\n") + 2);
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            ::send(c, answer, sizeof answer - 1, MSG_NOSIGNAL);
            ::close(c);
        });
    }
    // The shutdown wakes a thread still waiting in accept when no client ever came; without it the
    // join could block. The socket is closed only after the join, so the thread never uses a
    // closed descriptor.
    ~RawCapture() {
        ::shutdown(listen_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listen_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/raw"; }
    // The request line and header lines, each ending in CR LF; complete once the answer is in.
    const std::string& head() const { return head_; }

private:
    int listen_ = -1;
    int port_ = 0;
    std::string head_;
    std::thread thread_;
};

TEST_F(WebRequestTest, PutsExactlyItsHeadersOnTheWire) {
    RawCapture capture;
    WebRequest r(capture.Url(), "POST");
    r.SetUploadBody(ToBytes("0123456789"));
    // An empty value still puts the header on the wire, as a bare name and colon. Blanks around a
    // value are trimmed, so "  v  " goes out as "v".
    r.SetRequestHeader("X-Empty", "");
    r.SetRequestHeader("X-Padded", "  v  ");
    Finish(r);
    ASSERT_EQ(r.text(), "ok");
    const std::string& head = capture.head();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(head.rfind("POST /raw HTTP/1.1\r\n", 0), 0u) << head;
    // Each text begins and ends with CR LF, so it matches a whole line and not part of a longer
    // name or value. The length 10 comes from the ten digits, and the content type is the default,
    // since the test sets none.
    for (const char* line : {"\r\nX-Empty:\r\n", "\r\nX-Padded: v\r\n", "\r\nContent-Length: 10\r\n",
                             "\r\nContent-Type: application/octet-stream\r\n"})
        EXPECT_NE(head.find(line), std::string::npos) << line << " in\n" << head;
    EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
    // curl gives a POST this content type unless told otherwise, and it would mislabel a raw body.
    EXPECT_EQ(head.find("x-www-form-urlencoded"), std::string::npos) << head;
}

// A space becomes %20 and not the plus sign of form encoding. An escape already present stays as
// it is, so %20 does not turn into %2520, and the fragment after # is not sent to the server.
TEST_F(WebRequestTest, UrlsGoOutWithUnsafeBytesEscaped) {
    struct Case {
        std::string path;
        std::string target;
    } cases[] = {
        {"/echo?q=a b", "/echo?q=a%20b"},
        {"/echo/课程 1?k=中文", "/echo/%E8%AF%BE%E7%A8%8B%201?k=%E4%B8%AD%E6%96%87"},
        {"/echo?q=%20&x={1}", "/echo?q=%20&x=%7B1%7D"},
        {"/echo?a=1&b=2#part", "/echo?a=1&b=2"},
    };
    for (const auto& c : cases) {
        WebRequest r(server_.Url(c.path));
        Finish(r);
        EXPECT_EQ(r.error(), "") << c.path;
        // The request keeps the URL as it was given; only the target on the wire is escaped.
        EXPECT_EQ(r.url(), server_.Url(c.path));
        auto sent = server_.LastRequest();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->target, c.target) << c.path;
    }
}

TEST_F(WebRequestTest, FollowsUpToFiveRedirects) {
    // The counts 4 and 5 lie on either side of the limit: the first still reaches its 64 bytes,
    // the second is cut off.
    WebRequest five(server_.Url("/redirect/4/bytes/64"));
    Finish(five);
    EXPECT_EQ(five.error(), "");
    EXPECT_EQ(five.responseCode(), 200);
    EXPECT_TRUE(five.data() == TestServer::Pattern(64));
    EXPECT_EQ(five.downloadedBytes(), 64u);

    WebRequest six(server_.Url("/redirect/5/bytes/64"));
    Finish(six);
    // Too many redirects end as ConnectionError, although every hop was answered.
    EXPECT_EQ(six.result(), WebRequest::Result::ConnectionError);
    EXPECT_NE(six.error().find("redirects"), std::string::npos) << six.error();
}

TEST_F(WebRequestTest, StateChangesOnlyInTheFrameTick) {
    // Relies on the network thread. SpinUntil runs no frames, so with transfers inside the frame
    // tick the count would never reach 10. The byte count may move between ticks, while IsDone may
    // not.
    WebRequest r(server_.Url("/bytes/10"));
    r.Send();
    // Whatever the network thread does meanwhile, the request is not done before a tick runs.
    ASSERT_TRUE(nettest::SpinUntil([&] { return r.downloadedBytes() == 10; }));
    EXPECT_FALSE(r.IsDone());
    EXPECT_TRUE(RunFramesUntil([&] { return r.IsDone(); }));
}

TEST_F(WebRequestTest, StalledTransferEndsByTheWholeRequestTimeOut) {
    // The time-out follows the engine's clock, so the test reaches the limit by advancing
    // simulated time instead of waiting three real seconds.
    engine::Time::UseSimulatedClock(1.0 / 30.0);
    server_.SetBehaviour("/bytes/100000", {.stallAfter = 1000});
    WebRequest r(server_.Url("/bytes/100000"));
    r.SetTimeout(3);
    r.Send();
    // Real progress first: the first kilobyte arrives, then nothing more.
    ASSERT_TRUE(RunFramesUntil([&] { return r.downloadedBytes() >= 1000; }));
    // 1000 of 100,000 bytes is a progress of 0.01, which lies between the two bounds.
    EXPECT_GT(r.downloadProgress(), 0.0f);
    EXPECT_LT(r.downloadProgress(), 0.02f);

    // 2.9 seconds stay below the limit of 3, and the further 0.1 reaches it. Each step needs its
    // own frame, because the time-out is noticed in the tick.
    engine::Time::AdvanceSimulated(2.9);
    engine::FrameSystems::RunAll();
    EXPECT_FALSE(r.IsDone());
    engine::Time::AdvanceSimulated(0.1);
    engine::FrameSystems::RunAll();
    ASSERT_TRUE(r.IsDone());
    EXPECT_EQ(r.result(), WebRequest::Result::ConnectionError);
    EXPECT_EQ(r.error(), "Request timeout");
    EXPECT_EQ(r.downloadedBytes(), 1000u);
    // The partial body is not handed out after the failure, though its 1000 bytes stay counted.
    EXPECT_TRUE(r.data().empty());
    // The connection is closed, so the server's stalled response ends.
    EXPECT_TRUE(nettest::SpinUntil([&] { return server_.ClientDisconnects() == 1; }));
}

TEST_F(WebRequestTest, WithoutTimeOutAStallLastsUntilTheServerStops) {
    engine::Time::UseSimulatedClock(1.0 / 30.0);
    server_.SetBehaviour("/bytes/5000", {.stallAfter = 100});
    WebRequest r(server_.Url("/bytes/5000"));
    r.Send();
    ASSERT_TRUE(RunFramesUntil([&] { return r.downloadedBytes() >= 100; }));
    // An hour passes on the simulated clock and the request stays open, so without SetTimeout
    // there is no hidden limit.
    engine::Time::AdvanceSimulated(3600);
    engine::FrameSystems::RunAll();
    EXPECT_FALSE(r.IsDone());
    // Stopping the server ends the connection with 100 of 5000 bytes received, which finishes the
    // request as an error.
    server_.Stop();
    ASSERT_TRUE(RunFramesUntil([&] { return r.IsDone(); }));
    EXPECT_EQ(r.result(), WebRequest::Result::ConnectionError);
}

TEST_F(WebRequestTest, AbortEndsARunningTransferAtOnce) {
    // At 5000 bytes a second the whole body would take 20 seconds, so the transfer is still
    // running when Abort comes.
    server_.SetBehaviour("/bytes/100000", {.bytesPerSecond = 5000});
    WebRequest r(server_.Url("/bytes/100000"));
    r.Send();
    ASSERT_TRUE(RunFramesUntil([&] { return r.downloadedBytes() > 0; }));
    r.Abort();
    // Abort completes the request itself, with no frame in between, unlike every other way a
    // request ends here.
    EXPECT_TRUE(r.IsDone());
    EXPECT_EQ(r.result(), WebRequest::Result::ConnectionError);
    EXPECT_EQ(r.error(), "Request aborted");
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);
    std::uint64_t bytes = r.downloadedBytes();
    EXPECT_TRUE(nettest::SpinUntil([&] { return server_.ClientDisconnects() == 1; }));
    // Later frames must not let news from the cancelled transfer change the error or the byte
    // count.
    for (int i = 0; i < 100; ++i) engine::FrameSystems::RunAll();
    EXPECT_EQ(r.error(), "Request aborted");
    EXPECT_EQ(r.downloadedBytes(), bytes);
    r.Abort();  // no effect once done
    EXPECT_EQ(r.error(), "Request aborted");
}

TEST_F(WebRequestTest, DestroyingARequestMidTransferClosesItsConnection) {
    // One transfer has gone silent and the other keeps trickling, so closing must work both while
    // waiting for data and while receiving it.
    server_.SetBehaviour("/bytes/100000", {.stallAfter = 10});
    server_.SetBehaviour("/bytes/200000", {.bytesPerSecond = 3000});
    for (const char* path : {"/bytes/100000", "/bytes/200000"}) {
        auto r = std::make_unique<WebRequest>(server_.Url(path));
        r->Send();
        ASSERT_TRUE(RunFramesUntil([&] { return r->downloadedBytes() > 0; }));
        r.reset();
        // The destructor takes the request out of the count at once, before any further frame.
        EXPECT_EQ(WebRequest::InFlightCount(), 0u);
    }
    EXPECT_TRUE(RunFramesUntil([&] { return server_.ClientDisconnects() == 2; }));
    // Destroyed before the loop even saw it.
    { WebRequest(server_.Url("/bytes/10")).Send(); }
    // These frames give the loop the chance to meet the send of a request that no longer exists.
    for (int i = 0; i < 100; ++i) engine::FrameSystems::RunAll();
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);
}

TEST_F(WebRequestTest, ReadsFileUrlsAndPlainPaths) {
    Bytes content = nettest::RandomBytes(70'000, 5);
    const std::string path = dir_ / "Res/assetPathData.bytes";
    nettest::WriteFile(path, content);
    const std::string spaced = dir_ / "with space/a.txt";
    nettest::WriteFile(spaced, ToBytes("spaced"));

    struct Case {
        std::string url;
        std::string file;
    } cases[] = {
        {path, path},
        {"file:" + path, path},
        {"file://" + path, path},
        {"file:///" + path, path},  // "file:///" followed by an absolute path
        {"FILE://localhost" + path, path},
        {"file://" + spaced, spaced},
        {"file://" + (dir_ / "with%20space/a.txt"), spaced},
    };
    for (const auto& c : cases) {
        WebRequest r(c.url);
        Finish(r);
        EXPECT_EQ(r.error(), "") << c.url;
        EXPECT_EQ(r.result(), WebRequest::Result::Success) << c.url;
        EXPECT_EQ(r.downloadedBytes(), std::filesystem::file_size(c.file)) << c.url;
        if (c.file == path) EXPECT_TRUE(r.data() == content) << c.url;
        else EXPECT_EQ(r.text(), "spaced") << c.url;
    }
}

TEST_F(WebRequestTest, UnreadableFilesAreErrorsNamingThePath) {
    const std::string missing = dir_ / "nope/version.txt";
    // A host other than localhost is refused instead of being ignored, and a relative path after
    // "file:" is refused too. Each error repeats the part that tells the reader what was wrong.
    struct Case {
        std::string url;
        std::string mention;
    } cases[] = {
        {missing, missing},
        {"file:///" + missing, missing},
        {"file://" + dir_.path().string(), dir_.path().string()},  // a folder
        {"file://example.com/etc/hosts", "example.com"},
        {"file:relative/path.txt", "file:relative/path.txt"},
    };
    for (const auto& c : cases) {
        WebRequest r(c.url);
        // Even a failure known at once waits for a tick, so a caller can finish its own set-up
        // after Send. Finish sees that the request was sent and only runs frames.
        r.Send();
        EXPECT_FALSE(r.IsDone()) << "completes on a tick, not in Send";
        Finish(r);
        EXPECT_EQ(r.result(), WebRequest::Result::ConnectionError) << c.url;
        EXPECT_NE(r.error().find(c.mention), std::string::npos) << c.url << ": " << r.error();
        EXPECT_TRUE(r.data().empty());
    }
}

TEST_F(WebRequestTest, NonHttpSchemesAndBadUrlsFailWithCurlsText) {
    for (const char* url : {"ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url", ""}) {
        WebRequest r(url);
        // An unusable URL does not throw from the constructor or Send; it arrives as an ordinary
        // failed result.
        Finish(r);
        EXPECT_EQ(r.result(), WebRequest::Result::ConnectionError) << url;
        EXPECT_NE(r.error(), "") << url;
    }
}

TEST_F(WebRequestTest, RefusedConnectionIsATransportError) {
    // The port is read while the server runs. After Stop nothing listens there, so the connection
    // is refused.
    int port = server_.port();
    server_.Stop();
    WebRequest r("http://127.0.0.1:" + std::to_string(port) + "/");
    Finish(r);
    EXPECT_EQ(r.result(), WebRequest::Result::ConnectionError);
    // Leaving out the first letter matches both "Connect" and "connect".
    EXPECT_NE(r.error().find("onnect"), std::string::npos) << r.error();
}

TEST_F(WebRequestTest, WithoutDownloadBufferTheBodyIsCountedNotKept) {
    WebRequest r(server_.Url("/bytes/4096"));
    r.SetDownloadBuffer(false);
    Finish(r);
    EXPECT_EQ(r.error(), "");
    // The 4096 bytes are still received and counted, so progress works although nothing is stored.
    EXPECT_EQ(r.downloadedBytes(), 4096u);
    EXPECT_TRUE(r.data().empty());
}

TEST_F(WebRequestTest, SetUpIsCheckedAndFixedOnceSent) {
    EXPECT_THROW(WebRequest("http://x/", "GE T"), engine::ArgumentError);
    EXPECT_THROW(WebRequest("http://x/", ""), engine::ArgumentError);

    WebRequest r(server_.Url("/bytes/1"));
    EXPECT_THROW(r.SetRequestHeader("Bad Name", "v"), engine::ArgumentError);
    // A line break in a value would start a header line of its own, so it is refused.
    EXPECT_THROW(r.SetRequestHeader("X-Split", "a\r\nX-Injected: 1"), engine::ArgumentError);
    EXPECT_THROW(r.SetRequestHeader("X-Nul", std::string_view("a\0b", 3)), engine::ArgumentError);
    // The length is derived from the body, so callers may not set it, in whatever case they write
    // the name.
    EXPECT_THROW(r.SetRequestHeader("content-length", "5"), engine::ArgumentError);
    EXPECT_THROW(r.SetTimeout(-1), engine::ArgumentOutOfRangeError);
    // The refused calls must leave nothing behind, not even a header name.
    EXPECT_TRUE(r.requestHeaders().empty());

    r.Send();
    EXPECT_THROW(r.Send(), engine::InvalidOperationError);
    EXPECT_THROW(r.SetRequestHeader("X-A", "1"), engine::InvalidOperationError);
    EXPECT_THROW(r.SetUploadBody({}), engine::InvalidOperationError);
    EXPECT_THROW(r.SetTimeout(3), engine::InvalidOperationError);
    // No frame has run since Send, so the request is still in flight and the loop serving it may
    // not be swapped. Once Finish has completed it, the same call is accepted.
    EXPECT_THROW(WebRequest::SetNetworkThread(false), engine::InvalidOperationError);
    Finish(r);
    EXPECT_NO_THROW(WebRequest::SetNetworkThread(false));
}

TEST_F(WebRequestTest, DisposeFreesTheBody) {
    WebRequest r(server_.Url("/bytes/1000"));
    Finish(r);
    EXPECT_EQ(r.data().size(), 1000u);
    // Dispose releases the response headers along with the body, so anything still needed has to
    // be copied before it.
    r.Dispose();
    EXPECT_TRUE(r.data().empty());
    EXPECT_TRUE(r.responseHeaders().empty());
}

}  // namespace
