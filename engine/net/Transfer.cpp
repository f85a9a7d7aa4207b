#include "engine/net/Transfer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace engine::net {

namespace {

// Receive buffer of one easy handle. libcurl's 16 KiB default costs a callback and a system
// call per 16 KiB; 256 KiB keeps a loopback transfer well ahead of the disk-less baseline while
// an idle handle stays cheap (libcurl allocates the buffer per transfer).
constexpr long ReceiveBufferSize = 256 * 1024;

// The announced body length is trusted for reserving memory only up to this much.
constexpr curl_off_t MaxReserve = 1024LL * 1024 * 1024;

// With a download sink, this much of an error response's body is kept as its detail.
constexpr std::size_t MaxErrorBody = 64 * 1024;

}  // namespace

// Fresh memory costs a fault and a cleared page per 4 KiB the first time it is written, more
// than the loopback transfer itself; done on the network thread it would hold up the transfer.
// So a worker faults the reserved buffer in (one call per step) while the data arrives, never
// more than a few steps ahead of it, so an announced length that the body never reaches
// commits no memory.
void Transfer::StartPrefault() {
    constexpr std::size_t Step = 8u * 1024 * 1024;
    if (body.capacity() < 2 * Step) return;
#ifdef MADV_POPULATE_WRITE
    const auto begin = reinterpret_cast<std::uintptr_t>(body.data()) & ~std::uintptr_t{4095};
    const auto end = reinterpret_cast<std::uintptr_t>(body.data()) + body.capacity();
    try {
        prefault_ = std::thread([this, begin, end] {
            std::uintptr_t at = begin;
            while (at < end && !prefaultStop_.load(std::memory_order_relaxed)) {
                const std::uintptr_t ahead = begin + downloaded.load(std::memory_order_relaxed) + 3 * Step;
                if (at >= ahead) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
                const std::uintptr_t to = std::min(end, at + Step);
                if (::madvise(reinterpret_cast<void*>(at), to - at, MADV_POPULATE_WRITE) != 0) return;
                at = to;
            }
        });
    } catch (const std::system_error&) {
        // No thread: the pages are faulted in as they are written.
    }
#endif
}

void Transfer::StopPrefault() {
    prefaultStop_.store(true, std::memory_order_relaxed);
    if (prefault_.joinable()) prefault_.join();
}

