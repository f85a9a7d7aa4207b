/*
 * Checks the test HTTP server from the client side: which files it serves, how it binds and stops,
 * what it records, and how set behaviours change its answers. Most tests write requests by hand
 * over a loopback socket, so that paths and headers reach the server unaltered, and compare the
 * status line or the body. The slow answer test goes through WebRequest instead and has to run
 * frames until the request is done. The fixture gives each test fresh directories, one to serve
 * and one that must stay out of reach.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "tests/support/TestServer.h"
#include "engine/net/WebRequest.h"
#include "tests/engine/net/NetTestSupport.h"

using engine::Json;
using engine::ToBytes;
using engine::WebRequest;
using testsupport::TestServer;

namespace {

// Sends one raw request and returns the whole answer; the path goes out exactly as given
// (HTTP clients would normalise "..").
std::string RawExchange(int port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection gives an empty string, which the stop test relies on to see that nobody
    // listens any more.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return {};
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buf[4096];
    // Reads until the server closes the connection or recv fails, since Content-Length is not
    // looked at. That is why most requests here ask for Connection: close; on a connection kept
    // open this loop would go on waiting.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

std::string StatusLineOf(int port, const std::string& target) {
    std::string a = RawExchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // With an empty answer find gives npos, and substr then returns the empty string.
    return a.substr(0, a.find("\r\n"));
}

class TestServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(outside_.path() / "secret");
        nettest::WriteFile(outside_ / "secret.txt", ToBytes("secret"));
        nettest::WriteFile(root_ / "version.txt", ToBytes("1.0.0"));
        nettest::WriteFile(root_ / "sub/data.json", ToBytes("{\"a\":1}"));
        // Both links point to things that exist, so a 404 for them comes from the server's refusal
        // and not from a dangling link.
        std::filesystem::create_symlink(outside_ / "secret.txt", root_ / "link.txt");
        std::filesystem::create_symlink(outside_.path(), root_ / "linkdir");
    }
    nettest::TempDir root_;
    nettest::TempDir outside_;
};

TEST_F(TestServerTest, ServesFilesBelowItsRootOnly) {
    TestServer server(root_.path().string());
    // The directory's own name lets the targets below climb one level and come down in outside_,
    // which reaches the secret if both directories share a parent.
    const std::string outsideName = outside_.path().filename().string();
    // "/sub/../version.txt" would end inside the root and is still expected to give 404: a dot-dot
    // segment is refused whatever it resolves to. The encoded forms check that decoding does not
    // open a way round this.
    struct Case {
        std::string target;
        std::string status;
    } cases[] = {
        {"/version.txt", "HTTP/1.1 200 OK"},
        {"/sub/data.json", "HTTP/1.1 200 OK"},
        {"/sub/../version.txt", "HTTP/1.1 404 Not Found"},
        {"/../" + outsideName + "/secret.txt", "HTTP/1.1 404 Not Found"},
        {"/%2e%2e/" + outsideName + "/secret.txt", "HTTP/1.1 404 Not Found"},
        {"/..%2f" + outsideName + "%2fsecret.txt", "HTTP/1.1 404 Not Found"},
        {"//etc/passwd", "HTTP/1.1 404 Not Found"},
        {"/link.txt", "HTTP/1.1 404 Not Found"},         // symbolic link out of the root
        {"/linkdir/secret.txt", "HTTP/1.1 404 Not Found"},
        {"/sub", "HTTP/1.1 404 Not Found"},              // no directory listing
        {"/", "HTTP/1.1 404 Not Found"},
        {"/version.txt%00.png", "HTTP/1.1 404 Not Found"},
        {"/nothing", "HTTP/1.1 404 Not Found"},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusLineOf(server.port(), c.target), c.status) << c.target;

    // No Connection: close is sent here, so the exchange returns when the server ends the
    // connection by itself.
    std::string answer = RawExchange(server.port(), "GET /version.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(answer.find("Content-Type: text/plain; charset=utf-8"), std::string::npos);
    // The body is the last five bytes, the length of "1.0.0".
    EXPECT_EQ(answer.substr(answer.size() - 5), "1.0.0");
    EXPECT_EQ(answer.find("secret"), std::string::npos);
}

TEST_F(TestServerTest, WithoutRootNothingIsServed) {
    TestServer server;
    EXPECT_EQ(StatusLineOf(server.port(), "/version.txt"), "HTTP/1.1 404 Not Found");
    // A root that does not exist fails in the constructor, unlike no root at all, which gives a
    // running server that answers 404.
    EXPECT_THROW(TestServer((root_.path() / "missing").string()), engine::IOError);
}

TEST_F(TestServerTest, ListensOnLoopbackAndStopsOnDemand) {
    auto server = std::make_unique<TestServer>(root_.path().string());
    EXPECT_GT(server->port(), 0);
    EXPECT_EQ(server->Url("/a"), "http://127.0.0.1:" + std::to_string(server->port()) + "/a");
    // Built while the first server still holds its port, so the two ports must differ.
    TestServer second;
    EXPECT_NE(second.port(), server->port());
    // A fixed port that is taken cannot be bound twice.
    EXPECT_THROW(TestServer(TestServer::Options{.port = server->port()}), engine::IOError);
    int port = server->port();
    server->Stop();
    // A second Stop has to be harmless. The port was read beforehand for the connection attempt
    // that follows.
    server->Stop();
    EXPECT_EQ(StatusLineOf(port, "/version.txt"), "");
}

TEST_F(TestServerTest, RecordsEveryRequestAndTheLogPosts) {
    TestServer server;
    // Content-Length is 9, the exact size of "id=1&typ=".
    RawExchange(server.port(), "POST /log HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: 9\r\nConnection: close\r\n\r\nid=1&typ=");
    // Holds the whole multipart body, not just the boundary: each part starts with "--XyZ" and the
    // final "--XyZ--" closes it.
    std::string boundary = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XyZ--\r\n";
    std::string answer = RawExchange(server.port(), "POST /echo/m HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data;boundary=XyZ\r\n"
                                                    "Content-Length: " + std::to_string(boundary.size()) + "\r\nConnection: close\r\n\r\n" + boundary);
    RawExchange(server.port(), "GET /nothing?q=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");

    EXPECT_EQ(server.RequestCount(), 3u);
    auto logs = server.Requests("/log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].BodyText(), "id=1&typ=");
    // Asked for in lower case though sent as Content-Type, so the lookup must ignore case.
    EXPECT_EQ(logs[0].Header("content-type"), "application/x-www-form-urlencoded");

    // A multipart body is kept and echoed raw, its media type unchanged.
    auto m = server.LastRequest("/echo/m");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->BodyText(), boundary);
    EXPECT_EQ(m->Header("Content-Type"), "multipart/form-data;boundary=XyZ");
    // Skips the four bytes of the blank line that ends the headers; what remains must be JSON
    // alone.
    Json echo = Json::parse(answer.substr(answer.find("\r\n\r\n") + 4));
    EXPECT_EQ(echo["body"], boundary);
    EXPECT_EQ(echo["path"], "/echo/m");
    EXPECT_EQ(echo["headers"]["Content-Type"], "multipart/form-data;boundary=XyZ");
    // The client sent no such header, so the echo must not show one.
    EXPECT_FALSE(echo["headers"].contains("REMOTE_ADDR"));

    auto last = server.LastRequest();
    ASSERT_TRUE(last);
    // path drops the query while target keeps it. An unknown path yields an empty result, as the
    // last check shows.
    EXPECT_EQ(last->path, "/nothing");
    EXPECT_EQ(last->target, "/nothing?q=1");
    EXPECT_FALSE(server.LastRequest("/never"));
}

TEST_F(TestServerTest, SlowAnswersAreChunkedAndComplete) {
    TestServer server;
    // At 400,000 bytes per second the 30,000 bytes take about 0.075 seconds, long enough to be
    // paced yet short for a test.
    server.SetDefaultBehaviour({.bytesPerSecond = 400'000});
    WebRequest r(server.Url("/bytes/30000"));
    r.Send();
    ASSERT_TRUE(nettest::RunFramesUntil([&] { return r.IsDone(); }));
    EXPECT_EQ(r.error(), "");
    EXPECT_EQ(r.GetResponseHeader("Transfer-Encoding"), "chunked");
    // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of bytes.
    EXPECT_TRUE(r.data() == TestServer::Pattern(30000));
}

TEST_F(TestServerTest, PathBehaviourWinsOverTheDefault) {
    TestServer server;
    server.SetDefaultBehaviour({.status = 503});
    // An empty behaviour still counts as an entry for its path: it replaces the default as a
    // whole, so the status is 200 and not 503.
    server.SetBehaviour("/bytes/3", {});
    EXPECT_EQ(StatusLineOf(server.port(), "/bytes/3"), "HTTP/1.1 200 OK");
    EXPECT_EQ(StatusLineOf(server.port(), "/bytes/4"), "HTTP/1.1 503 Service Unavailable");
    // Clears the default as well as the path entries, which is why "/bytes/4" answers 200 again.
    server.ClearBehaviours();
    EXPECT_EQ(StatusLineOf(server.port(), "/bytes/4"), "HTTP/1.1 200 OK");
}

TEST_F(TestServerTest, AGivenBodyAnswersEveryMethodOfItsPath) {
    TestServer server;
    // Gives only a body, so the status stays 200; "/gone" sets both. The loop below sends GET and
    // POST to show that the method makes no difference.
    server.SetBehaviour("/config", {.body = R"({"url":{}})"});
    server.SetBehaviour("/gone", {.status = 410, .body = "{}"});
    for (const char* method : {"GET", "POST"}) {
        SCOPED_TRACE(method);
        const std::string answer = RawExchange(server.port(), std::string(method) +
                                                                  " /config HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK");
        EXPECT_NE(answer.find("Content-Type: application/json"), std::string::npos);
        EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), R"({"url":{}})");
    }
    EXPECT_EQ(StatusLineOf(server.port(), "/gone"), "HTTP/1.1 410 Gone");
}

TEST(TestServerPattern, HasAPrimePeriod) {
    // Byte i is i % 251, so 599 gives 97. As 251 is prime, blocks of a power of two do not line up
    // with the pattern: a shift by 4096 bytes changes the values by 80 and shows up in a
    // comparison.
    auto p = TestServer::Pattern(600);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[250], 250);
    EXPECT_EQ(p[251], 0);
    EXPECT_EQ(p[599], 599 % 251);
}

}  // namespace
