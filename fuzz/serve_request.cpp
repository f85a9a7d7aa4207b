// The content server's reading of a request ("quillbay serve", host::ContentServer): Range
// (one range, several, suffixes, unsatisfiable), If-Range, If-Match, If-None-Match,
// If-Modified-Since and If-Unmodified-Since with their entity tags and HTTP dates, over a real
// loopback connection to a server in this process serving one file of 1000 bytes, through
// libcurl as the app fetches (one handle, so the connection is kept between inputs). The input:
// one byte (bit 0: HEAD instead of GET), then the six header values separated by "\n" (an
// empty one is not sent).
//
// Checked: the answer is one of 200, 206, 304, 412 and 416; a 200 to GET is the whole file; a
// single-range 206 names its range inside the file and carries exactly those bytes; a
// several-range 206 is multipart/byteranges; 304 and HEAD answers have no body, a 412 only its
// status line.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>
#include <cstring>
#include <vector>

#include <curl/curl.h>

#include "app/ContentServer.h"
#include "app/serve/FileServing.h"
#include "fuzz/FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

std::string FileBytes() {
    std::string s(1000, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

struct Reply {
    long status = 0;
    std::string body;
    std::string contentType;
    std::string contentRange;
    bool hasContentRange = false;
};

struct Served {
    Served() {
        // The media types' table, which the server's threads read, is made first so that it is
        // torn down after the server at exit (static objects go in the reverse order).
        host::serve::MimeType("res_1.zip");
        const fs::path root = fuzz::Sandbox::Root() / "served";
        fs::create_directories(root);
        std::ofstream(root / "res_1.zip", std::ios::binary) << FileBytes();
        // An hour old: its Last-Modified stands for its content.
        fs::last_write_time(root / "res_1.zip", fs::file_time_type::clock::now() - std::chrono::hours(1));
        host::ContentServer::Options o;
        o.root = root.string();
        server = std::make_unique<host::ContentServer>(o);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        curl = curl_easy_init();
        url = server->Url("/res_1.zip");
    }
    static std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* self) {
        static_cast<Reply*>(self)->body.append(data, size * n);
        return size * n;
    }
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* self) {
        auto* r = static_cast<Reply*>(self);
        std::string line(data, size * n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        auto value = [&](const char* name) -> std::optional<std::string> {
            const std::size_t len = std::strlen(name);
            if (line.size() < len || strncasecmp(line.c_str(), name, len) != 0) return std::nullopt;
            return line.substr(len);
        };
        if (line.rfind("HTTP/", 0) == 0) *r = Reply{};  // a new answer's head
        if (auto v = value("Content-Type: ")) r->contentType = *v;
        if (auto v = value("Content-Range: ")) {
            r->contentRange = *v;
            r->hasContentRange = true;
        }
        return size * n;
    }
    // One exchange; false when it did not complete.
    bool Fetch(bool head, const std::vector<std::string>& headers, Reply& reply) {
        curl_slist* list = nullptr;
        for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOBODY, head ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
        const CURLcode rc = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
        curl_slist_free_all(list);
        return rc == CURLE_OK;
    }
    ~Served() {
        curl_easy_cleanup(curl);
        server.reset();  // joins its threads
    }
    std::unique_ptr<host::ContentServer> server;
    CURL* curl = nullptr;
    std::string url;
};

bool ParseSpan(const std::string& range, std::size_t& first, std::size_t& last) {
    unsigned long long a = 0, b = 0, total = 0;
    if (std::sscanf(range.c_str(), "bytes %llu-%llu/%llu", &a, &b, &total) != 3 || total != 1000) return false;
    first = static_cast<std::size_t>(a);
    last = static_cast<std::size_t>(b);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    static Served served;
    static const std::string file = FileBytes();
    if (size < 1) return 0;
    const bool head = (data[0] & 1) != 0;
    static const char* const names[] = {"Range", "If-Range", "If-Match", "If-None-Match", "If-Modified-Since",
                                        "If-Unmodified-Since"};
    std::vector<std::string> headers;
    std::string_view rest = fuzz::ToText(data + 1, size - 1);
    for (const char* name : names) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string value;
        for (char c : rest.substr(0, end))
            if (c != '\r' && c != '\0') value += c;
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Leading and trailing blanks are no part of a header value.
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(value.begin());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        if (!value.empty()) headers.push_back(std::string(name) + ": " + value);
    }
    Reply r;
    FUZZ_CHECK(served.Fetch(head, headers, r));
    const long status = r.status;
    FUZZ_CHECK(status == 200 || status == 206 || status == 304 || status == 412 || status == 416);
    if (head || status == 304) {
        FUZZ_CHECK(r.body.empty());
        return 0;
    }
    if (status == 412) FUZZ_CHECK(r.body == "412 Precondition Failed");
    if (status == 200) FUZZ_CHECK(r.body == file);
    if (status == 206) {
        if (r.contentType.rfind("multipart/byteranges", 0) == 0) {
            FUZZ_CHECK(r.body.find("Content-Range: bytes ") != std::string::npos);
        } else {
            std::size_t first = 0, last = 0;
            FUZZ_CHECK(ParseSpan(r.contentRange, first, last));
            FUZZ_CHECK(first <= last && last < file.size());
            FUZZ_CHECK(r.body == file.substr(first, last - first + 1));
        }
    }
    if (status == 416 && r.hasContentRange) FUZZ_CHECK(r.contentRange == "bytes */1000");
    return 0;
}
