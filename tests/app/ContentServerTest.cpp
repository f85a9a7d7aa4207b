// The development content server on loopback, through a real HTTP client: static files only
// below the root, byte ranges (206, multipart, 416), the validators (ETag,
// Last-Modified, If-None-Match, If-Modified-Since, If-Match, If-Range), a resumed download that
// gets the whole new file once the file changed, /echo, /log and the request log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/ContentServer.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "tests/support/HttpFetch.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using testsupport::Fetch;
using testsupport::Headers;
using testsupport::Reply;

// The TestServer's byte pattern as a string, the type that reply bodies are compared with.
std::string Pattern(std::size_t n) {
    const engine::Bytes b = testsupport::TestServer::Pattern(n);
    return std::string(b.begin(), b.end());
}

// Gives each test a running server on a fresh root, and a second folder that lies outside it.
// Members are destroyed in reverse order, so server_, declared last, goes first: its log callback
// uses mutex_ and log_, which must still exist then.
class ContentServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(root_ / "res_1.zip", Pattern(1000));
        WriteFile(root_ / "version.txt", std::string("{\"version\":\"1.0.0\"}"));
        WriteFile(root_ / "empty.bin", std::string());
        WriteFile(outside_ / "secret.txt", std::string("secret"));
        fs::create_directories(root_.path() / "folder");
        // A link below the root whose target lies outside it; the first test expects 404 for it.
        fs::create_symlink(outside_ / "secret.txt", root_ / "link.txt");
        // Files older than a second have a Last-Modified that can stand for their content.
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        // The tests that send a Last-Modified date back expect 304 or 206, so both files they use
        // are set an hour back. empty.bin keeps its fresh time, as no date test uses it.
        fs::last_write_time(root_ / "res_1.zip", past);
        fs::last_write_time(root_ / "version.txt", past);
        server_ = std::make_unique<host::ContentServer>(Options());
    }

    // Only the root and the log callback are set. The callback takes the mutex because lines may
    // arrive while a test is reading the log.
    host::ContentServer::Options Options() {
        host::ContentServer::Options o;
        o.root = root_.str();
        o.log = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            log_.push_back(line);
        };
        return o;
    }

    Reply Get(const std::string& path, const Headers& headers = {}) { return Fetch(server_->Url(path), headers); }
    Reply Post(const std::string& path, const std::string& body, const std::string& type) {
        return Fetch(server_->Url(path), {{"Content-Type", type}}, "POST", &body);
    }

    // Returns a copy made under the lock, so the caller can walk the lines without holding it.
    std::vector<std::string> Log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

    TempDir root_{"serve-root"};
    TempDir outside_{"serve-outside"};
    std::mutex mutex_;
    std::vector<std::string> log_;
    std::unique_ptr<host::ContentServer> server_;
};

TEST_F(ContentServerTest, ServesFilesBelowItsRootWithValidators) {
    auto r = Get("/res_1.zip");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == Pattern(1000));
    EXPECT_EQ(r.Header("accept-ranges"), "bytes");
    EXPECT_EQ(r.Header("content-type"), "application/zip");
    // A leading quote means a strong tag, as a weak one would start with W/. The If-Match and
    // If-Range cases need a strong one.
    EXPECT_EQ(r.Header("etag").front(), '"');
    EXPECT_NE(r.Header("last-modified").find(" GMT"), std::string::npos);

    // The paths are a step to the parent, a folder with and without its slash, the root itself,
    // the link that leads out, a missing name, an encoded ".." and a real name followed by an
    // encoded NUL. The last one would become /version.txt if the path were cut at the NUL. All of
    // them get the same 404, so the status does not tell an existing target from a missing one.
    for (const char* path : {"/../" , "/folder", "/folder/", "/", "/link.txt", "/missing.txt", "/%2e%2e/secret.txt",
                             "/version.txt%00.zip"}) {
        auto miss = Get(path);
        ASSERT_TRUE(miss.ok) << path;
        EXPECT_EQ(miss.status, 404) << path;
    }
    auto post = Post("/version.txt", "x", "text/plain");
    ASSERT_TRUE(post.ok);
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.Header("allow"), "GET, HEAD");
}