namespace {

// Reserves room for the whole body of the announced length, once. A large buffer is backed by
// huge pages where the system offers them on request.
void ReserveBody(Bytes& body, curl_off_t length) {
    body.reserve(static_cast<std::size_t>(std::min(length, MaxReserve)));
    constexpr std::uintptr_t Huge = 2u * 1024 * 1024;
    if (body.capacity() < 4 * Huge) return;
    auto begin = reinterpret_cast<std::uintptr_t>(body.data());
    std::uintptr_t first = (begin + Huge - 1) & ~(Huge - 1);
    std::uintptr_t last = (begin + body.capacity()) & ~(Huge - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool HasHeader(const std::vector<WebRequest::Header>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

// Hosts that never go through a proxy: the proxy settings of the environment still apply to
// everything else.
const std::string& NoProxyList() {
    static const std::string list = [] {
        const char* env = std::getenv("no_proxy");
        if (!env || !*env) env = std::getenv("NO_PROXY");
        std::string s = env ? env : "";
        if (s == "*") return s;
        if (!s.empty()) s += ',';
        s += "localhost,127.0.0.1,::1";
        return s;
    }();
    return list;
}

// "HTTP/1.1 404 Not Found" as it came, or "HTTP 404" when the line has no reason phrase.
std::string StatusText(std::string_view statusLine, long code) {
    std::string_view line = Trim(statusLine);
    std::size_t sp1 = line.find(' ');
    if (sp1 != std::string_view::npos) {
        std::size_t sp2 = line.find(' ', sp1 + 1);
        if (sp2 != std::string_view::npos && !Trim(line.substr(sp2 + 1)).empty()) return std::string(line);
    }
    return "HTTP " + std::to_string(code);
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Reads the file at path in pieces of 64 KiB, handing each to take (false stops the read).
// sizeHint receives the file's size once it is open. Fails with an error text naming the path
// when the file cannot be read or is not a regular file (a folder, a device, a pipe: none of them
// has an end that can be trusted); a refusal by take returns false with error left empty.
template <class SizeHint, class Take>
bool ReadPieces(const std::string& path, SizeHint sizeHint, Take take, std::string& error) {
    // Without blocking: opening a pipe would otherwise wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = "Cannot read file \"" + path + "\": " + ErrnoText(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        const bool statted = ::fstat(fd, &st) == 0;
        ::close(fd);
        if (!statted) error = "Cannot read file \"" + path + "\": " + ErrnoText(err);
        else if (S_ISDIR(st.st_mode)) error = "Cannot read file \"" + path + "\": " + ErrnoText(EISDIR);
        else error = "Cannot read file \"" + path + "\": not a regular file";
        return false;
    }
    if (!sizeHint(st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0)) {
        ::close(fd);
        return false;
    }
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            error = "Cannot read file \"" + path + "\": " + ErrnoText(err);
            return false;
        }
        if (n == 0) break;
        if (!take(chunk, static_cast<std::size_t>(n))) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

std::string TooLargeText(std::uint64_t limit) { return "The response is larger than " + std::to_string(limit) + " bytes"; }

bool HasScheme(std::string_view url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url.front()))) return false;
    for (char c : url) {
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// The absolute URL a Location header leads to from base, as libcurl resolves it; empty when it
// cannot be resolved.
std::string ResolveAgainst(const char* base, const std::string& location) {
    CURLU* u = curl_url();
    if (!u) return {};
    std::string out;
    char* text = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base, 0) == CURLUE_OK && curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
        out = text;
    }
    curl_free(text);
    curl_url_cleanup(u);
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%20" style escapes decoded; empty when the text holds a malformed escape or none at all.
std::string PercentDecoded(const std::string& s) {
    std::string out;
    bool any = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        int hi = i + 1 < s.size() ? HexValue(s[i + 1]) : -1;
        int lo = i + 2 < s.size() ? HexValue(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return {};
        char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0') return {};
        out += c;
        i += 2;
        any = true;
    }
    return any ? out : std::string();
}

}  // namespace

Transfer::~Transfer() {
    StopPrefault();
    if (easy) curl_easy_cleanup(easy);
    if (headerList) curl_slist_free_all(headerList);
}

void Transfer::Fail(WebRequest::Result r, std::string text) {
    StopPrefault();
    result = r;
    error = std::move(text);
}

bool Transfer::Prepare(const std::vector<WebRequest::Header>& requestHeaders) {
    easy = curl_easy_init();
    if (!easy) {
        Fail(WebRequest::Result::DataProcessingError, "Cannot create a transfer");
        return false;
    }
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, WebRequest::MaxRedirects);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    set(CURLOPT_NOPROXY, NoProxyList().c_str());

