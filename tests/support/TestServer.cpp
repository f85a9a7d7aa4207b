#include "tests/support/TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "app/serve/FileServing.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/core/Lockstep.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MaxRecords = 4096;
// The most that one provider call reads and writes. ChunkBuffer and PatternTable are sized from
// it, so a larger read would run past both.
constexpr std::size_t Chunk = 256 * 1024;
constexpr std::size_t MaxPayload = 512u * 1024 * 1024;
// cpp-httplib treats a multipart body as form fields and drops the raw bytes; the marker hides
// the media type from it until the request is recorded, so that echoes stay byte for byte.
constexpr std::string_view RawMarker = "qb-raw+";

using host::serve::EqualsNoCase;
using host::serve::OpenFile;
using host::serve::StatusBody;

// substr clamps to the length of s, so a string shorter than the prefix compares unequal instead
// of throwing.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Accepts s only if the number uses up all of it: "12" parses, while "", "12x" and a value too
// large for T give false. After "12x" out already holds 12, so it counts only on true. Signed
// types accept a minus sign, hence the range checks in Dispatch.
template <class T>
bool ParseNumber(std::string_view s, T& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// A read may start at any phase from 0 to 250 and take Chunk bytes. The furthest one ends at 250 +
// Chunk, inside the table, so one memcpy serves every offset.
const std::uint8_t* PatternTable() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(251 + Chunk);
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = TestServer::PatternByte(i);
        return t;
    }();
    return table.data();
}

// The body of one response: text in memory, an open file, or the byte pattern.
struct Body {
    enum class Kind { Text, File, Pattern } kind = Kind::Text;
    std::string text;
    std::shared_ptr<OpenFile> file;
    std::uint64_t start = 0;  // of a file: where the body begins in it (a range)
    std::uint64_t size = 0;

    static Body Text(std::string s) {
        Body b;
        // Taken before the move, which may leave s empty.
        b.size = s.size();
        b.text = std::move(s);
        return b;
    }

    // Reads up to n (<= Chunk) bytes at offset; returns the count.
    std::size_t Read(std::uint64_t offset, char* dst, std::size_t n) const {
        if (offset >= size) return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - offset));
        switch (kind) {
            case Kind::Text:
                std::memcpy(dst, text.data() + offset, n);
                return n;
            case Kind::Pattern:
                std::memcpy(dst, PatternTable() + offset % 251, n);
                return n;
            case Kind::File:
                return file->ReadAt(start + offset, dst, n);
        }
        return 0;
    }
};

// One buffer per thread, shared by the responses it serves. The content lasts only until the next
// use on that thread, which is enough because a provider fills it and writes it out within one
// call.
char* ChunkBuffer() {
    thread_local std::vector<char> buffer(Chunk);
    return buffer.data();
}

int PortOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

std::string AddressOf(const sockaddr_storage& a) {
    // Large enough for the shorter IPv4 form too. It starts zeroed, so any other address family
    // yields an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6) inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
    return text;
}

// The socket of the connection the calling handler thread serves (see HttpServer).
thread_local int t_connectionSocket = -1;

