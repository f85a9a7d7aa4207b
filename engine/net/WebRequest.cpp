/*
 * Turns the settings of a web request into a Transfer, hands that to the network loop, and keeps
 * what comes back. Setters work until Send, which sorts the URL into a file read or an HTTP
 * transfer and starts it. From then on transfer_ is the running half: the byte counters are read
 * through it until TakeOutcome, for a finished transfer, or FinishHere, for one ended early,
 * copies its numbers into the request and lets it go. Both set done_, after which the request
 * answers from its own fields.
 */
#include "engine/net/WebRequest.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/net/NetLoop.h"
#include "engine/net/Transfer.h"

namespace engine {

namespace {

// Folds ASCII letters alone and ignores the locale, which is what header names and URL schemes
// need; bytes of UTF-8 text pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The size test must come first: std::equal is given no end for b and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// HTTP token characters (method and header names).
bool IsToken(std::string_view s) {
    // An empty name has no bad character for the loop to find, so it is refused here.
    if (s.empty()) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

// The path a "file:" URL or plain absolute path names; empty when the URL is something else.
// Throws nothing: a "file:" URL that names no local absolute path yields an error text instead.
struct FileTarget {
    bool isFile = false;
    std::string path;
    std::string error;
};

FileTarget ResolveFileTarget(const std::string& url) {
    FileTarget t;
    // A plain path is taken exactly as given; the slash collapsing below applies to "file:" URLs
    // alone.
    if (!url.empty() && url.front() == '/') {
        t.isFile = true;
        t.path = url;
        return t;
    }
    if (!StartsWithNoCase(url, "file:")) return t;
    t.isFile = true;
    std::string_view rest = std::string_view(url).substr(5);
    if (rest.rfind("//", 0) == 0) {
        // "file://host/path": only an empty host or localhost is this machine. "file:////abs"
        // (an absolute path appended to "file:///") has an empty host as well.
        std::string_view afterSlashes = rest.substr(2);
        std::size_t slash = afterSlashes.find('/');
        std::string_view host = afterSlashes.substr(0, slash);
        if (!host.empty() && !EqualsNoCase(host, "localhost")) {
            t.error = "Unsupported file URL \"" + url + "\": host \"" + std::string(host) + "\" is not this machine";
            return t;
        }
        rest = slash == std::string_view::npos ? std::string_view() : afterSlashes.substr(slash);
    }
    // Catches relative forms such as "file:a.txt" as well as a host with no path. isFile stays
    // true, so the caller reports the error instead of trying the URL over HTTP.
    if (rest.empty() || rest.front() != '/') {
        t.error = "Unsupported file URL \"" + url + "\": the path is not absolute";
        return t;
    }
    // Repeated leading slashes collapse into one. The path is appended to the slash rather than
    // built with operator+, whose inlined copy g++ 12 misreads as overlapping at -O3.
    std::size_t first = rest.find_first_not_of('/');
    t.path = "/";
    // A path of nothing but slashes has no first other character and stays "/".
    if (first != std::string_view::npos) t.path.append(rest.substr(first));
    return t;
}

// The URL as it goes on the wire: bytes that may never appear in a URL (blanks, control
// characters, non-ASCII, and "<>\\^`{|} and the double quote) are percent-encoded, the way
// browsers send what users type. Everything else, "%" escapes included, stays as given.
std::string WireUrl(const std::string& url) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    // The unsigned type matters: a signed char would make bytes from 0x80 up negative, and the
    // shift below would index outside hex. A blank (0x20) becomes "%20", and the UTF-8 pair C3 A9
    // becomes "%C3%A9".
    for (unsigned char c : url) {
        bool escape = c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
        if (!escape) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 0x0F];
    }
    return out;
}

}  // namespace

WebRequest::WebRequest(std::string url, std::string method) : url_(std::move(url)), method_(std::move(method)) {
    // Checks the member, because the parameter has already been moved from.
    if (!IsToken(method_)) throw ArgumentError("invalid HTTP method \"" + method_ + "\"");
}

