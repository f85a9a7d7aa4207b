// The content server's reading of a request ("quillbay serve", host::ContentServer): Range
// (one range, several, suffixes, unsatisfiable), If-Range, If-Match, If-None-Match,
// If-Modified-Since and If-Unmodified-Since with their entity tags and HTTP dates, over a real
// loopback connection to a server in this process serving one file of 1000 bytes. The input:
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
#include <string>

#include <httplib.h>

#include "app/ContentServer.h"
#include "fuzz/FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

std::string FileBytes() {
    std::string s(1000, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

struct Served {
    Served() {
        const fs::path root = fuzz::Sandbox::Root() / "served";
        fs::create_directories(root);
        std::ofstream(root / "res_1.zip", std::ios::binary) << FileBytes();
        // An hour old: its Last-Modified stands for its content.
        fs::last_write_time(root / "res_1.zip", fs::file_time_type::clock::now() - std::chrono::hours(1));
        host::ContentServer::Options o;
        o.root = root.string();
        server = std::make_unique<host::ContentServer>(o);
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        client->set_keep_alive(true);
        client->set_read_timeout(10, 0);
    }
    std::unique_ptr<host::ContentServer> server;
    std::unique_ptr<httplib::Client> client;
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
    httplib::Headers headers;
    std::string_view rest = fuzz::ToText(data + 1, size - 1);
    for (const char* name : names) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string value;
        for (char c : rest.substr(0, end))
            if (c != '\r' && c != '\0') value += c;
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!value.empty()) headers.emplace(name, value);
    }
    httplib::Result r = head ? served.client->Head("/res_1.zip", headers) : served.client->Get("/res_1.zip", headers);
    FUZZ_CHECK(r);
    const int status = r->status;
    FUZZ_CHECK(status == 200 || status == 206 || status == 304 || status == 412 || status == 416);
    if (head || status == 304) {
        FUZZ_CHECK(r->body.empty());
        return 0;
    }
    if (status == 412) FUZZ_CHECK(r->body == "412 Precondition Failed");
    if (status == 200) FUZZ_CHECK(r->body == file);
    if (status == 206) {
        const std::string type = r->get_header_value("Content-Type");
        if (type.rfind("multipart/byteranges", 0) == 0) {
            FUZZ_CHECK(r->body.find("Content-Range: bytes ") != std::string::npos);
        } else {
            std::size_t first = 0, last = 0;
            FUZZ_CHECK(ParseSpan(r->get_header_value("Content-Range"), first, last));
            FUZZ_CHECK(first <= last && last < file.size());
            FUZZ_CHECK(r->body == file.substr(first, last - first + 1));
        }
    }
    if (status == 416 && r->has_header("Content-Range")) FUZZ_CHECK(r->get_header_value("Content-Range") == "bytes */1000");
    return 0;
}
