// The sink an archive download writes to: the validator of the response (ETag, else
// Last-Modified) that the partial download's note keeps for the next start's If-Range, on real
// files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "shell/update/ArchiveDownloadSink.h"
#include "tests/support/TempDir.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ArchiveDownloadSinkTest, TheNoteKeepsOnlyAValidatorThatCanBeSentBack) {
    struct Case {
        const char* what;
        std::vector<engine::DownloadSink::Header> headers;
        std::string validator;  // empty: no note
    };
    const std::string date = "Sun, 03 Jan 2027 10:00:00 GMT";
    const Case cases[] = {
        {"a strong entity tag", {{"ETag", "\"v1\""}, {"Last-Modified", date}}, "\"v1\""},
        {"a weak one gives way to the date", {{"ETag", "W/\"v1\""}, {"Last-Modified", date}}, date},
        // Bytes that are not UTF-8 made the note's JSON encoding throw on the network thread,
        // which ended the app.
        {"an entity tag that is not UTF-8", {{"ETag", "\"\xff\xfe\""}, {"Last-Modified", date}}, date},
        {"control characters", {{"ETag", "\"a\r\nX-Injected: 1\""}}, ""},
        {"a date that is not UTF-8 either", {{"ETag", "\"\xc3\""}, {"Last-Modified", "\xff"}}, ""},
        {"none", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir("sink");
        const std::string partial = dir.str() + "/partial.qba";
        const std::string note = dir.str() + "/partial.json";
        ResUpdate::ArchiveDownloadSink sink(partial, note, "http://127.0.0.1/res_1.qba", "00", 0, 4);
        ASSERT_TRUE(sink.Open(200, c.headers)) << sink.failure();
        const std::uint8_t body[4] = {1, 2, 3, 4};
        EXPECT_TRUE(sink.Write(body));
        EXPECT_TRUE(sink.Close(false));
        EXPECT_EQ(std::filesystem::file_size(partial), 4u);
        if (c.validator.empty()) {
            EXPECT_FALSE(std::filesystem::exists(note));
        } else {
            ASSERT_TRUE(std::filesystem::exists(note));
            EXPECT_EQ(engine::ParseJson(ReadText(note)).value("validator", ""), c.validator);
        }
    }
}

}  // namespace
