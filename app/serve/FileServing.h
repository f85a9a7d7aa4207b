#pragma once
// What the loopback HTTP servers share over cpp-httplib: the development content server of
// "quillbay serve" (app/ContentServer.h) and the tests' fault-injecting server
// (tests/support/TestServer.h). Each keeps its own routes and answers; this is the part that
// must behave the same in both: which file a request path names, how a served file is read,
// the plain status answers, the echo of a request, and how the listening socket is set up.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

namespace host::serve {

// The reason phrase of an HTTP status ("Status" for a code not listed).
const char* Reason(int status);
// "<code> <reason>": the body of a plain status answer.
std::string StatusBody(int status);
// The media type of a file, by its extension ("application/octet-stream" for others).
std::string MimeType(const std::filesystem::path& path);
bool EqualsNoCase(std::string_view a, std::string_view b);

// The folder to serve, resolved (symbolic links followed); engine::IOError when it is not one.
std::filesystem::path ServedRoot(const std::string& folder);
// The file a request path names below root (the resolved root): percent-decoded already, no ".."
// step, no NUL, a regular file whose resolved path (symbolic links followed) still lies below
// the root. Anything else is no file: nothing is served outside the root, and folders have no
// listings.
std::optional<std::filesystem::path> ResolveBelow(const std::filesystem::path& root, const std::string& path);

// A regular file opened for reading, shared by the content providers of one response and
// closed with the last of them. Reads go by offset, so providers need no position of their own.
class OpenFile {
public:
    // The file at path with its status; nullptr when it cannot be opened or is not a regular file.
    static std::shared_ptr<OpenFile> Open(const std::filesystem::path& path);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    const struct stat& status() const { return status_; }
    std::uint64_t size() const { return static_cast<std::uint64_t>(status_.st_size); }
    // Reads up to n bytes at offset into dst; fewer at the end of the file (or where it has
    // shrunk meanwhile), 0 past it or on a read error.
    std::size_t ReadAt(std::uint64_t offset, char* dst, std::size_t n) const;

private:
    explicit OpenFile(int fd) : fd_(fd) {}
    int fd_ = -1;
    struct stat status_ {};
};

// The echo answer: the request as the server received it, a JSON object {"method", "path",
// "target", "headers", "body", "bodySize"} (repeated headers joined by ", ", the addresses
// cpp-httplib adds left out). headerValue, when given, has the last word on each header value.
using HeaderValue = std::function<std::string(std::string_view name, const std::string& value)>;
std::string EchoJson(const httplib::Request& req, const HeaderValue& headerValue = {});

// SO_REUSEADDR only: cpp-httplib's default adds SO_REUSEPORT, which would let a second server
// share the port silently.
void ReuseAddressOnly(httplib::Server& server);
// The one handler of every method a client may send.
void RouteEveryMethod(httplib::Server& server, const httplib::Server::Handler& handler);

}  // namespace host::serve
