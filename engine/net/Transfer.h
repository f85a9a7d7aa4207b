#pragma once
// One transfer of a WebRequest as the network loop sees it: the easy handle and its buffers,
// the live byte counters and, once it has ended, the outcome. A WebRequest builds it on the
// main thread, hands it to NetLoop and gets it back through the loop's completion queue, so the
// fields are grouped by who may touch them when:
//   - request fields: written on the main thread before the hand-over, read-only afterwards;
//   - outcome fields: written by the loop while the transfer runs, read by the main thread only
//     after the completion hand-over (a mutex orders the two);
//   - live counters: atomics, written by the loop, read by the main thread at any time;
//   - owner: main thread only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "engine/core/Bytes.h"
#include "engine/net/WebRequest.h"

namespace engine::net {

class Transfer {
public:
    enum class Kind { Http, File };

    Transfer() = default;
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Builds the easy handle for an HTTP transfer from the request fields. On failure the
    // outcome is filled and false is returned.
    bool Prepare(const std::vector<WebRequest::Header>& requestHeaders);
    // Reads the file of a File transfer into the outcome (network loop).
    void ReadFile();
    // Fills the outcome from the finished easy handle (network loop).
    void Complete(CURLcode code);
    // Ends a transfer that never reached the loop or was refused by it.
    void Fail(WebRequest::Result result, std::string text);

    // Request fields.
    Kind kind = Kind::Http;
    std::string url;   // HTTP: the URL; File: the path to read
    std::string method;
    Bytes uploadBody;
    bool hasUploadBody = false;
    bool keepBody = true;
    std::shared_ptr<DownloadSink> sink;  // takes the body instead of the buffer when set
    std::uint64_t maxBody = 0;           // the most body bytes taken (0: no limit)
    WebRequest::RedirectCheck redirectCheck;  // asked before each redirect is followed
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;

    // Main thread only.
    WebRequest* owner = nullptr;

    // Outcome.
    WebRequest::Result result = WebRequest::Result::InProgress;
    std::string error;
    long responseCode = 0;
    std::string statusLine;
    std::vector<WebRequest::Header> responseHeaders;
    Bytes body;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool sawBody = false;
    bool sinkOpen = false;   // the sink takes this response's body
    std::string sinkError;   // why the sink refused the body; the transfer's error then
    std::string limitError;     // why the response was refused as too large
    std::string redirectError;  // why a redirect was refused
    long headerStatus = 0;      // the status of the response whose headers are arriving

    // Live counters.
    std::atomic<std::uint64_t> uploaded{0};
    std::atomic<std::uint64_t> downloaded{0};
    std::atomic<std::uint64_t> expected{0};  // announced body length, 0 when unknown
    std::atomic<bool> ended{false};          // set by the loop when it queues the outcome

    // The worker that faults the reserved body buffer in ahead of the data (network loop).
    void StartPrefault();
    void StopPrefault();

private:
    std::thread prefault_;
    std::atomic<bool> prefaultStop_{false};

    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
    // false when the header refuses the response (limitError set).
    bool HeaderLine(std::string_view line);
    // Why the redirect to location may not be followed; empty when it may.
    std::string CheckRedirect(std::string_view location);
    // The announced length of a body over maxBody refuses it (limitError set).
    bool AnnouncedLengthFits(std::uint64_t length);
    // Opens the sink for the current response; false (with sinkError set) when it refuses.
    bool OpenSink(long status);
    // Hands bytes to the open sink, or keeps the start of an error body; false when the sink
    // refuses them.
    bool SinkWrite(const std::uint8_t* data, std::size_t n);
};

}  // namespace engine::net
