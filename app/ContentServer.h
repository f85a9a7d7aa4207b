#pragma once
// The development content server behind "quillbay serve" (cpp-httplib). Production content is
// static files that any HTTP server or CDN serves; this one serves them the same way for
// development, on threads of its own from construction until Stop or destruction.
//
//   GET|HEAD /<file>   a file below the root folder. Paths are percent-decoded; "..", NUL bytes,
//                      folders and anything that resolves (symbolic links included) outside the
//                      root answer 404: there are no listings. Every answer carries a strong
//                      ETag (size and modification time) and Last-Modified, and says
//                      "Accept-Ranges: bytes".
//                      - If-Match / If-Unmodified-Since that fail: 412.
//                      - If-None-Match that matches (weak comparison, "*" matches any file), or
//                        without it If-Modified-Since not older than the file: 304.
//                      - Range "bytes=..." on GET: 206 with Content-Range for one range,
//                        multipart/byteranges for several (overlapping or touching ranges are
//                        merged), 416 with "Content-Range: bytes */<size>" when no range is
//                        satisfiable. If-Range decides first: an entity tag must match the
//                        ETag strongly, a date must equal Last-Modified; otherwise the whole
//                        file goes out with 200. (A Range that cpp-httplib cannot read, in
//                        another unit or with a syntax error, is refused by it with 416
//                        before the server sees the request; HTTP would have it ignored.)
//                      Other methods on a file path: 405.
//   any  /echo[/...]   200 with a JSON object {"method", "path", "target", "headers", "body",
//                      "bodySize"}: the request as the server received it.
//   POST /log          the error-log endpoint: a URL-encoded form (the app's error reports send
//                      "id", "typ", "data", "appName"). Each report is kept as one line of the
//                      reports file, <root>/logs/reports.jsonl (reportsFile()), a JSON object
//                      with the fields decoded, in the order they came:
//                        {"time":"2027-01-03T19:30:00.125Z","remote":"127.0.0.1",
//                         "fields":[["id","quillbayClient_dev"],["typ","log"],["data","..."],...]}
//                      and printed in the request log, excerpted, control characters escaped
//                      ("  report: id=... typ=log appName=quillbay data=..."). 200 "ok" once
//                      kept; 413 for a body over MaxReportBytes; 507 when the file would grow
//                      past MaxReportsFileBytes or cannot be written. The logs folder is never
//                      served, and it is refused when it is a symbolic link.
//   POST /config       the configuration endpoint: 200 with the root's "config.json" as it is
//                      (application/json), whatever the request says; 404 without that file.
//
// Each answered request is reported to the log function as one line: method, target, status,
// body bytes sent and the time taken ("GET /version.txt 200 294 0.3ms").
//
// Every open connection has a thread of its own (up to 1024; serve::ConnectionThreads), so
// connections that idle between requests, as browsers keep them, hold up no one else; one idle
// for 5 seconds is closed. Control characters in the logged target and report are escaped.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace host {

class ContentServer {
public:
    static constexpr const char* ConfigPath = "/config";
    static constexpr const char* ConfigFile = "config.json";
    static constexpr const char* ReportsFolder = "logs";
    static constexpr const char* ReportsFile = "reports.jsonl";
    static constexpr std::size_t MaxReportBytes = 1024 * 1024;
    static constexpr long long MaxReportsFileBytes = 64ll * 1024 * 1024;

    struct Options {
        std::string root;               // the folder served; must exist
        std::string host = "127.0.0.1";
        int port = 0;                   // 0: any free port
        // Receives the request log, one line per call, from the server's threads (one at a time).
        std::function<void(const std::string& line)> log;
    };

    // Throws engine::IOError when the root is no folder or the address cannot be bound; the
    // latter names the reason (WhyNotListening).
    explicit ContentServer(Options options);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    int port() const;
    // <root>/logs/reports.jsonl
    std::string reportsFile() const;
    // "http://<host>:<port>" followed by path.
    std::string Url(std::string_view path = "/") const;

    // Why nothing can listen on host:port now: the system's reason with its errno name
    // ("Address already in use (EADDRINUSE)"), and what to do about the common ones.
    static std::string WhyNotListening(const std::string& host, int port);

    // Stops listening and ends the connections; the destructor calls it.
    void Stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace host