TEST_F(ContentServerTest, HeadSendsTheHeadersOnly) {
    auto r = Fetch(server_->Url("/res_1.zip"), {{"Range", "bytes=0-9"}}, "HEAD");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);  // ranges apply to GET only
    // The length is that of the whole file, not of the ten bytes asked for, though no body
    // follows.
    EXPECT_EQ(r.Header("content-length"), "1000");
    EXPECT_EQ(r.body, "");
}

// One Range header and its expected answer. first and last are both inclusive, as in
// Content-Range; the 416 cases leave them at 0 and their body is not compared.
struct RangeCase {
    const char* range;
    int status;
    const char* contentRange;  // "" when absent
    std::size_t first;         // the expected body is Pattern(1000)[first, last]
    std::size_t last;
};

TEST_F(ContentServerTest, AnswersByteRangesAsHttpDoes) {
    const std::string file = Pattern(1000);
    const RangeCase cases[] = {
        {"bytes=0-99", 206, "bytes 0-99/1000", 0, 99},
        {"bytes=900-", 206, "bytes 900-999/1000", 900, 999},
        {"bytes=-100", 206, "bytes 900-999/1000", 900, 999},
        {"bytes=-5000", 206, "bytes 0-999/1000", 0, 999},
        {"bytes=990-2000", 206, "bytes 990-999/1000", 990, 999},
        {"bytes=999-999", 206, "bytes 999-999/1000", 999, 999},
        {"bytes=0-9, 5-19", 206, "bytes 0-19/1000", 0, 19},       // overlapping ranges merge
        {"bytes=10-19,20-29", 206, "bytes 10-29/1000", 10, 29},   // so do touching ones
        {"bytes=2000-3000,1000-", 416, "bytes */1000", 0, 0},
        {"bytes=1000-", 416, "bytes */1000", 0, 0},
        {"bytes=-0", 416, "bytes */1000", 0, 0},
    };
    for (const auto& c : cases) {
        auto r = Get("/res_1.zip", {{"Range", c.range}});
        ASSERT_TRUE(r.ok) << c.range;
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(r.Header("content-range"), c.contentRange) << c.range;
        if (c.status != 416) {
            // Both ends count, hence the + 1: 900 to 999 is 100 bytes.
            EXPECT_TRUE(r.body == file.substr(c.first, c.last - c.first + 1)) << c.range << ": " << r.body.size() << " bytes";
        }
    }
    // An empty file: no byte to start from, and its last bytes are the whole file.
    auto from = Get("/empty.bin", {{"Range", "bytes=0-"}});
    ASSERT_TRUE(from.ok);
    EXPECT_EQ(from.status, 416);
    EXPECT_EQ(from.Header("content-range"), "bytes */0");
    auto last = Get("/empty.bin", {{"Range", "bytes=-10"}});
    ASSERT_TRUE(last.ok);
    // 200 and not 206, because Content-Range has no form for a range of zero bytes.
    EXPECT_EQ(last.status, 200);
    EXPECT_EQ(last.body, "");
}

TEST_F(ContentServerTest, SeveralRangesComeAsMultipartByteranges) {
    const std::string file = Pattern(1000);
    // The ranges neither overlap nor touch, so they stay two parts. They are asked for in
    // descending order, and the expected body has them ascending.
    auto r = Get("/res_1.zip", {{"Range", "bytes=500-509,0-9"}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 206);
    const std::string type = r.Header("content-type");
    ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u) << type;
    // The server chooses the boundary, so the expected body has to be built from the one in the
    // header.
    const std::string boundary = type.substr(type.find('=') + 1);
    // With several parts the range stands in the headers of each part and not in those of the
    // reply.
    EXPECT_EQ(r.Header("content-range"), "");
    // Each delimiter is a line break, "--" and the boundary, so the body starts with an empty
    // line. A part is its two headers, a blank line and ten bytes; the last delimiter ends in a
    // further "--". The comparison is exact, so another order of the part headers would fail it.
    const std::string expected = "\r\n--" + boundary + "\r\nContent-Type: application/zip\r\nContent-Range: bytes 0-9/1000\r\n\r\n" +
                                 file.substr(0, 10) + "\r\n--" + boundary +
                                 "\r\nContent-Type: application/zip\r\nContent-Range: bytes 500-509/1000\r\n\r\n" +
                                 file.substr(500, 10) + "\r\n--" + boundary + "--\r\n";
    EXPECT_TRUE(r.body == expected) << r.body.size() << " bytes";
    // The length counts delimiters and part headers too, not just the 20 bytes of the file.
    EXPECT_EQ(r.Header("content-length"), std::to_string(expected.size()));
}

