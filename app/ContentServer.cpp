/*
 * Serves a folder over HTTP, with conditional and range requests, and also echoes requests,
 * answers configuration posts and keeps posted error reports. The constructor of Impl binds the
 * port and starts the listening thread; from then on each request passes the pre-routing hook,
 * Dispatch, one handler and at last Log. These steps share thread-local values, so they rely on
 * one request staying on one thread. File answers are described as a list of pieces and read from
 * the open file while they are being sent. Stop, or the destructor, ends the loop and joins the
 * thread.
 */
#include "app/ContentServer.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/serve/ConnectionThreads.h"
#include "app/JsonLinesFile.h"
#include "app/serve/FileServing.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/core/Text.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// The most one call of the content provider sends, and the size of each thread's read buffer.
constexpr std::size_t Chunk = 256 * 1024;
constexpr std::size_t MaxPayload = 64u * 1024 * 1024;
// Open connections served at once, each on a thread of its own (serve::ConnectionThreads);
// a connection idle longer than KeepAliveSeconds between requests is closed.
constexpr std::size_t MaxConnections = 1024;
constexpr time_t KeepAliveSeconds = 5;
// More ranges than this in one request are answered with the whole file.
constexpr std::size_t MaxRanges = 64;
// A multipart answer names this text in its Content-Type and puts it before each part; the two
// must agree, or the client cannot split the body.
constexpr std::string_view Boundary = "quillbay-byteranges-7d1c9a2e";
constexpr const char* TextType = "text/plain; charset=utf-8";

using serve::EqualsNoCase;
using serve::ResolveBelow;
using serve::OpenFile;