    if (hasUploadBody || method == "POST") {
        static const char empty[] = "";
        const char* bytes = uploadBody.empty() ? empty : reinterpret_cast<const char*>(uploadBody.data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(uploadBody.size()));
        set(CURLOPT_POSTFIELDS, bytes);
        if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (method == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else {
        set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    auto append = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(headerList, line.c_str());
        if (!next) rc = CURLE_OUT_OF_MEMORY;
        else headerList = next;
    };
    for (const auto& [name, value] : requestHeaders) {
        // "Name;" is libcurl's way of sending a header with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    // No "Expect: 100-continue" round trip before large bodies unless the caller asks for it.
    if (!HasHeader(requestHeaders, "Expect")) append("Expect:");
    // libcurl would label a raw body as a URL-encoded form.
    if ((hasUploadBody || method == "POST") && !HasHeader(requestHeaders, "Content-Type"))
        append("Content-Type: application/octet-stream");
    set(CURLOPT_HTTPHEADER, headerList);

    if (rc != CURLE_OK) {
        Fail(WebRequest::Result::DataProcessingError, curl_easy_strerror(rc));
        return false;
    }
    return true;
}

void Transfer::ReadFile() {
    Bytes bytes;
    std::uint64_t total = 0;
    auto sizeHint = [&](std::uint64_t size) {
        expected.store(size, std::memory_order_relaxed);
        if (!AnnouncedLengthFits(size)) return false;
        if (sink) {
            sinkOpen = true;
            // The file's size stands where a response would announce its length.
            if (!sink->Open(0, {{"Content-Length", std::to_string(size)}})) {
                sinkError = sink->failure();
                return false;
            }
        } else if (keepBody) {
            bytes.reserve(static_cast<std::size_t>(size));
        }
        return true;
    };
    auto take = [&](const std::uint8_t* data, std::size_t n) {
        if (maxBody > 0 && total + n > maxBody) {
            // The file grew after it was opened.
            limitError = TooLargeText(maxBody);
            return false;
        }
        if (sink) {
            if (!sink->Write(std::span<const std::uint8_t>(data, n))) {
                sinkError = sink->failure();
                return false;
            }
        } else if (keepBody) {
            bytes.insert(bytes.end(), data, data + n);
        }
        total += n;
        downloaded.store(total, std::memory_order_relaxed);
        return true;
    };
    std::string failure;
    bool ok = ReadPieces(url, sizeHint, take, failure);
    if (!ok && sinkError.empty() && limitError.empty() && !sinkOpen && url.find('%') != std::string::npos) {
        // A "file:" URL may carry its path percent-encoded; the literal path wins when it exists.
        std::string decoded = PercentDecoded(url);
        std::string ignored;
        if (!decoded.empty() && ReadPieces(decoded, sizeHint, take, ignored)) ok = true;
    }
    if (!ok) {
        if (!limitError.empty()) Fail(WebRequest::Result::DataProcessingError, limitError);
        else if (!sinkError.empty()) Fail(WebRequest::Result::DataProcessingError, sinkError);
        else Fail(WebRequest::Result::ConnectionError, std::move(failure));
        return;
    }
    expected.store(total, std::memory_order_relaxed);
    if (keepBody && !sink) body = std::move(bytes);
    result = WebRequest::Result::Success;
}

void Transfer::Complete(CURLcode code) {
    StopPrefault();
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
    curl_off_t sent = 0;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK && sent > 0)
        uploaded.store(static_cast<std::uint64_t>(sent), std::memory_order_relaxed);
    if (!redirectError.empty()) {
        Fail(WebRequest::Result::ConnectionError, redirectError);
    } else if (!limitError.empty()) {
        Fail(WebRequest::Result::DataProcessingError, limitError);
    } else if (!sinkError.empty()) {
        Fail(WebRequest::Result::DataProcessingError, sinkError);
    } else if (code != CURLE_OK) {
        std::string_view text = errorBuffer[0] ? std::string_view(errorBuffer) : std::string_view(curl_easy_strerror(code));
        Fail(WebRequest::Result::ConnectionError, std::string(Trim(text)));
    } else if (responseCode >= 400) {
        Fail(WebRequest::Result::ProtocolError, StatusText(statusLine, responseCode));
    } else if (sink && !sawBody && !OpenSink(responseCode)) {
        // An empty body still opens the sink, which may refuse the response.
        Fail(WebRequest::Result::DataProcessingError, sinkError);
    } else {
        result = WebRequest::Result::Success;
    }
}

bool Transfer::OpenSink(long status) {
    if (status >= 400) return true;  // the body is the error's detail, not the download
    sinkOpen = true;
    if (sink->Open(status, responseHeaders)) return true;
    sinkError = sink->failure();
    if (sinkError.empty()) sinkError = "The download sink refused the response";
    return false;
}

bool Transfer::SinkWrite(const std::uint8_t* data, std::size_t n) {
    if (sinkOpen) {
        if (sink->Write(std::span<const std::uint8_t>(data, n))) return true;
        sinkError = sink->failure();
        if (sinkError.empty()) sinkError = "The download sink refused the body";
        return false;
    }
    if (keepBody && body.size() < MaxErrorBody) body.insert(body.end(), data, data + std::min(n, MaxErrorBody - body.size()));
    return true;
}

std::size_t Transfer::OnWrite(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::size_t n = size * count;
    if (!t->sawBody) {
        t->sawBody = true;
        curl_off_t length = -1;
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
            // An error body is limited as well unless a sink keeps only its start.
            if ((status < 400 || !t->sink) && !t->AnnouncedLengthFits(static_cast<std::uint64_t>(length))) return 0;
            t->expected.store(static_cast<std::uint64_t>(length), std::memory_order_relaxed);
            if (t->keepBody && !t->sink) {
                try {
                    ReserveBody(t->body, length);
                    t->StartPrefault();
                } catch (const std::bad_alloc&) {
                    // Too large to hold at once: the buffer grows as the body arrives.
                }
            }
        }
        if (t->sink && !t->OpenSink(status)) return 0;  // libcurl ends the transfer with a write error
        t->headerStatus = status;
    }
    if (t->maxBody > 0 && (t->headerStatus < 400 || !t->sink) && t->downloaded.load(std::memory_order_relaxed) + n > t->maxBody) {
        t->limitError = TooLargeText(t->maxBody);
        return 0;
    }
    if (t->sink) {
        if (!t->SinkWrite(reinterpret_cast<const std::uint8_t*>(data), n)) return 0;
    } else if (t->keepBody) {
        try {
            // Growing past the reservation moves the buffer: the worker must be done with it.
            if (t->body.size() + n > t->body.capacity()) t->StopPrefault();
            t->body.insert(t->body.end(), reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + n);
        } catch (const std::bad_alloc&) {
            return 0;  // libcurl ends the transfer with a write error
        }
    }
    t->downloaded.fetch_add(n, std::memory_order_relaxed);
    return n;
}

std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    std::size_t n = size * count;
    // A refused header ends the transfer (libcurl takes the short count as a write error).
    return static_cast<Transfer*>(self)->HeaderLine(std::string_view(data, n)) ? n : 0;
}