TEST_F(ContentServerTest, ConditionalRequestsAnswerNotModifiedOrPreconditionFailed) {
    auto first = Get("/version.txt");
    ASSERT_TRUE(first.ok);
    // The validators come from a real answer, so the cases don't depend on how the server forms
    // them.
    const std::string etag = first.Header("etag");
    const std::string modified = first.Header("last-modified");
    struct Case {
        Headers headers;
        int status;
    };
    // In a list of tags one match is enough, and If-None-Match ignores the W/ prefix, while
    // If-Match does not. A date equal to or later than the file's means not modified, so 2099
    // gives 304 and 1970 gives 200; an unreadable date is ignored. Where a tag and a date come
    // together, the date alone would give 304, but the tag differs and the answer is 200.
    // If-Unmodified-Since turns the test round: the file is newer than 1970, hence 412.
    const Case cases[] = {
        {{{"If-None-Match", etag}}, 304},
        {{{"If-None-Match", "\"other\", W/" + etag}}, 304},  // weak comparison
        {{{"If-None-Match", "*"}}, 304},
        {{{"If-None-Match", "\"other\""}}, 200},
        {{{"If-Modified-Since", modified}}, 304},
        {{{"If-Modified-Since", "Thu, 01 Jan 2099 00:00:00 GMT"}}, 304},
        {{{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}, 200},
        {{{"If-Modified-Since", "not a date"}}, 200},
        {{{"If-None-Match", "\"other\""}, {"If-Modified-Since", modified}}, 200},  // the tag decides
        {{{"If-Match", etag}}, 200},
        {{{"If-Match", "W/" + etag}}, 412},  // strong comparison
        {{{"If-Match", "\"other\""}}, 412},
        {{{"If-Unmodified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}, 412},
        {{{"If-Unmodified-Since", modified}}, 200},
    };
    for (const auto& c : cases) {
        auto r = Get("/version.txt", c.headers);
        ASSERT_TRUE(r.ok);
        // Each case has at least one header, so begin() is valid; a case with two is named by one
        // of them.
        const std::string what = c.headers.begin()->first + ": " + c.headers.begin()->second;
        EXPECT_EQ(r.status, c.status) << what;
        if (c.status == 304) {
            EXPECT_EQ(r.body, "") << what;
            EXPECT_EQ(r.Header("etag"), etag) << what;
        }
        if (c.status == 200) {
            EXPECT_EQ(r.body, first.body) << what;
        }
    }
}

TEST_F(ContentServerTest, ResumedDownloadGetsTheRestOrTheWholeChangedFile) {
    const std::string file = Pattern(1000);
    // Stands for an interrupted download: 400 bytes have arrived, and the resumed request asks for
    // the other 600.
    auto head = Get("/res_1.zip", {{"Range", "bytes=0-399"}});
    ASSERT_TRUE(head.ok);
    ASSERT_EQ(head.status, 206);
    const std::string etag = head.Header("etag");
    const std::string modified = head.Header("last-modified");

    // Unchanged: the rest, by entity tag or by date.
    for (const std::string& validator : {etag, modified}) {
        auto rest = Get("/res_1.zip", {{"Range", "bytes=400-"}, {"If-Range", validator}});
        ASSERT_TRUE(rest.ok);
        EXPECT_EQ(rest.status, 206) << validator;
        EXPECT_EQ(rest.Header("content-range"), "bytes 400-999/1000");
        EXPECT_TRUE(head.body + rest.body == file) << validator;
    }
    // A weak tag never lets a range through.
    auto weak = Get("/res_1.zip", {{"Range", "bytes=400-"}, {"If-Range", "W/" + etag}});
    ASSERT_TRUE(weak.ok);
    // The content has not changed, yet the whole file comes: If-Range compares strongly, so a W/
    // tag does not match even its own file.
    EXPECT_EQ(weak.status, 200);

    // Changed (same size, new content): the whole new file, with its new validators.
    const std::string changed = std::string(1000, 'x');
    // The size stays at 1000, so it can't give the change away. The modification time moves from
    // an hour ago to now, which is what makes the old date fail.
    WriteFile(root_ / "res_1.zip", changed);
    for (const std::string& validator : {etag, modified}) {
        auto rest = Get("/res_1.zip", {{"Range", "bytes=400-"}, {"If-Range", validator}});
        ASSERT_TRUE(rest.ok);
        // A 206 here would let the client join 400 old bytes to 600 new ones. The 200 tells it to
        // drop what it has.
        EXPECT_EQ(rest.status, 200) << validator;
        EXPECT_EQ(rest.body, changed);
        EXPECT_NE(rest.Header("etag"), etag);
        EXPECT_EQ(rest.Header("content-range"), "");
    }
}

TEST_F(ContentServerTest, EchoLogAndOneLogLinePerRequest) {
    auto echo = Post("/echo/config?x=1", "{\"env\":\"dev\"}", "application/json");
    ASSERT_TRUE(echo.ok);
    EXPECT_EQ(echo.status, 200);
    const engine::Json j = engine::Json::parse(echo.body);
    EXPECT_EQ(j["method"], "POST");
    EXPECT_EQ(j["path"], "/echo/config");
    EXPECT_EQ(j["target"], "/echo/config?x=1");
    EXPECT_EQ(j["body"], "{\"env\":\"dev\"}");
    EXPECT_EQ(j["headers"]["Content-Type"], "application/json");

    auto log = Post("/log", "id=1&typ=error&data=boom%0A", "application/x-www-form-urlencoded");
    ASSERT_TRUE(log.ok);
    EXPECT_EQ(log.status, 200);
    EXPECT_EQ(log.body, "ok");
    auto wrong = Get("/log");
    ASSERT_TRUE(wrong.ok);
    EXPECT_EQ(wrong.status, 405);

    ASSERT_TRUE(Get("/res_1.zip", {{"Range", "bytes=0-99"}}).ok);
    ASSERT_TRUE(Get("/missing").ok);
    server_->Stop();
    // A line is written once its answer went out, so the lines of quick requests may pass
    // each other; each request has exactly one.
    const auto lines = Log();
    ASSERT_EQ(lines.size(), 5u);
    auto lineFor = [&](const std::string& start) {
        std::string found;
        for (const auto& l : lines)
            if (l.rfind(start, 0) == 0) found = found.empty() ? l : "twice: " + start;
        return found;
    };
    EXPECT_NE(lineFor("POST /echo/config?x=1 200 "), "");
    EXPECT_NE(lineFor("POST /log 200 2 ").find("ms\n  report: id=1 typ=error data=boom\\x0a"), std::string::npos);
    EXPECT_NE(lineFor("GET /log 405 "), "");
    const std::string range = lineFor("GET /res_1.zip 206 100 ");
    ASSERT_NE(range, "");
    EXPECT_EQ(range.substr(range.size() - 2), "ms");
    EXPECT_NE(lineFor("GET /missing 404 "), "");
}

// The kept reports, one JSON object per line.
std::vector<engine::Json> ReportLines(const std::string& file) {
    std::vector<engine::Json> out;
    std::string text = testsupport::ReadFile(file);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        out.push_back(engine::Json::parse(text.substr(at, nl - at)));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

TEST_F(ContentServerTest, ErrorReportsAreKeptOnePerLineAndNeverServed) {
    const std::string file = server_->reportsFile();
    EXPECT_EQ(file, (fs::canonical(root_.path()) / "logs" / "reports.jsonl").string());
    // Fields in their order, decoded: "+" a blank, %XX a byte, a stray "%" as it is, a name
    // without "=" an empty value; a newline inside a value stays inside its line.
    ASSERT_EQ(Post("/log", "id=quillbayClient_dev&typ=log&data=1.0.2_m_os_%E5%AD%97+x%0Aline2%_&appName=quillbay&flag",
                   "application/x-www-form-urlencoded").status, 200);
    ASSERT_EQ(Post("/log", "typ=log&id=2", "application/x-www-form-urlencoded").status, 200);
    const std::string tooBig(host::ContentServer::MaxReportBytes + 1, 'x');
    EXPECT_EQ(Post("/log", "data=" + tooBig, "application/x-www-form-urlencoded").status, 413);

    const auto lines = ReportLines(file);
    ASSERT_EQ(lines.size(), 2u);
    const engine::Json first = engine::Json::parse(R"([["id","quillbayClient_dev"],["typ","log"],["data","1.0.2_m_os_字 x\nline2%_"],["appName","quillbay"],["flag",""]])");
    EXPECT_EQ(lines[0]["fields"], first);
    EXPECT_EQ(lines[0]["remote"], "127.0.0.1");
    EXPECT_EQ(lines[0]["time"].get<std::string>().size(), std::string("2027-01-03T19:30:00.125Z").size());
    EXPECT_EQ(lines[1]["fields"], engine::Json::parse(R"([["typ","log"],["id","2"]])"));

    // The request log shows the report, its data last, control characters escaped.
    server_->Stop();
    bool printed = false;
    for (const auto& l : Log())
        printed = printed || l.find("\n  report: id=quillbayClient_dev typ=log appName=quillbay flag= data=1.0.2_m_os_字 x\\x0aline2%_") !=
                                 std::string::npos;
    EXPECT_TRUE(printed);

    // A new server on the same root appends; the reports are not served to clients.
    server_ = std::make_unique<host::ContentServer>(Options());
    ASSERT_EQ(Post("/log", "id=3", "application/x-www-form-urlencoded").status, 200);
    EXPECT_EQ(ReportLines(file).size(), 3u);
    EXPECT_EQ(Get("/logs/reports.jsonl").status, 404);
}

TEST_F(ContentServerTest, APrintedReportHoldsNoTerminalControls) {
    // ESC sequences, a C1 CSI in UTF-8, bytes that are no UTF-8, and a long target: the request
    // log shows them escaped and cut on whole characters; the kept report has them as sent.
    const std::string data = "%1B%5D0%3Bpwned%07%C2%9B2J%FF%FE%E5%AD%97";
    ASSERT_EQ(Post("/log?" + std::string(600, 'q'), "id=%1B%5B31m&data=" + data, "application/x-www-form-urlencoded").status, 200);
    server_->Stop();
    std::string line;
    for (const auto& l : Log())
        if (l.rfind("POST /log?", 0) == 0) line = l;
    EXPECT_NE(line.find("q... (605 bytes) 200 "), std::string::npos) << line;
    EXPECT_NE(line.find("\n  report: id=\\x1b[31m data=\\x1b]0;pwned\\x07\\xc2\\x9b2J\\xff\\xfe字"), std::string::npos) << line;
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 || c == '\n') << "control byte " << int(u) << " in " << line;
    }
    const auto kept = ReportLines(server_->reportsFile());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["fields"][0][1], "\x1b[31m");
}

TEST_F(ContentServerTest, AReportsFolderThatIsALinkIsRefused) {
    fs::create_directory_symlink(outside_.path(), root_.path() / "logs");
    EXPECT_EQ(Post("/log", "id=1", "application/x-www-form-urlencoded").status, 507);
    EXPECT_FALSE(fs::exists(outside_.path() / "reports.jsonl"));
}

TEST_F(ContentServerTest, AReportsFileThatIsNoRegularFileIsRefusedAtOnce) {
    // A FIFO would hold the request (and every later report) until a reader came.
    fs::create_directory(root_.path() / "logs");
    const fs::path file = root_.path() / "logs" / "reports.jsonl";
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    EXPECT_EQ(Post("/log", "id=1", "application/x-www-form-urlencoded").status, 507);
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(Post("/log", "id=2", "application/x-www-form-urlencoded").status, 507);
    fs::remove(file);
    // Tried again at the next report.
    EXPECT_EQ(Post("/log", "id=3", "application/x-www-form-urlencoded").status, 200);
    const auto lines = ReportLines(file.string());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["fields"][0][1], "3");
}

TEST_F(ContentServerTest, ConfigurationEndpointAnswersTheRootsConfigJson) {
    // The root has no config.json yet. It is written below while the server runs, so the endpoint
    // has to look for the file at the time of the request.
    auto none = Post("/config", "{\"env\":\"dev\"}", "application/json");
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.status, 404);
    const std::string config = R"({"httpServer": {"content": "http://127.0.0.1:8765"}, "url": {"echo": "/echo"}})";
    WriteFile(root_ / "config.json", config);
    auto answer = Post("/config", "{\"env\":\"dev\",\"appName\":\"quillbay\"}", "application/json");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.status, 200);
    // The file comes back byte for byte, spaces included; it is not parsed and written out anew.
    EXPECT_EQ(answer.body, config);
    EXPECT_EQ(answer.Header("content-type"), "application/json");
    // The endpoint is POST only; /config is no file.
    auto get = Get("/config");
    ASSERT_TRUE(get.ok);
    EXPECT_EQ(get.status, 404);
}