// The result is a view into the caller's text, so it lives no longer than that text. Blanks and
// tabs count, line ends do not.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The comma-separated items of a header value, blanks around them removed, empty ones dropped.
std::vector<std::string_view> Items(std::string_view value) {
    // The views point into value, whose text must outlive the list. "a, ,b" gives "a" and "b".
    std::vector<std::string_view> out;
    while (!value.empty()) {
        std::size_t comma = value.find(',');
        std::string_view item = Trim(value.substr(0, comma));
        if (!item.empty()) out.push_back(item);
        // Without a further comma the item just taken was the rest of the value.
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return out;
}

// Takes plain decimal digits only: a sign, a blank, trailing text ("12a") or a number beyond 64
// bits gives no value instead of a partly read one.
std::optional<std::uint64_t> ParseDigits(std::string_view s) {
    std::uint64_t v = 0;
    if (s.empty()) return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

void Answer(httplib::Response& res, int status) {
    res.status = status;
    res.set_content(serve::StatusBody(status), TextType);
}

// ---- HTTP dates ----

std::string HttpDate(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

// The three forms a recipient must accept: IMF-fixdate, the obsolete RFC 850 form and asctime.
std::optional<std::time_t> ParseHttpDate(std::string_view value) {
    // strptime needs a terminated string, which a view does not promise.
    const std::string text(Trim(value));
    for (const char* format : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        // Cleared for each format, because a failed attempt may leave some fields filled.
        std::tm tm{};
        const char* end = ::strptime(text.c_str(), format, &tm);
        // The format must use up the whole text. timegm reads the fields as UTC, whatever the time
        // zone of the machine.
        if (end && *end == '\0') return ::timegm(&tm);
    }
    return std::nullopt;
}

// ---- Files and their validators ----

struct FileInfo {
    fs::path path;
    std::uint64_t size = 0;
    std::time_t modified = 0;  // whole seconds, as Last-Modified carries it
    std::string etag;          // strong: "<size>-<modification time in ns>", in hexadecimal
    std::string lastModified;
    // A Last-Modified is a strong validator only when the file has not changed within the
    // second it names; until a second has passed, only the ETag can stand for the content.
    bool lastModifiedStrong = false;
};

// Validators of an open file, from its own status (so that they describe the bytes read).
FileInfo Describe(const fs::path& path, const struct stat& st) {
    FileInfo f;
    f.path = path;
    f.size = static_cast<std::uint64_t>(st.st_size);
    f.modified = st.st_mtim.tv_sec;
    // The tag joins size and nanoseconds, so a rewrite within the same second still changes it. A
    // file of 4096 bytes modified exactly one second after the epoch gets "1000-3b9aca00".
    const std::uint64_t ns = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(f.size), static_cast<unsigned long long>(ns));
    f.etag = tag;
    f.lastModified = HttpDate(f.modified);
    // With a modification in second 100 this is false while the clock shows 100 and true from 101
    // on. A modification time in the future stays not strong until the clock has passed it.
    f.lastModifiedStrong = std::time(nullptr) > f.modified;
    return f;
}

bool IsWeak(std::string_view tag) { return tag.substr(0, 2) == "W/"; }
std::string_view Opaque(std::string_view tag) { return IsWeak(tag) ? tag.substr(2) : tag; }

// If-None-Match: weak comparison; If-Match: strong comparison. "*" matches any current file.
bool AnyTagMatches(std::string_view header, const std::string& etag, bool strong) {
    for (std::string_view item : Items(header)) {
        if (item == "*") return true;
        // Strong comparison turns down a tag marked W/ even when the rest is equal; weak
        // comparison drops the mark on both sides first.
        if (strong ? (!IsWeak(item) && item == etag) : Opaque(item) == Opaque(etag)) return true;
    }
    return false;
}

// If-Range: an entity tag must match strongly, a date must equal a strong Last-Modified.
bool IfRangeHolds(std::string_view value, const FileInfo& f) {
    value = Trim(value);
    // A quote or W/ at the start means an entity tag; anything else is tried as a date. A value
    // that is neither ends as false, and the client then gets the whole file.
    if (value.substr(0, 1) == "\"" || IsWeak(value)) return !IsWeak(value) && value == f.etag;
    const auto date = ParseHttpDate(value);
    return date && f.lastModifiedStrong && *date == f.modified;
}

// ---- Ranges ----

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};

// What a Range header comes to. The default kind is Whole, so a parser that gives up can return
// the object untouched and the header is ignored.
struct RangeRequest {
    enum class Kind { Whole, Unsatisfiable, Partial } kind = Kind::Whole;
    std::vector<ByteRange> ranges;  // sorted, overlapping and touching ranges merged
};

// A Range header against a file of size bytes. Another unit, a syntax error or too many ranges
// make the header count as absent; no satisfiable range gives Unsatisfiable.
RangeRequest ParseRange(std::string_view header, std::uint64_t size) {
    RangeRequest r;
    header = Trim(header);
    const std::size_t eq = header.find('=');
    if (eq == std::string_view::npos || !EqualsNoCase(Trim(header.substr(0, eq)), "bytes")) return r;
    const std::vector<std::string_view> specs = Items(header.substr(eq + 1));
    if (specs.empty() || specs.size() > MaxRanges) return r;
    std::vector<ByteRange> wanted;
    // Remembers a suffix range such as "-5" on an empty file, which has no bytes to list and yet
    // is not an error.
    bool suffixOnEmpty = false;
    for (std::string_view spec : specs) {
        const std::size_t dash = spec.find('-');
        // One malformed item voids the whole header, including good items read before it: those
        // are only in wanted, not in r.
        if (dash == std::string_view::npos) return r;
        const std::string_view a = Trim(spec.substr(0, dash));
        const std::string_view b = Trim(spec.substr(dash + 1));
        if (a.empty()) {
            const auto suffix = ParseDigits(b);
            if (!suffix) return r;
            // "-500" of 2000 bytes becomes 1500-1999, and "-5000" is cut to the whole file,
            // 0-1999. "-0" is well formed but selects nothing.
            if (*suffix > 0 && size > 0) wanted.push_back({size - std::min(*suffix, size), size - 1});
            suffixOnEmpty = suffixOnEmpty || (*suffix > 0 && size == 0);
            continue;
        }
        const auto first = ParseDigits(a);
        // An open end such as "500-" takes the largest number here and is cut to the last byte
        // below.
        const auto last = b.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : ParseDigits(b);
        if (!first || !last || *last < *first) return r;
        // A range that starts past the end is dropped while the others stay. The test also ensures
        // size is above 0, so size - 1 cannot wrap.
        if (*first < size) wanted.push_back({*first, std::min(*last, size - 1)});
    }
    if (wanted.empty()) {
        // The last bytes of an empty file are the whole (empty) file.
        if (!suffixOnEmpty) r.kind = RangeRequest::Kind::Unsatisfiable;
        return r;
    }
    // Merging looks only at the last range kept, which is enough once the ranges are ordered by
    // their start.
    std::sort(wanted.begin(), wanted.end(), [](const ByteRange& x, const ByteRange& y) { return x.first < y.first; });
    for (const ByteRange& w : wanted) {
        // "0-99,100-199,150-300" becomes the one range 0-300. The larger end is kept because a
        // range may lie wholly inside the one before it. The + 1 cannot overflow, since each end
        // is below the file size.
        if (!r.ranges.empty() && w.first <= r.ranges.back().last + 1) r.ranges.back().last = std::max(r.ranges.back().last, w.last);
        else r.ranges.push_back(w);
    }
    r.kind = RangeRequest::Kind::Partial;
    return r;
}

// ---- Response bodies made of texts and pieces of one open file ----

struct Piece {
    // A piece is either text or a stretch of the file, told apart by fileLength alone. The one
    // piece of an empty file therefore counts as empty text of size 0.
    std::string text;            // sent as it is when fileLength is 0
    std::uint64_t fileOffset = 0;
    std::uint64_t fileLength = 0;
    std::uint64_t size() const { return fileLength ? fileLength : text.size(); }
};

// The bytes sent by the content provider of the request the calling thread serves.
thread_local std::uint64_t t_bodyBytes = 0;
// Set by the pre-routing hook and cleared by Log, so an unset value means the hook did not run for
// this request.
thread_local std::chrono::steady_clock::time_point t_started;
// True when the body goes through SetBody; Log then takes t_bodyBytes, because such a response has
// no text in res.body.
thread_local bool t_counted = false;
// The printed form of the error report the calling thread has just kept, for the request log.
thread_local std::string t_report;

// Hands the library a callback instead of a body. The callback runs after the handler has
// returned, so it shares ownership of the file and the pieces and keeps both alive until the
// response is gone.
void SetBody(httplib::Response& res, std::shared_ptr<OpenFile> file, std::vector<Piece> pieces, const std::string& type) {
    std::uint64_t total = 0;
    // The sum is announced as the body length, so it must match what the pieces yield.
    for (const auto& p : pieces) total += p.size();
    t_counted = true;
    auto shared = std::make_shared<std::vector<Piece>>(std::move(pieces));
    res.set_content_provider(static_cast<std::size_t>(total), type,
                             [file, shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Find the piece holding offset, then send from it.
                                 std::uint64_t at = 0;
                                 // The library calls again with a higher offset until everything
                                 // is sent. With pieces of 80 and 100 bytes, offset 130 skips the
                                 // first piece and starts 50 bytes into the second.
                                 for (const Piece& p : *shared) {
                                     if (offset >= at + p.size()) {
                                         at += p.size();
                                         continue;
                                     }
                                     const std::uint64_t within = offset - at;
                                     // One call stays within one piece, within the length asked
                                     // for and within the buffer; the rest follows in later calls.
                                     const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({p.size() - within, length, Chunk}));
                                     if (!p.fileLength) {
                                         if (!sink.write(p.text.data() + within, n)) return false;
                                         t_bodyBytes += n;
                                         return true;
                                     }
                                     // One buffer per thread, reused by later calls, so sending
                                     // does not allocate for each chunk.
                                     thread_local std::vector<char> buffer(Chunk);
                                     const std::size_t got = file->ReadAt(p.fileOffset + within, buffer.data(), n);
                                     if (got == 0) return false;  // the file shrank: the connection ends short
                                     if (!sink.write(buffer.data(), got)) return false;
                                     // Counts what was really read and written, which may be less
                                     // than n; the next offset continues from there.
                                     t_bodyBytes += got;
                                     return true;
                                 }
                                 // Reached only for an offset past the last piece.
                                 return false;
                             });
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One name or value of a URL-encoded form: "+" is a blank, "%XX" a byte; a "%" that starts no
// escape stays as it is.
std::string FormDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            // "%2B" gives 2 * 16 + 11 = 43, a plus sign. It is added as a byte and not looked at
            // again, so it does not turn into a blank.
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The fields of a URL-encoded form in their order ("a=1&b" gives a="1", b="").
std::vector<std::pair<std::string, std::string>> FormFields(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            // Splitting comes before decoding, so an escaped "&" or "=" stays part of its name or
            // value. Only the first "=" divides: "a=b=c" gives a="b=c".
            out.emplace_back(FormDecode(pair.substr(0, eq)), eq == std::string_view::npos ? std::string() : FormDecode(pair.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return out;
}

}  // namespace

// Owns the library's server, its listening thread and the report file. Handlers run on connection
// threads: the options, the root and the port are set before listening starts, while the log and
// the report file each have a mutex.
class ContentServer::Impl {
public:
    explicit Impl(Options o);
    // The listening thread uses this object, so it has to be joined before the members are
    // destroyed.
    ~Impl() { Stop(); }
    void Stop();

    Options options;
    int port = 0;

private:
    void Dispatch(const httplib::Request& req, httplib::Response& res);
    void Echo(const httplib::Request& req, httplib::Response& res);
    void Configuration(httplib::Response& res);
    void StaticFile(const httplib::Request& req, httplib::Response& res);
    void Log(const httplib::Request& req, const httplib::Response& res);
    void KeepReport(const httplib::Request& req, httplib::Response& res);

    httplib::Server server_;
    std::thread thread_;
    fs::path root_;
    // Held during the call of options.log, so that callback gets one line at a time and must not
    // lead back into Log.
    std::mutex logMutex_;
    std::mutex reportsMutex_;
    // Made at the first report and dropped after a failed write, so that the next report opens the
    // file anew. Guarded by reportsMutex_.
    std::unique_ptr<JsonLinesFile> reports_;

public:
    // The folder lies below the served root, which is why StaticFile has to hide it.
    fs::path reportsFolder() const { return root_ / ReportsFolder; }
    fs::path reportsFile() const { return reportsFolder() / ReportsFile; }
    bool stopped_ = false;
};

namespace {

const char* ErrnoName(int code) {
    switch (code) {
        case EADDRINUSE: return "EADDRINUSE";
        case EADDRNOTAVAIL: return "EADDRNOTAVAIL";
        case EACCES: return "EACCES";
        case EAFNOSUPPORT: return "EAFNOSUPPORT";
        case EMFILE: return "EMFILE";
        default: return nullptr;
    }
}

}  // namespace

// Finds the reason for a failed bind by repeating it on a socket of its own, since the library
// reports only that it failed. The addresses of the host are tried in turn up to the first
// failure.
std::string ContentServer::WhyNotListening(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        return std::string("the address cannot be resolved (") + ::gai_strerror(rc) + ")";
    int code = 0;
    for (addrinfo* a = found; a && code == 0; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            code = errno;
            break;
        }
        int yes = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // as the server binds
        // errno is read here because the close that follows may change it.
        if (::bind(s, a->ai_addr, a->ai_addrlen) != 0 || ::listen(s, 1) != 0) code = errno;
        ::close(s);
    }
    ::freeaddrinfo(found);
    // Each trial bind worked, so whatever held the port has let go of it in the meantime.
    if (code == 0) return "the server could not bind it (it is free now: try again)";
    std::string why = std::strerror(code);
    if (const char* name = ErrnoName(code)) why += std::string(" (") + name + ")";
    if (code == EADDRINUSE) why += "; another program listens there: choose another port, or --port 0 for a free one";
    else if (code == EACCES && port < 1024) why += "; ports below 1024 need privileges: choose one from 1024 up, or --port 0";
    return why;
}

// All handlers are in place before the port is bound, and binding happens on the calling thread,
// so a failure is raised to the caller before there is a thread to join.
ContentServer::Impl::Impl(Options o) : options(std::move(o)) {
    root_ = serve::ServedRoot(options.root);
    // Filled through a socket hook during the bind. It is a local, so the hook must be replaced
    // before the constructor ends.
    std::vector<int> listenSockets;
    serve::ConnectionThreads::Install(server_, MaxConnections, listenSockets);
    server_.set_keep_alive_timeout(KeepAliveSeconds);
    server_.set_payload_max_length(MaxPayload);
    server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        t_started = std::chrono::steady_clock::now();
        t_bodyBytes = 0;
        t_counted = false;
        // Ranges are answered here, with the validators; the library must not cut bodies itself.
        const_cast<httplib::Request&>(req).ranges.clear();
        // Unhandled lets the request go on to the routes.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_logger([this](const httplib::Request& req, const httplib::Response& res) { Log(req, res); });
    serve::RouteEveryMethod(server_, [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); });

    // With port 0 the system picks a free port, and port then holds the real number; -1 stands for
    // a failed bind.
    port = options.port == 0 ? server_.bind_to_any_port(options.host)
                             : (server_.bind_to_port(options.host, options.port) ? options.port : -1);
    if (port <= 0)
        throw engine::IOError("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " +
                              WhyNotListening(options.host, options.port));
    serve::ConnectionThreads::DeepenBacklog(listenSockets, port);
    server_.set_socket_options([](socket_t) {});  // the hook held on to listenSockets
    // The wait after this returns once the server runs, so the owner can connect or call Stop as
    // soon as it has the object.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running() && thread_.joinable()) std::this_thread::yield();
}

