#pragma once
// A web request: one HTTP(S) transfer over libcurl, or one file read, observed across frames.
//
//   auto req = std::make_shared<engine::WebRequest>(url, "POST");
//   req->SetUploadBody(body);
//   req->SetRequestHeader("Content-Type", "application/json");
//   req->SetTimeout(10);
//   req->Send();
//   ... every frame: if (req->IsDone()) { req->error(), req->responseCode(), req->data() ... }
//
// Transfers run on the process's one network loop (NetLoop). By default that loop lives on a
// network thread that keeps libcurl's buffers drained while the main thread is busy with its
// frame; the main thread picks up finished transfers and checks time-outs once per frame in a
// tick registered with engine::FrameSystems. So a request's state only changes inside
// FrameSystems::RunAll (or in Abort), never in the middle of a frame. Live byte counters are the
// exception: they move as bytes arrive.
//
// URLs: "http:" and "https:" (redirects and certificates as libcurl does by default: TLS peers
// are verified, redirects are followed up to MaxRedirects, and only to http/https). Bytes that
// never belong in a URL (blanks, control characters, non-ASCII, "<>\^`{|} and '"') go out
// percent-encoded; url() stays as given. A plain
// absolute path ("/data/a.txt") or a "file:" URL ("file:/a", "file:///a", "file:////a",
// "file://localhost/a") is read from disk instead and completes on a later tick; a missing file,
// or anything that is not a regular file (a folder, a device, a pipe), is an error that names
// the path. Other schemes fail with an error text.
//
// Outcome: HTTP statuses of 400 and above are errors ("HTTP/1.1 404 Not Found", or "HTTP 404"
// when the server gave no reason phrase); the body and headers stay readable. Transport
// failures carry libcurl's error text. The whole-request time-out (SetTimeout, seconds, 0 = none)
// is measured on engine::Time::RealtimeSinceStartup, so it follows the simulated clock.
//
// A WebRequest is used on the main thread only. Destroying it mid-transfer cancels the
// transfer; the loop removes the easy handle on its own side.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Bytes.h"
#include "engine/net/DownloadSink.h"

namespace engine {

namespace net {
class NetLoop;
class Transfer;
}  // namespace net

class WebRequest : public AsyncOperation {
public:
    enum class Result {
        InProgress,           // not sent, or running
        Success,
        ConnectionError,      // transport failure, time-out, abort, unreadable file
        ProtocolError,        // HTTP status >= 400
        DataProcessingError,  // the request could not be set up (bad header list, ...), its
                              // download sink refused the body, or the body passed its limit
    };
    using Header = std::pair<std::string, std::string>;
    // Asked on the network loop's side before a redirect is followed, with the absolute URL it
    // leads to: empty lets the transfer follow it, any other text refuses it (the transfer
    // ends with ConnectionError and "Redirect to <url> refused: <text>", and no request goes
    // to that URL).
    using RedirectCheck = std::function<std::string(const std::string& url)>;

    static constexpr long MaxRedirects = 5;
    static constexpr const char* TimeoutError = "Request timeout";
    static constexpr const char* AbortedError = "Request aborted";

    explicit WebRequest(std::string url, std::string method = "GET");
    ~WebRequest() override;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const std::string& url() const { return url_; }
    const std::string& method() const { return method_; }