// A TCP connection to 127.0.0.1:port, or -1.
int Connect(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// One GET of /version.txt on a connection of its own: the answer until the server closes the
// connection, or what came before the deadline.
std::string AnswerWithin(int port, std::chrono::milliseconds bound) {
    const int s = Connect(port);
    if (s < 0) return {};
    const std::string request = "GET /version.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::string answer;
    if (::send(s, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{s, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            const ssize_t n = ::recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            answer.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(s);
    return answer;
}

TEST_F(ContentServerTest, RequestsAreServedWhileManyConnectionsIdle) {
    // Connections that were opened and never sent a request (a browser keeps several) each
    // hold a server thread until they close or time out; they must not hold up anyone else.
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        const int s = Connect(server_->port());
        ASSERT_GE(s, 0) << "connection " << i;
        idle.push_back(s);
    }
    // The bounds only stop a hang: before, a request waited for the idle connections'
    // keep-alive time in rounds, 30 seconds and more. The first request comes after all 300
    // connections in the server's queue (whose threads a sanitizer makes slow to start); the
    // second finds them all idle.
    const std::string first = AnswerWithin(server_->port(), std::chrono::seconds(30));
    const std::string second = AnswerWithin(server_->port(), std::chrono::seconds(1));
    for (int fd : idle) ::close(fd);
    for (const std::string& answer : {first, second}) {
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
        EXPECT_NE(answer.find("{\"version\":\"1.0.0\"}"), std::string::npos) << answer;
    }
}

TEST(ContentServer, RefusesAMissingRootAndABusyPort) {
    host::ContentServer::Options missing;
    missing.root = "/nonexistent/quillbay";
    // A missing root is refused in the constructor, so no server object comes into being.
    EXPECT_THROW(host::ContentServer{missing}, engine::IOError);

    TempDir root("serve-busy");
    host::ContentServer::Options first;
    first.root = root.str();
    host::ContentServer one(first);
    host::ContentServer::Options second = first;
    // port() reports the port that the first server really listens on. That server stays alive to
    // the end of the test, so the port is still taken when the second one asks for it.
    second.port = one.port();
    EXPECT_THROW(host::ContentServer{second}, engine::IOError);
}

}  // namespace