// A connection as cpp-httplib's request processing reads and writes it: a socket with a small
// read buffer (header lines are read a byte at a time), time-outs on both directions, and no
// SIGPIPE when the client has gone.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int socket, int readTimeoutMs, int writeTimeoutMs)
        : socket_(socket), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {}

    // Buffered bytes count as readable without a poll, which would not report data that recv has
    // already taken from the kernel.
    bool is_readable() const override { return begin_ < end_ || Ready(POLLIN, readTimeoutMs_); }
    bool is_writable() const override { return Ready(POLLOUT, writeTimeoutMs_); }

    // Serves the buffer first and calls recv only when it is empty, so a call may return fewer
    // bytes than asked for. Returns 0 when the client has closed its side, and -1 on a time-out or
    // an error.
    ssize_t read(char* ptr, std::size_t size) override {
        if (begin_ == end_) {
            if (!Ready(POLLIN, readTimeoutMs_)) return -1;
            ssize_t n;
            do n = ::recv(socket_, buffer_, sizeof buffer_, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        std::size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    // send may take only a part, so this loops until everything has gone. The time-out applies to
    // each wait, not to the whole call, and a failure halfway returns -1 without telling how much
    // was sent.
    ssize_t write(const char* ptr, std::size_t size) override {
        std::size_t sent = 0;
        while (sent < size) {
            if (!Ready(POLLOUT, writeTimeoutMs_)) return -1;
            ssize_t n = ::send(socket_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            sent += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(sent);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { EndPoint(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { EndPoint(::getsockname, ip, port); }
    socket_t socket() const override { return socket_; }

private:
    // POLLHUP and POLLERR count as ready, so that the recv or send that follows reports the end or
    // the error at once. An interrupted poll starts again with the full time-out.
    bool Ready(short events, int timeoutMs) const {
        pollfd p{socket_, events, 0};
        int n;
        do n = ::poll(&p, 1, timeoutMs);
        while (n < 0 && errno == EINTR);
        return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
    // get is getpeername or getsockname, which share a signature. When it fails, ip and port keep
    // the caller's values.
    void EndPoint(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (get(socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
        ip = AddressOf(a);
        port = PortOf(a);
    }

    int socket_;
    int readTimeoutMs_;
    int writeTimeoutMs_;
    char buffer_[4096];
    // The unread bytes are those from begin_ up to, but not including, end_; equal values mean an
    // empty buffer.
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// cpp-httplib's server with its connection handling replaced: one request per connection
// (every answer says "Connection: close"), the wait for that request ends at once when the
// server stops, and handlers can reach their connection's socket (to drop it, or to notice
// that the client has gone). The accept loop, parsing and routing stay the library's.
class HttpServer : public httplib::Server {
public:
    explicit HttpServer(int stopFd) : stopFd_(stopFd) {}

    // cpp-httplib listens with a backlog of 5, so that a burst of connections would wait for
    // SYN retransmission (a second or more); the listening socket is widened after binding.
    void WidenBacklog() {
        socket_t s = svr_sock_;
        if (s != INVALID_SOCKET) ::listen(s, SOMAXCONN);
    }

private:
    // Closes sock whether or not a request was served. Handlers that want to end a connection
    // therefore only shut it down: closing it there would close the number twice, perhaps hitting
    // a newer connection.
    bool process_and_close_socket(socket_t sock) override {
        bool ok = false;
        pollfd fds[2] = {{sock, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        int n;
        do n = ::poll(fds, 2, static_cast<int>(keep_alive_timeout_sec_ * 1000));
        while (n < 0 && errno == EINTR);
        // The stop signal wins when both are ready. Then, as after a time-out, the connection is
        // closed without an answer.
        if (n > 0 && fds[1].revents == 0 && (fds[0].revents & POLLIN) != 0) {
            // The library keeps time-outs as seconds plus microseconds: 5 s and 250000 us become
            // 5250 ms.
            ConnectionStream stream(sock, static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                                    static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
            // Valid only during process_request. Descriptor numbers are reused after close, so a
            // stale one could name another connection.
            t_connectionSocket = sock;
            bool closed = false;
            ok = process_request(stream, true, closed, nullptr);
            t_connectionSocket = -1;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    int stopFd_;
};

}  // namespace

std::optional<std::string> TestServer::Request::Header(std::string_view name) const {
    // Stays empty when no header matches, which is distinct from a header with an empty value. Two
    // matches "a" and "b" give "a, b".
    std::optional<std::string> joined;
    for (const auto& [k, v] : headers) {
        if (!EqualsNoCase(k, name)) continue;
        if (joined) *joined += ", " + v;
        else joined = v;
    }
    return joined;
}

engine::Bytes TestServer::Pattern(std::size_t n) {
    engine::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = PatternByte(i);
    return b;
}

// Used by the test's threads and the handler threads at once. mutex guards behaviours,
// defaultBehaviour, records and requestCount; options and port are fixed once the constructor is
// done and are read without it.
class TestServer::Impl {
public:
    explicit Impl(Options o);
    ~Impl();
    void Stop();

    Options options;
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::string, Behaviour, std::less<>> behaviours;
    std::optional<Behaviour> defaultBehaviour;
    std::deque<Request> records;
    std::size_t requestCount = 0;
    std::atomic<std::size_t> disconnects{0};
    std::atomic<std::uint64_t> pacedAllowance{0};

private:
    // Why Wait returned. Timeout means carry on; the other two end the response, and callers count
    // ClientGone as a disconnect.
    enum class Wake { Timeout, Stopped, ClientGone };
    // What a shaped response keeps between provider calls. It is held by a shared_ptr because the
    // callback outlives Respond and is stored in a std::function, which must be copyable.
    struct Shaped {
        Behaviour behaviour;
        Body body;
        int socket = -1;
        std::uint64_t limit = 0;  // bytes sent before the stall or the drop
        bool dropAtLimit = false;
    };

    void Dispatch(const httplib::Request& req, httplib::Response& res);
    void Record(const httplib::Request& req);
    void Echo(const httplib::Request& req, httplib::Response& res);
    void StaticFile(const httplib::Request& req, httplib::Response& res);
    void Respond(const httplib::Request& req, httplib::Response& res, int status, Body body, std::string contentType);
    Behaviour BehaviourFor(const std::string& path) const;

    bool SendShaped(Shaped& s, std::uint64_t offset, std::size_t length, httplib::DataSink& sink);
    bool SendSlow(Shaped& s, std::uint64_t offset, httplib::DataSink& sink);
    bool HoldOrDrop(Shaped& s);
    // Up to want bytes of the paced allowance, waiting while it is empty; 0 when the client
    // went away or the server stops.
    std::size_t TakePaced(Shaped& s, std::size_t want);
    Wake Wait(int socket, int timeoutMs);

    // Must be declared before server_, whose initialiser copies it: members are initialised in
    // order of declaration.
    int stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    HttpServer server_{stopFd_};
    std::thread thread_;
    fs::path root_;
    std::atomic<bool> stopping_{false};
    bool stopped_ = false;
};

// Binding happens here and not on the accept thread, so that a failure throws to the caller and
// port is known on return. The failure paths close stopFd_ themselves, because the destructor does
// not run when a constructor throws.
TestServer::Impl::Impl(Options o) : options(std::move(o)) {
    if (!options.root.empty()) {
        try {
            root_ = host::serve::ServedRoot(options.root);
        } catch (...) {
            if (stopFd_ >= 0) ::close(stopFd_);
            throw;
        }
    }
    if (stopFd_ < 0) throw engine::IOError("cannot create the server's stop signal");

    host::serve::ReuseAddressOnly(server_);
    // How long a new connection may take to send its request.
    server_.set_keep_alive_timeout(2);
    server_.set_payload_max_length(MaxPayload);
    server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // The request object is the server's own, non-const one; only the media type is masked.
        auto& headers = const_cast<httplib::Request&>(req).headers;
        for (auto& [k, v] : headers)
            if (EqualsNoCase(k, "Content-Type") && StartsWith(v, "multipart/")) v.insert(0, RawMarker);
        // Unhandled lets the library go on to read the body and route the request, now with the
        // masked header.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    host::serve::RouteEveryMethod(server_, [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); });

    // bind_to_any_port returns the port it picked, bind_to_port just success or failure; both
    // failures arrive at the check below as -1.
    port = options.port == 0 ? server_.bind_to_any_port(options.host)
                             : (server_.bind_to_port(options.host, options.port) ? options.port : -1);
    if (port <= 0) {
        ::close(stopFd_);
        throw engine::IOError("cannot listen on " + options.host + ":" + std::to_string(options.port));
    }
    server_.WidenBacklog();
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Stop only works once the accept loop runs; wait for it (it starts at once).
    for (long i = 0; i < 100'000'000 && !server_.is_running() && thread_.joinable(); ++i) std::this_thread::yield();
}

// Stop joins the accept thread, and the library's listen call returns only after its workers have
// ended, so no handler still polls stopFd_ when it is closed.
TestServer::Impl::~Impl() {
    Stop();
    ::close(stopFd_);
}

// The flag and the signal must come before the join: a stalled handler would otherwise hold it up
// until its client left. A repeated call, such as the destructor's after an explicit Stop, returns
// at once.
void TestServer::Impl::Stop() {
    if (stopped_) return;
    stopped_ = true;
    stopping_.store(true);
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(stopFd_, &one, sizeof one);  // stays readable: wakes every waiter
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

// Returns a copy, so a response keeps the behaviour it began with while the test changes the map.
// A path's entry replaces the default as a whole: if the default is paced and the entry sets only
// a status, that path is not paced.
TestServer::Behaviour TestServer::Impl::BehaviourFor(const std::string& path) const {
    std::lock_guard lock(mutex);
    auto it = behaviours.find(path);
    if (it != behaviours.end()) return it->second;
    return defaultBehaviour.value_or(Behaviour{});
}

// The record is built before the lock is taken, so copying a large body does not hold up other
// threads.
void TestServer::Impl::Record(const httplib::Request& req) {
    Request r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    for (const auto& [k, v] : req.headers) {
        if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;  // added by the server
        std::string value = v;
        if (EqualsNoCase(k, "Content-Type") && StartsWith(value, RawMarker)) value.erase(0, RawMarker.size());
        r.headers.emplace_back(k, std::move(value));
    }
    r.body.assign(req.body.begin(), req.body.end());
    std::lock_guard lock(mutex);
    records.push_back(std::move(r));
    // After 5000 requests the deque holds numbers 905 to 5000, while requestCount says 5000.
    if (records.size() > MaxRecords) records.pop_front();
    ++requestCount;
}

// Recording comes first, so that a test which has seen the answer, or the drop, also finds the
// request. A /bytes/, /status/ or /redirect/ path whose number does not fit falls through to the
// static files.
void TestServer::Impl::Dispatch(const httplib::Request& req, httplib::Response& res) {
    Record(req);
    const std::string& path = req.path;
    const bool read = req.method == "GET" || req.method == "HEAD";
    if (path == "/echo" || StartsWith(path, "/echo/")) return Echo(req, res);
    if (path == "/log" && req.method == "POST") return Respond(req, res, 200, Body::Text("ok"), "text/plain; charset=utf-8");
    if (read && StartsWith(path, "/bytes/")) {
        Body b;
        b.kind = Body::Kind::Pattern;
        // Only the size is stored and the bytes are copied from the table as they are sent, so a
        // huge n takes no extra memory.
        if (ParseNumber(std::string_view(path).substr(7), b.size))
            return Respond(req, res, 200, std::move(b), "application/octet-stream");
    }
    if (read && StartsWith(path, "/status/")) {
        int code = 0;
        if (ParseNumber(std::string_view(path).substr(8), code) && code >= 200 && code <= 599)
            return Respond(req, res, code, Body::Text(StatusBody(code)), "text/plain; charset=utf-8");
    }
    if (read && StartsWith(path, "/redirect/")) {
        // For "/redirect/2/a/b" this is "2/a/b": n is 2 and Location becomes "/redirect/1/a/b". At
        // n = 0 the target is "/a/b".
        std::string_view rest = std::string_view(path).substr(10);
        std::size_t slash = rest.find('/');
        int n = 0;
        if (slash != std::string_view::npos && ParseNumber(rest.substr(0, slash), n) && n >= 0) {
            std::string next = n == 0 ? std::string(rest.substr(slash)) : "/redirect/" + std::to_string(n - 1) + std::string(rest.substr(slash));
            res.set_header("Location", next);
            return Respond(req, res, 302, Body::Text(StatusBody(302)), "text/plain; charset=utf-8");
        }
    }
    if (read) return StaticFile(req, res);
    Respond(req, res, 404, Body::Text(StatusBody(404)), "text/plain; charset=utf-8");
}

void TestServer::Impl::Echo(const httplib::Request& req, httplib::Response& res) {
    // The callback takes the marker off again, so the client sees the media type it sent.
    const std::string echo = host::serve::EchoJson(req, [](std::string_view name, const std::string& value) {
        const bool masked = EqualsNoCase(name, "Content-Type") && StartsWith(value, RawMarker);
        return masked ? value.substr(RawMarker.size()) : value;
    });
    Respond(req, res, 200, Body::Text(echo), "application/json");
}

void TestServer::Impl::StaticFile(const httplib::Request& req, httplib::Response& res) {
    const auto full = host::serve::ResolveBelow(root_, req.path);
    std::shared_ptr<OpenFile> file = full ? OpenFile::Open(*full) : nullptr;
    if (!file) return Respond(req, res, 404, Body::Text(StatusBody(404)), "text/plain; charset=utf-8");
    Body b;
    b.kind = Body::Kind::File;
    // Read before the next line moves file away.
    b.size = file->size();
    b.file = std::move(file);
    Respond(req, res, 200, std::move(b), host::serve::MimeType(*full));
}

void TestServer::Impl::Respond(const httplib::Request& req, httplib::Response& res, int status, Body body, std::string contentType) {
    Behaviour b = BehaviourFor(req.path);
    if (b.dropBeforeHeaders) {
        int fd = t_connectionSocket;
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        res.status = 500;
        return;
    }
    if (b.redirectTo) {
        res.set_header("Location", *b.redirectTo);
        status = 302;
        body = Body::Text(StatusBody(302));
        contentType = "text/plain; charset=utf-8";
    } else if (b.body) {
        status = b.status != 0 ? b.status : 200;
        body = Body::Text(*b.body);
        contentType = "application/json";
    } else if (b.status != 0) {
        status = b.status;
        body = Body::Text(StatusBody(status));
        contentType = "text/plain; charset=utf-8";
    }
    res.status = status;
    if (b.etag && body.kind == Body::Kind::File && status == 200) {
        res.set_header("ETag", *b.etag);
        // "bytes=N-" is answered here, the rest of the file from N; the library slices nothing
        // (the request object is the server's own).
        const_cast<httplib::Request&>(req).ranges.clear();
        const std::string range = req.get_header_value("Range");
        const std::string ifRange = req.get_header_value("If-Range");
        std::uint64_t from = 0;
        if (StartsWith(range, "bytes=") && range.back() == '-' && (ifRange.empty() || ifRange == *b.etag) &&
            ParseNumber(std::string_view(range).substr(6, range.size() - 7), from) && from < body.size) {
            res.status = status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size - 1) + "/" +
                                                std::to_string(body.size));
            body.start = from;
            body.size -= from;
        }
    }
    if (b.announcedLength) {
        auto shared = std::make_shared<Body>(std::move(body));
        res.set_content_provider(static_cast<std::size_t>(*b.announcedLength), contentType,
                                 [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     char* buf = ChunkBuffer();
                                     std::size_t n = shared->Read(offset, buf, std::min(length, Chunk));
                                     return n > 0 && sink.write(buf, n);  // past the body: the connection closes
                                 });
        return;
    }
    const bool shaped = b.bytesPerSecond > 0 || b.stallAfter || b.dropAfter || b.paced;
    if (!shaped) {
        if (body.kind == Body::Kind::Text) {
            res.set_content(body.text, contentType);
            return;
        }
        auto shared = std::make_shared<Body>(std::move(body));
        res.set_content_provider(static_cast<std::size_t>(shared->size), contentType,
                                 [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     char* buf = ChunkBuffer();
                                     std::size_t n = shared->Read(offset, buf, std::min(length, Chunk));
                                     return n > 0 && sink.write(buf, n);
                                 });
        return;
    }
    auto s = std::make_shared<Shaped>();
    s->behaviour = b;
    s->socket = t_connectionSocket;
    s->limit = body.size;
    if (b.stallAfter && *b.stallAfter < s->limit) s->limit = *b.stallAfter;
    if (b.dropAfter && *b.dropAfter <= s->limit) {
        s->limit = *b.dropAfter;
        s->dropAtLimit = true;
    }
    const std::uint64_t size = body.size;
    s->body = std::move(body);
    if (b.bytesPerSecond > 0) {
        res.set_chunked_content_provider(contentType, [this, s](std::size_t offset, httplib::DataSink& sink) {
            return SendSlow(*s, offset, sink);
        });
    } else {
        res.set_content_provider(static_cast<std::size_t>(size), contentType,
                                 [this, s](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     return SendShaped(*s, offset, length, sink);
                                 });
    }
}

// Sends one piece per call. With a limit of 300000 in a larger body the pieces are 262144 and
// 37856 bytes, and the call at offset 300000 goes to HoldOrDrop.
bool TestServer::Impl::SendShaped(Shaped& s, std::uint64_t offset, std::size_t length, httplib::DataSink& sink) {
    if (offset >= s.limit) return HoldOrDrop(s);
    char* buf = ChunkBuffer();
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({length, Chunk, s.limit - offset}));
    // Pacing may shorten the piece. At 0 the response ends, and TakePaced has already counted a
    // client that left.
    if (s.behaviour.paced && (want = TakePaced(s, want)) == 0) return false;
    std::size_t n = s.body.Read(offset, buf, want);
    if (n == 0) return false;
    if (!sink.write(buf, n)) {
        ++disconnects;
        return false;
    }
    return true;
}

bool TestServer::Impl::SendSlow(Shaped& s, std::uint64_t offset, httplib::DataSink& sink) {
    // Tested before the limit, so that a body without a lower limit finishes with done(), which
    // sends the closing chunk.
    if (offset >= s.body.size) {
        sink.done();
        return true;
    }
    if (offset >= s.limit) return HoldOrDrop(s);
    const std::uint64_t rate = s.behaviour.bytesPerSecond;
    // A tenth of a second's worth. A rate of 50000 gives 5000 bytes and a wait of 100 ms; a rate
    // of 5 gives the minimum of 1 byte and 200 ms. The wait follows from n, so pieces cut down to
    // Chunk keep the rate.
    std::uint64_t piece = std::max<std::uint64_t>(1, rate / 10);
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({piece, Chunk, s.limit - offset}));
    // The first piece goes out without a wait.
    if (offset > 0) {
        int waitMs = static_cast<int>(std::max<std::uint64_t>(1, n * 1000 / rate));
        Wake w = Wait(s.socket, waitMs);
        if (w == Wake::ClientGone) ++disconnects;
        if (w != Wake::Timeout) return false;
    }
    if (s.behaviour.paced && (n = TakePaced(s, n)) == 0) return false;
    char* buf = ChunkBuffer();
    n = s.body.Read(offset, buf, n);
    if (n == 0) return false;
    if (!sink.write(buf, n)) {
        ++disconnects;
        return false;
    }
    return true;
}

// Returns false either way, which makes the library give up the response. A drop made here is not
// counted as a client disconnect.
bool TestServer::Impl::HoldOrDrop(Shaped& s) {
    if (s.dropAtLimit) {
        if (s.socket >= 0) ::shutdown(s.socket, SHUT_RDWR);
        return false;
    }
    // Stalled: the connection stays open and silent until the client leaves or the server stops.
    if (Wait(s.socket, -1) == Wake::ClientGone) ++disconnects;
    return false;
}

// want must be above 0, as 0 is the sign to give up. Returns as soon as there is anything to take:
// with 100 bytes left and 4096 wanted, it takes 100.
std::size_t TestServer::Impl::TakePaced(Shaped& s, std::size_t want) {
    for (;;) {
        std::uint64_t left = pacedAllowance.load();
        if (left > 0) {
            const std::uint64_t take = std::min<std::uint64_t>(left, want);
            // Several responses draw on the allowance at once. The exchange succeeds only if it is
            // still left, so no byte is granted twice and the unsigned count cannot wrap below 0.
            if (pacedAllowance.compare_exchange_weak(left, left - take)) return static_cast<std::size_t>(take);
            continue;
        }
        // Checks the allowance again every millisecond while watching the client and the stop.
        Wake w = Wait(s.socket, 1);
        if (w == Wake::ClientGone) ++disconnects;
        if (w != Wake::Timeout) return 0;
    }
}

// Sleeps up to timeoutMs (-1: without end), or less if the server stops or the client leaves.
// Stopped takes precedence over ClientGone, so stopping the server does not add disconnects here.
TestServer::Impl::Wake TestServer::Impl::Wait(int socket, int timeoutMs) {
    if (stopping_.load()) return Wake::Stopped;
    // POLLRDHUP reports that the client closed its sending side, without reading any bytes. With
    // no socket (-1) only the stop signal is polled.
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {socket, POLLRDHUP, 0}};
    for (;;) {
        int n = ::poll(fds, socket >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Wake::Timeout;
        if (fds[0].revents != 0 || stopping_.load()) return Wake::Stopped;
        return Wake::ClientGone;
    }
}

// ---- TestServer ----

TestServer::TestServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

TestServer::TestServer(std::string root) : TestServer(Options{std::move(root)}) {}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
TestServer::~TestServer() = default;

int TestServer::port() const { return impl_->port; }

const std::string& TestServer::host() const { return impl_->options.host; }

std::string TestServer::Url(std::string_view path) const {
    // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" becomes
    // "[::1]".
    std::string h = impl_->options.host.find(':') != std::string::npos ? "[" + impl_->options.host + "]" : impl_->options.host;
    return "http://" + h + ":" + std::to_string(impl_->port) + std::string(path);
}

namespace {

// A response that withholds its bytes on purpose (a stall, or paced by the test) is a peer the
// simulated clock must not wait ten seconds for: the process takes the short stall time.
void NoteDeliberateStall(const TestServer::Behaviour& b) {
    if (b.stallAfter || b.paced) engine::Lockstep::SetStallSeconds(engine::Lockstep::ShortStallSeconds);
}

}  // namespace

void TestServer::SetBehaviour(const std::string& path, const Behaviour& behaviour) {
    NoteDeliberateStall(behaviour);
    std::lock_guard lock(impl_->mutex);
    impl_->behaviours[path] = behaviour;
}

void TestServer::SetDefaultBehaviour(const Behaviour& behaviour) {
    NoteDeliberateStall(behaviour);
    std::lock_guard lock(impl_->mutex);
    impl_->defaultBehaviour = behaviour;
}

// Leaves the records, the counts and the paced allowance as they are.
void TestServer::ClearBehaviours() {
    std::lock_guard lock(impl_->mutex);
    impl_->behaviours.clear();
    impl_->defaultBehaviour.reset();
}

std::optional<TestServer::Request> TestServer::LastRequest() const {
    std::lock_guard lock(impl_->mutex);
    if (impl_->records.empty()) return std::nullopt;
    // A copy made under the lock; a reference could dangle once a handler thread drops old
    // records.
    return impl_->records.back();
}

std::optional<TestServer::Request> TestServer::LastRequest(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    // Searches from the back, so the newest match wins.
    for (auto it = impl_->records.rbegin(); it != impl_->records.rend(); ++it)
        if (it->path == path) return *it;
    return std::nullopt;
}

std::vector<TestServer::Request> TestServer::Requests(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Request> out;
    // Oldest first, and limited to the records still held.
    for (const auto& r : impl_->records)
        if (r.path == path) out.push_back(r);
    return out;
}

std::size_t TestServer::RequestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requestCount;
}

std::size_t TestServer::ClientDisconnects() const { return impl_->disconnects.load(); }

// Adds to what is left; waiting responses notice within about a millisecond.
void TestServer::AllowPacedBytes(std::uint64_t bytes) { impl_->pacedAllowance.fetch_add(bytes); }

std::uint64_t TestServer::PacedBytesLeft() const { return impl_->pacedAllowance.load(); }

void TestServer::Stop() { impl_->Stop(); }

}  // namespace testsupport