WebRequest::~WebRequest() {
    // transfer_ is set only between Send and the end of the request, so an unsent or finished one
    // has nothing to cancel. The loop holds the address of this request from Start, hence the
    // cancel before the object goes.
    if (transfer_ && net::NetLoop::Exists()) net::NetLoop::Instance().Cancel(transfer_);
}

// Guards each setter and Send itself; what names the calling method in the error text. Finishing
// does not clear sent_, so a finished request cannot be changed or sent again.
void WebRequest::RequireNotSent(const char* what) const {
    if (sent_) throw InvalidOperationError(std::string(what) + ": the request has been sent already");
}

void WebRequest::SetDownloadBuffer(bool keep) {
    RequireNotSent("SetDownloadBuffer");
    keepBody_ = keep;
}

void WebRequest::SetDownloadSink(std::shared_ptr<DownloadSink> sink) {
    RequireNotSent("SetDownloadSink");
    sink_ = std::move(sink);
}

void WebRequest::SetMaxBodySize(std::uint64_t bytes) {
    RequireNotSent("SetMaxBodySize");
    maxBody_ = bytes;
}

void WebRequest::SetRedirectCheck(RedirectCheck check) {
    RequireNotSent("SetRedirectCheck");
    redirectCheck_ = std::move(check);
}

void WebRequest::SetUploadBody(Bytes body) {
    RequireNotSent("SetUploadBody");
    uploadBody_ = std::move(body);
    hasUploadBody_ = true;
}

void WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    RequireNotSent("SetRequestHeader");
    if (!IsToken(name)) throw ArgumentError("invalid header name \"" + std::string(name) + "\"");
    // The explicit length of 3 keeps the NUL in the search set; built from the bare literal, the
    // view would stop before it. A line break let through here could start a header line of its
    // own.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw ArgumentError("the value of header \"" + std::string(name) + "\" holds a line break or NUL");
    if (EqualsNoCase(name, "Content-Length") || EqualsNoCase(name, "Transfer-Encoding"))
        throw ArgumentError("header \"" + std::string(name) + "\" is set by the transfer itself");
    // Surrounding blanks are not part of a header value.
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // A repeated name replaces the value in place, so the header keeps its position and the
    // spelling it was first given.
    for (auto& h : requestHeaders_) {
        if (EqualsNoCase(h.first, name)) {
            h.second = std::string(value);
            return;
        }
    }
    requestHeaders_.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> WebRequest::GetRequestHeader(std::string_view name) const {
    for (const auto& h : requestHeaders_)
        if (EqualsNoCase(h.first, name)) return h.second;
    return std::nullopt;
}

void WebRequest::SetTimeout(int seconds) {
    RequireNotSent("SetTimeout");
    if (seconds < 0) throw ArgumentOutOfRangeError("the time-out must not be negative");
    timeout_ = seconds;
}

AsyncOperation& WebRequest::Send() {
    RequireNotSent("Send");
    sent_ = true;
    // Time-outs count from here: with a time-out of 10, a request sent at 5.0 has run out once the
    // clock reads 15.0.
    sendTime_ = Time::RealtimeSinceStartup();

    auto t = std::make_shared<net::Transfer>();
    t->method = method_;
    t->keepBody = keepBody_;
    // The settings are copied, not moved, so the getters still answer while the transfer runs. All
    // of them must be in place before Start, since the loop may read them from its own thread
    // afterwards.
    t->sink = sink_;
    t->maxBody = maxBody_;
    t->redirectCheck = redirectCheck_;
    FileTarget file = ResolveFileTarget(url_);
    if (file.isFile) {
        t->kind = net::Transfer::Kind::File;
        t->url = file.path;
        // Fail fills the outcome at once, but the transfer still goes through Start below.
        if (!file.error.empty()) t->Fail(Result::ConnectionError, file.error);
    } else {
        t->kind = net::Transfer::Kind::Http;
        t->url = WireUrl(url_);
        t->uploadBody = uploadBody_;
        t->hasUploadBody = hasUploadBody_;
        t->Prepare(requestHeaders_);
    }

    // A transfer refused before it started (bad URL for a file, set-up failure) still ends on a
    // tick, like every other outcome.
    transfer_ = t;
    net::NetLoop::Instance().Start(t, this);
    return *this;
}

