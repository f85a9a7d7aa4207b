#pragma once
// A loopback port that accepts connections into its backlog and never answers: requests to it
// wait until their own time-out or abort.
#include <string>
#include <string_view>

namespace testsupport {

class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(std::string_view path = "/wait") const;

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