// Ends the accept loop, then waits for its thread. A second call, such as the destructor's after
// an explicit Stop, does nothing.
void ContentServer::Impl::Stop() {
    if (stopped_) return;
    stopped_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

// The library calls this on the request's thread after sending the answer, so the count of body
// bytes is complete.
void ContentServer::Impl::Log(const httplib::Request& req, const httplib::Response& res) {
    if (!options.log) return;
    // Requests that the library answers on its own (a Range it cannot read) never reach the
    // routing, so their start is unknown.
    const bool timed = t_started != std::chrono::steady_clock::time_point{};
    const double ms = timed ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_started).count() : 0.0;
    // Cleared so that a later request on this thread that skips the hook is not timed from this
    // one.
    t_started = {};
    // A HEAD answer may hold a body text that is not sent, so it counts as 0.
    const std::uint64_t bytes = t_counted ? t_bodyBytes : (req.method == "HEAD" ? 0 : res.body.size());
    char tail[64];
    if (timed) std::snprintf(tail, sizeof tail, " %d %llu %.1fms", res.status, static_cast<unsigned long long>(bytes), ms);
    else std::snprintf(tail, sizeof tail, " %d %llu -", res.status, static_cast<unsigned long long>(bytes));
    std::string line = req.method + " " + engine::LogExcerpt(req.target, 512) + tail;
    if (req.path == "/log" && req.method == "POST" && !t_report.empty()) line += "\n  report: " + t_report;
    // Connection threads serve several requests; a report left here could show up under a later
    // one.
    t_report.clear();
    std::lock_guard lock(logMutex_);
    options.log(line);
}