void WebRequest::Abort() {
    // Makes a late or repeated Abort harmless: an outcome already taken is not overwritten, and an
    // unsent request stays sendable.
    if (!sent_ || done_) return;
    FinishHere(Result::ConnectionError, AbortedError);
}

// Clears the body and headers after the abort; result, error text, status and byte counts stay
// readable.
void WebRequest::Dispose() {
    Abort();
    body_ = Bytes();
    responseHeaders_ = {};
}

// Ends the request at once, without waiting for an outcome from the loop. Nothing but the counters
// is taken from the transfer, so the status stays 0 and the body and headers stay empty.
void WebRequest::FinishHere(Result result, std::string error) {
    if (transfer_) {
        // The counters are saved before the transfer is dropped, because uploadedBytes and
        // downloadedBytes fall back to these copies once transfer_ is null.
        uploaded_ = transfer_->uploaded.load(std::memory_order_relaxed);
        downloaded_ = transfer_->downloaded.load(std::memory_order_relaxed);
        expected_ = transfer_->expected.load(std::memory_order_relaxed);
        net::NetLoop::Instance().Cancel(transfer_);
        transfer_.reset();
    }
    result_ = result;
    error_ = std::move(error);
    done_ = true;
}

// Moves the strings, headers and body out of t, which must have ended: its outcome fields belong
// to the loop until then.
void WebRequest::TakeOutcome(net::Transfer& t) {
    result_ = t.result;
    error_ = std::move(t.error);
    responseCode_ = t.responseCode;
    responseHeaders_ = std::move(t.responseHeaders);
    body_ = std::move(t.body);
    uploaded_ = t.uploaded.load(std::memory_order_relaxed);
    downloaded_ = t.downloaded.load(std::memory_order_relaxed);
    expected_ = t.expected.load(std::memory_order_relaxed);
    done_ = true;
    // Comes last because t may be the very object transfer_ holds, and this could release its
    // final reference.
    transfer_.reset();
}

std::uint64_t WebRequest::uploadedBytes() const {
    return transfer_ ? transfer_->uploaded.load(std::memory_order_relaxed) : uploaded_;
}

std::uint64_t WebRequest::downloadedBytes() const {
    return transfer_ ? transfer_->downloaded.load(std::memory_order_relaxed) : downloaded_;
}

float WebRequest::downloadProgress() const {
    if (done_) return 1.0f;
    if (!transfer_) return 0.0f;
    std::uint64_t total = transfer_->expected.load(std::memory_order_relaxed);
    // An unknown length reads as no progress, which also avoids dividing by zero.
    if (total == 0) return 0.0f;
    std::uint64_t got = transfer_->downloaded.load(std::memory_order_relaxed);
    // The division is done in double, as float cannot hold large byte counts exactly: 512 of 2048
    // bytes gives 0.25. The cap covers a body that brings more than was announced.
    return std::min(1.0f, static_cast<float>(static_cast<double>(got) / static_cast<double>(total)));
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    // Stays empty when no header matches, so a missing header differs from one with an empty
    // value. Two matching headers "a" and "b" give "a, b", in order of arrival.
    std::optional<std::string> joined;
    for (const auto& h : responseHeaders_) {
        if (!EqualsNoCase(h.first, name)) continue;
        if (joined) *joined += ", " + h.second;
        else joined = h.second;
    }
    return joined;
}

void WebRequest::SetNetworkThread(bool on) { net::NetLoop::Instance().SetThreaded(on); }

bool WebRequest::UsesNetworkThread() { return net::NetLoop::Instance().threaded(); }

// Asks Exists first, so that counting does not call for a loop when there is none; the answer is
// then 0.
std::size_t WebRequest::InFlightCount() { return net::NetLoop::Exists() ? net::NetLoop::Instance().InFlight() : 0; }

}  // namespace engine
