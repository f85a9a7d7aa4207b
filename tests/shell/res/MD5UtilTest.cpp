// MD5Util: the RFC 1321 test suite through every entry point, encodings, and file hashing.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Errors.h"
#include "shell/res/MD5Util.h"

namespace fs = std::filesystem;
using Framework::MD5Util;

namespace {

// Checks digests against known values, first for strings and byte arrays and then for files, whose
// digest must equal that of the same bytes in memory. The string tests share this table, and one
// of them picks "abc" by its position, so new entries belong at the end. Unsupported encodings and
// unreadable files must raise the engine's own error types.
const std::pair<std::string, const char*> kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {"你好", "7eca689f0d3389d9dea66ae112e5cfd7"},  // hashed as its UTF-8 bytes
};

TEST(MD5UtilTest, KnownDigestsThroughEveryEntryPoint) {
    for (const auto& [text, digest] : kVectors) {
        EXPECT_EQ(MD5Util::Hash(text), digest) << text;
        EXPECT_EQ(MD5Util::Hash("UTF-8", text), digest) << text;
        EXPECT_EQ(MD5Util::HashBytes(engine::ToBytes(text)), digest) << text;
    }
    // The reused engine carries nothing from one digest to the next.
    EXPECT_EQ(MD5Util::Hash("abc"), MD5Util::Hash("abc"));
    // The explicit length keeps the zero byte and what follows it. If hashing stopped at the zero,
    // the result would equal the digest of "a", which the next check rules out.
    EXPECT_EQ(MD5Util::Hash(std::string("a\0b", 3)).size(), 32u);
    EXPECT_NE(MD5Util::Hash(std::string("a\0b", 3)), MD5Util::Hash("a"));
}

TEST(MD5UtilTest, EncodingNames) {
    // Case, hyphen and underscore do not matter in the name. Other names are refused, including
    // the empty one and "ascii", though ASCII text has the same bytes in UTF-8.
    for (const char* name : {"utf-8", "UTF8", "Utf_8"}) EXPECT_EQ(MD5Util::Hash(name, "abc"), kVectors[2].second) << name;
    for (const char* name : {"", "latin1", "utf-16", "ascii"}) EXPECT_THROW(MD5Util::Hash(name, "abc"), engine::ArgumentError) << name;
}

TEST(MD5UtilTest, FileDigestMatchesTheBytesDigestAcrossBlockBoundaries) {
    // The process id and test name keep parallel runs out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("qb-md5-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    // A fixed seed gives the same data on each run, so a failing size can be repeated.
    std::mt19937 rng(1);
    // Empty, one byte, exactly 65536, one more than that, and 3145745 bytes, which is 17 past a
    // multiple of 65536.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 16, (std::size_t{1} << 16) + 1,
                             (std::size_t{3} << 20) + 17}) {
        engine::Bytes data(size);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        const fs::path file = dir / ("f" + std::to_string(size));
        // The temporary stream closes at the end of this statement, so the data is on file before
        // HashFile opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(size));
        EXPECT_EQ(MD5Util::HashFile(file.string()), MD5Util::HashBytes(data)) << size;
    }
    // Caught by hand instead of with EXPECT_THROW because the message must contain the path.
    try {
        MD5Util::HashFile((dir / "missing").string());
        FAIL() << "a missing file must raise";
    } catch (const engine::IOError& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "missing").string()), std::string::npos);
    }
    EXPECT_THROW(MD5Util::HashFile(dir.string()), engine::IOError);  // a directory cannot be read
    fs::remove_all(dir);
}

}  // namespace
