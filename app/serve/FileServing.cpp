/*
 * Turns request paths into open files and builds the plain answers that HTTP servers share. A
 * caller resolves its folder with ServedRoot, passes that root and a request path to ResolveBelow,
 * and can hand the result to OpenFile::Open, whose size and reads then come from one descriptor.
 * ResolveBelow needs a root that is already canonical, because it compares resolved paths step by
 * step. A path that names no file gives nullopt or nullptr, while a bad root throws.
 */
#include "app/serve/FileServing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "engine/core/Errors.h"
#include "engine/core/Json.h"

namespace host::serve {

namespace fs = std::filesystem;

namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "Status";
    }
}

std::string StatusBody(int status) { return std::to_string(status) + " " + Reason(status); }

std::string MimeType(const fs::path& path) {
    static const std::map<std::string, std::string> types = {
        {".txt", "text/plain; charset=utf-8"}, {".json", "application/json"}, {".html", "text/html; charset=utf-8"},
        {".lua", "text/plain; charset=utf-8"}, {".xml", "application/xml"},   {".png", "image/png"},
        {".jpg", "image/jpeg"},                {".jpeg", "image/jpeg"},       {".zip", "application/zip"},
        {".mp3", "audio/mpeg"},
    };
    auto it = types.find(path.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The size test comes first because this form of std::equal reads as many characters from b as
    // a holds, and would run past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

fs::path ServedRoot(const std::string& folder) {
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (folder.empty() || ec || !fs::is_directory(root)) throw engine::IOError("cannot serve \"" + folder + "\": not a folder");
    return root;
}

std::optional<fs::path> ResolveBelow(const fs::path& root, const std::string& path) {
    if (root.empty() || path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    // Dropping the leading slash matters: root / "/a.txt" would discard root and give "/a.txt",
    // while root / "a.txt" stays below it.
    const fs::path relative = fs::path(path).relative_path();
    for (const auto& step : relative)
        if (step == "..") return std::nullopt;
    std::error_code ec;
    const fs::path full = fs::canonical(root / relative, ec);
    if (ec) return std::nullopt;
    // Compared step by step, not as text: with root /srv/app, a link leading to /srv/app2/x stops
    // at app against app2 and is refused. The path "/" resolves to the root itself, passes this
    // test and is turned away as not a regular file.
    auto [rootEnd, fullIt] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (rootEnd != root.end() || !fs::is_regular_file(full, ec)) return std::nullopt;
    return full;
}

std::shared_ptr<OpenFile> OpenFile::Open(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Owning the descriptor before fstat means the early return below closes it through the
    // destructor.
    std::shared_ptr<OpenFile> file(new OpenFile(fd));
    // The status of the open file, so that what it says describes the bytes read.
    if (::fstat(fd, &file->status_) != 0 || !S_ISREG(file->status_.st_mode)) return nullptr;
    return file;
}

OpenFile::~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Loops because one pread may return less than asked. With a 10-byte file, offset 6 and n 8, the
// first call gives 4, the next 0, and the result is 4. An error after some bytes still returns
// those bytes.
std::size_t OpenFile::ReadAt(std::uint64_t offset, char* dst, std::size_t n) const {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd_, dst + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

std::string EchoJson(const httplib::Request& req, const HeaderValue& headerValue) {
    engine::Json headers = engine::Json::object();
    for (const auto& [k, v] : req.headers) {
        if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;  // added by the library
        const std::string value = headerValue ? headerValue(k, v) : v;
        if (headers.contains(k)) headers[k] = headers[k].get<std::string>() + ", " + value;
        else headers[k] = value;
    }
    const engine::Json j = {{"method", req.method}, {"path", req.path},  {"target", req.target},
                            {"headers", headers},   {"body", req.body}, {"bodySize", req.body.size()}};
    // Bytes that are not valid UTF-8 become the replacement character, where the default handler
    // would throw; bodySize still counts the body as received.
    return j.dump(-1, ' ', false, engine::Json::error_handler_t::replace);
}

// Has to run before the server binds, as the options are applied when its socket is created.
void ReuseAddressOnly(httplib::Server& server) {
    server.set_socket_options([](socket_t s) {
        int yes = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

// cpp-httplib sends HEAD to the Get handlers, so HEAD needs no line here. Handlers are tried in
// order of registration, so a narrower route has to be registered before this call.
void RouteEveryMethod(httplib::Server& server, const httplib::Server::Handler& handler) {
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
}

}  // namespace host::serve