void ContentServer::Impl::Dispatch(const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    // Matches "/echo" and what lies below it, for any method, but not a name such as "/echoes".
    if (path == "/echo" || path.rfind("/echo/", 0) == 0) return Echo(req, res);
    // Only a POST gets the configuration answer; a GET of the same path is looked up as a file
    // further down.
    if (path == ConfigPath && req.method == "POST") return Configuration(res);
    if (path == "/log") {
        if (req.method != "POST") {
            res.set_header("Allow", "POST");
            return Answer(res, 405);
        }
        return KeepReport(req, res);
    }
    if (req.method == "GET" || req.method == "HEAD") return StaticFile(req, res);
    // For other methods, a path that resolves below the root gets 405 with the methods allowed,
    // anything else 404.
    if (ResolveBelow(root_, path)) {
        res.set_header("Allow", "GET, HEAD");
        return Answer(res, 405);
    }
    Answer(res, 404);
}

// Builds the printed form for the request log first, then appends the full fields as one JSON
// line. When the line cannot be kept the client gets 507, but the report still appears in the log
// with the reason.
void ContentServer::Impl::KeepReport(const httplib::Request& req, httplib::Response& res) {
    t_report.clear();
    if (req.body.size() > MaxReportBytes) return Answer(res, 413);
    const auto fields = FormFields(req.body);
    // Printed: the fields by name, the data last (the longest), each excerpted.
    std::string printed;
    const std::pair<std::string, std::string>* data = nullptr;
    for (const auto& f : fields) {
        // Only the first "data" field is moved to the end; a second one is printed in its place
        // like any other.
        if (f.first == "data" && !data) {
            data = &f;
            continue;
        }
        if (!printed.empty()) printed += ' ';
        printed += engine::LogExcerpt(f.first, 64) + "=" + engine::LogExcerpt(f.second, 256);
    }
    if (data) printed += std::string(printed.empty() ? "" : " ") + "data=" + engine::LogExcerpt(data->second, 1024);
    // Never left empty, because Log prints the report line only for a text that is not empty.
    t_report = printed.empty() ? std::string("(empty)") : printed;

    // A list of pairs, unlike an object, keeps the order of the fields and repeated names.
    engine::Json pairs = engine::Json::array();
    for (const auto& f : fields) pairs.push_back(engine::Json::array({f.first, f.second}));
    const engine::Json line = {{"time", JsonLinesFile::UtcNow()}, {"remote", req.remote_addr}, {"fields", std::move(pairs)}};

    // Covers both the opening and the append, so two first reports cannot both create the file
    // object.
    std::lock_guard lock(reportsMutex_);
    if (!reports_) {
        // The folder is made here; one that is a symbolic link (it could lead anywhere) is refused.
        const fs::path folder = reportsFolder();
        std::error_code ec;
        // symlink_status looks at the link itself; a plain status would follow it and hide that it
        // is one.
        const fs::file_status st = fs::symlink_status(folder, ec);
        if (!ec && fs::is_symlink(st)) {
            t_report += " (not kept: " + folder.string() + " is a symbolic link)";
            return Answer(res, 507);
        }
        if (!fs::exists(st)) fs::create_directory(folder, ec);
        reports_ = std::make_unique<JsonLinesFile>(reportsFile(), MaxReportsFileBytes);
    }
    switch (reports_->Append(line)) {
        case JsonLinesFile::Result::Written: break;
        case JsonLinesFile::Result::Full:
            t_report += " (not kept: " + reportsFile().string() + " is full)";
            return Answer(res, 507);
        case JsonLinesFile::Result::Failed:
            t_report += " (not kept: " + reportsFile().string() + " cannot be written: " + reports_->error() + ")";
            // The message above uses the object's error text, so the object may go only now. The
            // next report repeats the folder check and opens the file again.
            reports_.reset();
            return Answer(res, 507);
    }
    res.status = 200;
    res.set_content("ok", TextType);
}