    // --- Set-up, before Send (afterwards each throws InvalidOperationError) ---
    // Keep the body in memory (the default). Without the buffer the body is counted, not kept.
    void SetDownloadBuffer(bool keep);
    bool hasDownloadBuffer() const { return keepBody_; }
    // Hands the body of a successful response to sink as it arrives instead of keeping it (see
    // DownloadSink.h): memory stays bounded whatever the body's size, and data() holds only the
    // start of an error response's body. Null goes back to the download buffer.
    void SetDownloadSink(std::shared_ptr<DownloadSink> sink);
    const std::shared_ptr<DownloadSink>& downloadSink() const { return sink_; }
    // The raw request body, sent as it is. Without a "Content-Type" header it goes out as
    // "application/octet-stream".
    void SetUploadBody(Bytes body);
    const Bytes& uploadBody() const { return uploadBody_; }
    // Sets or replaces (names compare case-insensitively) one request header. A name must be an
    // HTTP token, a value must not hold CR, LF or NUL; "Content-Length" and "Transfer-Encoding"
    // belong to the transfer itself. Violations throw ArgumentError.
    void SetRequestHeader(std::string_view name, std::string_view value);
    std::optional<std::string> GetRequestHeader(std::string_view name) const;
    const std::vector<Header>& requestHeaders() const { return requestHeaders_; }
    // The most body bytes a successful response may bring (0, the default: no limit). A
    // response that announces more (Content-Length, or a file's size) is refused before its
    // first byte, one that sends more is ended as soon as it passes the limit; either ends with
    // DataProcessingError and "The response is larger than <n> bytes".
    void SetMaxBodySize(std::uint64_t bytes);
    std::uint64_t maxBodySize() const { return maxBody_; }
    // Each redirect hop is shown to check before it is followed (see RedirectCheck); none by
    // default. A check that throws refuses the hop.
    void SetRedirectCheck(RedirectCheck check);
    // Whole-request time-out in seconds; 0 (the default) waits as long as it takes.
    void SetTimeout(int seconds);
    int timeout() const { return timeout_; }

    // --- Running ---
    // Starts the transfer; the returned operation is this request. Sending twice throws
    // InvalidOperationError.
    AsyncOperation& Send();
    // Ends a running transfer now: done, error "Request aborted". Does nothing otherwise.
    void Abort();
    // Aborts a running transfer and frees the body and headers.
    void Dispose();

    bool isSent() const { return sent_; }
    bool IsDone() const override { return done_; }
    float Progress() const override { return downloadProgress(); }

    // --- Outcome ---
    Result result() const { return result_; }
    // Empty while running and on success.
    const std::string& error() const { return error_; }
    std::uint64_t uploadedBytes() const;
    std::uint64_t downloadedBytes() const;
    // Body bytes received over the announced length: 1 when done, 0 while the length is unknown.
    float downloadProgress() const;
    // The final HTTP status (after redirects); 0 before a response and for files.
    long responseCode() const { return responseCode_; }
    const std::vector<Header>& responseHeaders() const { return responseHeaders_; }
    // The header's value; repeated headers are joined with ", ".
    std::optional<std::string> GetResponseHeader(std::string_view name) const;
    // The body received (available once done).
    const Bytes& data() const { return body_; }
    std::string text() const { return std::string(body_.begin(), body_.end()); }

    // --- The network loop ---
    // Runs transfers on the network thread (the default) or on the main thread inside the frame
    // tick. Only while no transfer is in flight; otherwise InvalidOperationError.
    static void SetNetworkThread(bool on);
    static bool UsesNetworkThread();
    // Transfers sent and not yet done.
    static std::size_t InFlightCount();

private:
    friend class net::NetLoop;
    enum class Source { Http, File, Invalid };

    void RequireNotSent(const char* what) const;
    void TakeOutcome(net::Transfer& t);
    void FinishHere(Result result, std::string error);
    bool TimedOut(double now) const { return timeout_ > 0 && now - sendTime_ >= timeout_; }

    std::string url_;
    std::string method_;
    Bytes uploadBody_;
    bool hasUploadBody_ = false;
    bool keepBody_ = true;
    std::shared_ptr<DownloadSink> sink_;
    std::uint64_t maxBody_ = 0;
    RedirectCheck redirectCheck_;
    std::vector<Header> requestHeaders_;
    int timeout_ = 0;

    bool sent_ = false;
    bool done_ = false;
    double sendTime_ = 0.0;
    std::shared_ptr<net::Transfer> transfer_;  // while running

    Result result_ = Result::InProgress;
    std::string error_;
    long responseCode_ = 0;
    std::uint64_t uploaded_ = 0;
    std::uint64_t downloaded_ = 0;
    std::uint64_t expected_ = 0;
    std::vector<Header> responseHeaders_;
    Bytes body_;
};

}  // namespace engine
