#pragma once
// Where the body of a WebRequest goes instead of the in-memory download buffer: a file written
// as the bytes arrive, a digest updated on the way, anything that must not hold the whole body
// in memory at once.
//
//   class ToFile : public engine::DownloadSink { ... };
//   auto request = std::make_shared<engine::WebRequest>(url);
//   request->SetDownloadSink(std::make_shared<ToFile>(path));
//   request->Send();
//
// Both calls run on the network loop's side (the network thread by default), one after the
// other and never at the same time. A request that is aborted or destroyed mid-transfer may
// still hand the sink a piece that was on its way: a sink that the main thread also touches
// guards itself, and refuses what comes after the main thread is done with it.
// Only the body of a successful response reaches the sink: for an HTTP status of 400 and above
// the body (its first 64 KiB) stays in the request's data() as the error's detail, and Open is
// never called. A file: transfer opens with status 0 and no headers.
//
// Returning false from either call ends the transfer at once with Result::DataProcessingError
// and the text of failure() as the request's error.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class DownloadSink {
public:
    using Header = std::pair<std::string, std::string>;

    virtual ~DownloadSink() = default;

    // The final response (after redirects) is about to deliver its body: its status and its
    // headers as received. Called once, also when the body is empty.
    virtual bool Open(long status, const std::vector<Header>& headers) = 0;
    // The next piece of the body, in order.
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
    // Why the last Open or Write returned false.
    virtual std::string failure() const = 0;
};

}  // namespace engine
