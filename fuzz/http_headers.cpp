// The headers of an update archive's HTTP response (ArchiveDownloadSink::Open: the status,
// Content-Range of a continued download, Content-Length, the ETag or Last-Modified validator
// kept in the partial download's note), then the body. The input: the status (one byte: 200,
// 206, 0 for file:, or another), the kept bytes and the archive's size (two bytes each), the
// body's length (one byte), then "Name: value" header lines.
//
// Checked: a response that is taken continues the kept bytes only as a 206 whose
// Content-Range begins at them and names no other total; any refusal says why; the body never
// runs past the archive's size; a note is only written beside a response that is taken, and
// holds the url, the digest and a validator from the headers.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "fuzz/FuzzSupport.h"
#include "shell/update/ArchiveDownloadSink.h"

namespace fs = std::filesystem;

namespace {

std::string HeaderValue(const std::vector<engine::DownloadSink::Header>& headers, const std::string& lowerName) {
    for (const auto& [k, v] : headers) {
        std::string lower = k;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower == lowerName) return v;
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietLog();
    if (size < 6) return 0;
    static const long statuses[] = {200, 206, 0, 203, 204, 299, 304, 206};
    const long status = statuses[data[0] & 7];
    const std::uint64_t kept = (static_cast<std::uint64_t>(data[1]) << 8) | data[2];
    const std::uint64_t archiveSize = (static_cast<std::uint64_t>(data[3]) << 8) | data[4];
    const std::size_t bodyLength = data[5] * 7u;
    std::vector<engine::DownloadSink::Header> headers;
    const std::string_view rest = fuzz::ToText(data + 6, size - 6);
    for (std::size_t at = 0; at < rest.size();) {
        std::size_t end = rest.find('\n', at);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view line = rest.substr(at, end - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        at = end + 1;
    }

    const fs::path folder = fuzz::Sandbox::Root() / "staging";
    fs::create_directories(folder);
    const std::string partial = (folder / "partial.qba").string();
    const std::string note = (folder / "partial.json").string();
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << std::string(static_cast<std::size_t>(kept), 'k');
    }
    std::error_code ec;
    fs::remove(note, ec);
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    bool opened = false;
    {
        ResUpdate::ArchiveDownloadSink sink(partial, note, "http://127.0.0.1/res_1.qba", md5, kept, archiveSize);
        opened = sink.Open(status, headers);
        if (!opened) {
            FUZZ_CHECK(!sink.failure().empty());
        } else {
            const std::string range = HeaderValue(headers, "content-range");
            if (sink.continued()) {
                FUZZ_CHECK(status == 206 && kept > 0);
                FUZZ_CHECK(range.rfind("bytes " + std::to_string(kept) + "-", 0) == 0);
                FUZZ_CHECK(sink.size() == kept);
            } else {
                FUZZ_CHECK(sink.size() == 0);
            }
            const std::vector<std::uint8_t> body(bodyLength, 'b');
            const std::uint64_t before = sink.size();
            const bool wrote = sink.Write(std::span<const std::uint8_t>(body.data(), body.size()));
            FUZZ_CHECK(wrote == (before + bodyLength <= archiveSize));
            FUZZ_CHECK(sink.size() <= archiveSize);
            FUZZ_CHECK(sink.Close(false) || !sink.failure().empty());
            FUZZ_CHECK(fs::file_size(partial, ec) <= archiveSize);
        }
    }
    if (fs::exists(note, ec)) {
        FUZZ_CHECK(opened);
        std::ifstream in(note, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const engine::Json j = engine::ParseJson(text);
        FUZZ_CHECK(j.value("url", "") == "http://127.0.0.1/res_1.qba" && j.value("md5", "") == md5);
        const std::string validator = j.value("validator", "");
        FUZZ_CHECK(!validator.empty());
        FUZZ_CHECK(validator == HeaderValue(headers, "etag") || validator == HeaderValue(headers, "last-modified"));
    }
    return 0;
}