bool Transfer::AnnouncedLengthFits(std::uint64_t length) {
    if (maxBody == 0 || length <= maxBody) return true;
    limitError = TooLargeText(maxBody);
    return false;
}

std::string Transfer::CheckRedirect(std::string_view location) {
    std::string target(location);
    if (!HasScheme(target)) {
        char* current = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
        target = current ? ResolveAgainst(current, target) : std::string();
        if (target.empty()) return "Redirect to " + std::string(location) + " refused: it cannot be resolved";
    }
    std::string reason;
    try {
        reason = redirectCheck(target);
    } catch (const std::exception& e) {
        reason = e.what();
        if (reason.empty()) reason = "the check failed";
    }
    return reason.empty() ? std::string() : "Redirect to " + target + " refused: " + reason;
}

bool Transfer::HeaderLine(std::string_view raw) {
    if (raw.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirect or an interim 1xx): its headers replace the last.
        statusLine = std::string(Trim(raw));
        responseHeaders.clear();
        headerStatus = 0;
        if (std::size_t sp = statusLine.find(' '); sp != std::string::npos) headerStatus = std::strtol(statusLine.c_str() + sp + 1, nullptr, 10);
        return true;
    }
    if (Trim(raw).empty()) return true;
    if ((raw.front() == ' ' || raw.front() == '\t') && !responseHeaders.empty()) {
        responseHeaders.back().second += ' ';
        responseHeaders.back().second += Trim(raw);
        return true;
    }
    std::size_t colon = raw.find(':');
    if (colon == std::string_view::npos) return true;
    responseHeaders.emplace_back(std::string(Trim(raw.substr(0, colon))), std::string(Trim(raw.substr(colon + 1))));
    const auto& [name, value] = responseHeaders.back();
    // Every hop is checked before libcurl follows it: libcurl reads the Location of a 3xx
    // (except 304) once the headers are in, so refusing here means no request goes there.
    if (redirectCheck && headerStatus >= 300 && headerStatus < 400 && headerStatus != 304 && EqualsNoCase(name, "Location")) {
        redirectError = CheckRedirect(value);
        if (!redirectError.empty()) return false;
    }
    if (maxBody > 0 && headerStatus >= 200 && headerStatus < 300 && EqualsNoCase(name, "Content-Length")) {
        // Refused before the body: nothing of it is received.
        char* end = nullptr;
        const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
        if (end != value.c_str() && !AnnouncedLengthFits(length)) return false;
    }
    return true;
}

int Transfer::OnProgress(void* self, curl_off_t dlTotal, curl_off_t, curl_off_t, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(self);
    if (ulNow > 0) t->uploaded.store(static_cast<std::uint64_t>(ulNow), std::memory_order_relaxed);
    if (dlTotal > 0) t->expected.store(static_cast<std::uint64_t>(dlTotal), std::memory_order_relaxed);
    return 0;
}

}  // namespace engine::net