// The file is read anew for each request, so an edit shows without a restart. A missing,
// unreadable or empty file gives 404.
void ContentServer::Impl::Configuration(httplib::Response& res) {
    // One answer for every app, environment and version: the file's own JSON.
    const auto file = ResolveBelow(root_, std::string("/") + ConfigFile);
    std::string text;
    if (file) {
        std::ifstream in(*file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) text.clear();
    }
    if (text.empty()) return Answer(res, 404);
    res.status = 200;
    res.set_content(text, "application/json");
}

void ContentServer::Impl::Echo(const httplib::Request& req, httplib::Response& res) {
    res.status = 200;
    res.set_content(serve::EchoJson(req), "application/json");
}

void ContentServer::Impl::StaticFile(const httplib::Request& req, httplib::Response& res) {
    const auto full = ResolveBelow(root_, req.path);
    if (!full) return Answer(res, 404);
    // The kept error reports are for the person at the server, not for its clients.
    {
        const fs::path folder = reportsFolder();
        // Compares whole path components: when all of the folder's are matched, the path is the
        // folder or lies in it. For a folder /srv/a this covers /srv/a/x but not /srv/ab.
        auto [folderEnd, fileIt] = std::mismatch(folder.begin(), folder.end(), full->begin(), full->end());
        if (folderEnd == folder.end()) return Answer(res, 404);
    }
    // The validators and the body come from this one open file, so they belong together even if
    // the path is replaced meanwhile.
    const std::shared_ptr<OpenFile> file = OpenFile::Open(*full);
    if (!file) return Answer(res, 404);
    const FileInfo f = Describe(*full, file->status());
    // Set before the preconditions, so the 412, 304 and 416 answers carry the validators too.
    res.set_header("ETag", f.etag);
    res.set_header("Last-Modified", f.lastModified);
    res.set_header("Accept-Ranges", "bytes");

    // Preconditions in the order HTTP evaluates them.
    if (req.has_header("If-Match")) {
        if (!AnyTagMatches(req.get_header_value("If-Match"), f.etag, true)) return Answer(res, 412);
    } else if (req.has_header("If-Unmodified-Since")) {
        const auto date = ParseHttpDate(req.get_header_value("If-Unmodified-Since"));
        // A date that cannot be parsed makes the header count as absent.
        if (date && f.modified > *date) return Answer(res, 412);
    }
    bool notModified = false;
    if (req.has_header("If-None-Match")) {
        // When If-None-Match is present, If-Modified-Since is not looked at, even if no tag
        // matches.
        notModified = AnyTagMatches(req.get_header_value("If-None-Match"), f.etag, false);
    } else if (req.has_header("If-Modified-Since")) {
        const auto date = ParseHttpDate(req.get_header_value("If-Modified-Since"));
        notModified = date && f.modified <= *date;
    }
    if (notModified) {
        // No body; the length is the one a 200 would have sent.
        res.status = 304;
        res.set_header("Content-Length", std::to_string(f.size));
        return;
    }

    const std::string type = serve::MimeType(*full);
    // Stays Whole for HEAD, for a request without Range and for an If-Range that no longer holds,
    // so a client with an old part gets the complete new file.
    RangeRequest range;
    if (req.method == "GET" && req.has_header("Range") &&
        (!req.has_header("If-Range") || IfRangeHolds(req.get_header_value("If-Range"), f)))
        range = ParseRange(req.get_header_value("Range"), f.size);

    const std::string total = std::to_string(f.size);
    switch (range.kind) {
        case RangeRequest::Kind::Whole:
            res.status = 200;
            return SetBody(res, file, {Piece{{}, 0, f.size}}, type);
        case RangeRequest::Kind::Unsatisfiable:
            res.set_header("Content-Range", "bytes */" + total);
            return Answer(res, 416);
        case RangeRequest::Kind::Partial:
            break;
    }
    res.status = 206;
    auto spanOf = [&](const ByteRange& r) { return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + total; };
    if (range.ranges.size() == 1) {
        const ByteRange& r = range.ranges.front();
        res.set_header("Content-Range", spanOf(r));
        // Both ends are inclusive, hence the + 1: 0-99 is 100 bytes.
        return SetBody(res, file, {Piece{{}, r.first, r.last - r.first + 1}}, type);
    }
    std::vector<Piece> pieces;
    for (const ByteRange& r : range.ranges) {
        // The leading line break ends the data of the part before. fileLength stays 0, so the
        // piece is sent as text.
        pieces.push_back(Piece{"\r\n--" + std::string(Boundary) + "\r\nContent-Type: " + type + "\r\nContent-Range: " + spanOf(r) + "\r\n\r\n"});
        pieces.push_back(Piece{{}, r.first, r.last - r.first + 1});
    }
    // The two dashes after the boundary mark the end of the last part.
    pieces.push_back(Piece{"\r\n--" + std::string(Boundary) + "--\r\n"});
    SetBody(res, file, std::move(pieces), "multipart/byteranges; boundary=" + std::string(Boundary));
}

ContentServer::ContentServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here, where Impl is complete, as the unique_ptr needs in order to delete it.
ContentServer::~ContentServer() = default;

int ContentServer::port() const { return impl_->port; }

std::string ContentServer::reportsFile() const { return impl_->reportsFile().string(); }

std::string ContentServer::Url(std::string_view path) const {
    const std::string& h = impl_->options.host;
    return "http://" + (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" + std::to_string(impl_->port) + std::string(path);
}

void ContentServer::Stop() { impl_->Stop(); }

}  // namespace host
