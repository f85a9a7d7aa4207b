#pragma once
// One HTTP exchange through libcurl, the client the shell itself uses, for tests that check
// what a server sends byte for byte (status, headers, body).
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Reply {
    bool ok = false;  // the exchange completed
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case; the last of repeated ones
    std::string body;
    std::string Header(const std::string& lowerCaseName) const {
        auto it = headers.find(lowerCaseName);
        return it == headers.end() ? std::string() : it->second;
    }
};

// method "GET", "HEAD" or any other; body, when given, is sent as it is. The path goes out as
// given (no ".." folding); the exchange gives up after 10 seconds.
Reply Fetch(const std::string& url, const Headers& headers = {}, const std::string& method = "GET",
            const std::string* body = nullptr);

}  // namespace testsupport
