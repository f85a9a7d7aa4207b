#pragma once
// The loopback HTTP server of the tests and benchmarks (cpp-httplib), with faults to inject: it
// records what it receives and can answer slowly, stall, drop the connection or pace the bytes
// it sends. It listens on 127.0.0.1 (port 0 picks a free port, see port()), serves on threads
// of its own from construction on, and stops in its destructor (or Stop): every response still
// in progress, stalled or slow, ends then. Test code only: "quillbay serve" has a plain server
// of its own (app/ContentServer.h).
//
// Endpoints (every request to any path is recorded, see LastRequest/Requests):
//   GET|HEAD /<file>          a static file below the root folder. Paths are percent-decoded by
//                             the server; ".." segments, NUL bytes, and anything that resolves
//                             (symbolic links included) outside the root answer 404, and so do
//                             directories: there are no listings.
//   any      /echo[/...]      200 with a JSON object {"method", "path", "target" (path and
//                             query), "headers" {name: value}, "body" (as text), "bodySize"}.
//                             The exact bytes are in the recorded request.
//   POST     /log             200 "ok": an error-log sink; the posts are in Requests("/log").
//   GET      /bytes/<n>       n bytes of the pattern PatternByte(0), PatternByte(1), ...
//   GET      /status/<code>   answers <code> with "<code> <reason>" as the body.
//   GET      /redirect/<n>/<rest>   302 to /redirect/<n-1>/<rest>, and /redirect/0/<rest> to /<rest>.
//   anything else             404.
//
// Switches: a Behaviour set for an exact path (SetBehaviour) or for all paths
// (SetDefaultBehaviour; a path's own behaviour wins) changes how the response goes out:
//   status            answer with this status instead, the body "<code> <reason>";
//   body              answer with this text instead (as application/json), with status 200 or
//                     the one set above, whatever the method: a configuration endpoint;
//   bytesPerSecond    send the body slowly at about this rate, in chunked encoding, one piece
//                     every 100 ms;
//   stallAfter        send this many body bytes, then nothing more while the connection stays
//                     open, until the client goes away or the server stops;
//   dropAfter         send this many body bytes (0: just the headers), then close the connection;
//   dropBeforeHeaders close the connection without answering.
//   paced             send body bytes only as far as the test allows with AllowPacedBytes: the
//                     paced responses draw on one shared allowance and wait while it is used up,
//                     so that a test decides how many bytes move between two of its frames.
//   etag              a static file is answered with this entity tag (ETag), and a Range request
//                     for it is answered from the offset asked (206) unless its If-Range names
//                     another tag (then the whole file, 200): a file that can be resumed.
//   redirectTo        answer 302 with this Location (any text, absolute or not) and nothing else.
//   announcedLength   a lying server: announce this Content-Length whatever the body holds; the
//                     body goes out as far as it reaches (the connection closes there when the
//                     announced length is longer).
// Switches combine: slow and then stall, slow and then drop, paced and then stall or drop.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Bytes.h"

namespace testsupport {

class TestServer {
public:
    struct Behaviour {
        int status = 0;
        std::optional<std::string> body;
        std::uint64_t bytesPerSecond = 0;
        std::optional<std::uint64_t> stallAfter;
        std::optional<std::uint64_t> dropAfter;
        bool dropBeforeHeaders = false;
        bool paced = false;
        std::optional<std::string> etag;
        std::optional<std::string> redirectTo;
        std::optional<std::uint64_t> announcedLength;
    };

    // One request as the server received it.
    struct Request {
        std::string method;
        std::string path;    // decoded, without the query
        std::string target;  // as sent: path and query
        std::vector<std::pair<std::string, std::string>> headers;
        engine::Bytes body;
        // The header's value (names compare case-insensitively); repeated headers joined by ", ".
        std::optional<std::string> Header(std::string_view name) const;
        std::string BodyText() const { return std::string(body.begin(), body.end()); }
    };

    struct Options {
        std::string root;              // static files; empty serves none
        std::string host = "127.0.0.1";
        int port = 0;                  // 0: any free port
    };

    explicit TestServer(Options options);
    explicit TestServer(std::string root = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const;
    const std::string& host() const;
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(std::string_view path = "/") const;

    void SetBehaviour(const std::string& path, const Behaviour& behaviour);
    void SetDefaultBehaviour(const Behaviour& behaviour);
    void ClearBehaviours();

    std::optional<Request> LastRequest() const;
    std::optional<Request> LastRequest(std::string_view path) const;
    std::vector<Request> Requests(std::string_view path) const;
    std::size_t RequestCount() const;
    // Responses cut short because the client closed its connection.
    std::size_t ClientDisconnects() const;

    // Adds bytes to the allowance of the paced responses.
    void AllowPacedBytes(std::uint64_t bytes);
    // What is left of that allowance.
    std::uint64_t PacedBytesLeft() const;

    // Ends every response in progress and stops listening; the destructor calls it.
    void Stop();

    // The byte at offset i of /bytes/<n>. Its period (251) is prime, so a piece of the body
    // shifted, repeated or dropped does not match.
    static std::uint8_t PatternByte(std::uint64_t i) { return static_cast<std::uint8_t>(i % 251); }
    static engine::Bytes Pattern(std::size_t n);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
