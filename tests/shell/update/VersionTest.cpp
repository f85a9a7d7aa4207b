/*
 * Checks how a Version is read from JSON, held in memory and written back, how sizes are summed
 * over a range of entries, and how two version strings are compared. A typical test gives Decode a
 * text, then looks at the fields, the entries reached by index and the text from Encode, so
 * reading and writing check one another. Tests that expect a refusal from Decode also look at what
 * is left in the object, because a failed Decode must not change it. Two shared texts serve as the
 * base: a server file with its keys in loose order, and the exact text Encode gives for it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/core/Errors.h"
#include "engine/core/Text.h"
#include "engine/log/Log.h"
#include "shell/update/Version.h"

namespace {

using Framework::ResVersion;
using Framework::Version;

// The input is untidy on purpose: the keys are not in the order Encode writes, "extra" and
// "comment" are unknown keys, the first entry has no forceUpdate, and the second size does not fit
// in 32 bits.
const char* kServerFile = R"({
  "appUrl": "https://store/应用",
  "resVersions": [
    {"md5": "aa11", "url": "res/1.2.0.1.zip", "version": "1.2.0.1", "size": 1048576, "extra": 1},
    {"version": "1.2.0.2", "url": "res/1.2.0.2.zip", "md5": "bb22", "size": 3000000000, "forceUpdate": true}
  ],
  "version": "1.2.0",
  "comment": "dropped on writing",
  "resUrl": "https://cdn/quillbay",
  "forceUpdate": true,
  "foreceVersion": "1.1.0"
})";

// Compared byte for byte, so key order, the lack of spaces, and unescaped slashes and non-ASCII
// characters are part of the contract. The first entry gains "forceUpdate":false, which the input
// leaves out.
const char* kServerFileEncoded =
    R"({"version":"1.2.0","resUrl":"https://cdn/quillbay","forceUpdate":true,"foreceVersion":"1.1.0",)"
    R"("appUrl":"https://store/应用","resVersions":[)"
    R"({"version":"1.2.0.1","url":"res/1.2.0.1.zip","md5":"aa11","size":1048576,"forceUpdate":false},)"
    R"({"version":"1.2.0.2","url":"res/1.2.0.2.zip","md5":"bb22","size":3000000000,"forceUpdate":true}]})";

// The count is checked with ASSERT so that a mismatch leaves this helper before the loop asks b
// for an index it does not have, which would raise IndexError. That ASSERT ends only the helper;
// the calling test goes on.
void ExpectSameFields(const Version& a, const Version& b) {
    EXPECT_EQ(a.appUrl, b.appUrl);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.resUrl, b.resUrl);
    EXPECT_EQ(a.foreceVersion, b.foreceVersion);
    EXPECT_EQ(a.forceUpdate, b.forceUpdate);
    ASSERT_EQ(a.resVersionCount(), b.resVersionCount());
    for (int i = 0; i < a.resVersionCount(); ++i) {
        const ResVersion &x = *a.GetResVersion(i), &y = *b.GetResVersion(i);
        EXPECT_EQ(x.version, y.version);
        EXPECT_EQ(x.url, y.url);
        EXPECT_EQ(x.md5, y.md5);
        EXPECT_EQ(x.size, y.size);
        EXPECT_EQ(x.forceUpdate, y.forceUpdate);
    }
}

TEST(Version, DecodesAFileAndWritesItBackInFixedOrderWithoutUnknownKeys) {
    Version v;
    v.Decode(kServerFile);
    EXPECT_EQ(v.version, "1.2.0");
    EXPECT_EQ(v.resUrl, "https://cdn/quillbay");
    EXPECT_TRUE(v.forceUpdate);
    EXPECT_EQ(v.foreceVersion, "1.1.0");
    EXPECT_EQ(v.appUrl, "https://store/应用");
    ASSERT_EQ(v.resVersionCount(), 2);
    EXPECT_EQ(v.GetResVersion(0)->size, 1048576);
    EXPECT_FALSE(v.GetResVersion(0)->forceUpdate);
    EXPECT_EQ(v.GetResVersion(1)->size, 3000000000LL);  // above the 32-bit range, kept whole
    EXPECT_TRUE(v.GetResVersion(1)->forceUpdate);

    EXPECT_EQ(v.Encode(), kServerFileEncoded);

    // Decoding the written text and encoding it once more must give the same text, which shows
    // that the output is itself valid input and that nothing drifts over repeated round trips.
    Version again;
    again.Decode(v.Encode());
    ExpectSameFields(again, v);
    EXPECT_EQ(again.Encode(), kServerFileEncoded);
}

TEST(Version, OptionalKeysDefaultAndAreWrittenAsFalseAndEmpty) {
    // An optional key may be absent or explicitly null; both forms must end in the same defaults
    // and the same written text.
    for (const char* text : {R"({"version":"1.0.0","resUrl":"r","resVersions":[]})",
                             R"({"version":"1.0.0","resUrl":"r","forceUpdate":null,"foreceVersion":null,"appUrl":null,"resVersions":[]})"}) {
        SCOPED_TRACE(text);
        Version v;
        v.Decode(text);
        EXPECT_FALSE(v.forceUpdate);
        EXPECT_EQ(v.foreceVersion, "");
        EXPECT_EQ(v.appUrl, "");
        EXPECT_EQ(v.resVersionCount(), 0);
        EXPECT_EQ(v.Encode(),
                  R"({"version":"1.0.0","resUrl":"r","forceUpdate":false,"foreceVersion":"","appUrl":"","resVersions":[]})");
    }
}

TEST(Version, TextKeysTakeTheTextFormOfOtherJsonValues) {
    Version v;
    v.Decode(R"({"version":1.5,"resUrl":"r","appUrl":7,"resVersions":[{"version":2,"url":"u","md5":123,"size":0}]})");
    EXPECT_EQ(v.version, "1.5");
    EXPECT_EQ(v.appUrl, "7");
    EXPECT_EQ(v.GetResVersion(0)->version, "2");
    EXPECT_EQ(v.GetResVersion(0)->md5, "123");
}

TEST(Version, SizeIsAWhole64BitNumberNegativeIncluded) {
    struct Case {
        const char* size;
        long long expected;
        bool refused;
    };
    // What counts is the value, not the spelling: 1048576.0 and -2.0 are whole and accepted, 1.5
    // is not. The bounds of the signed 64-bit range are included, and 18446744073709551615 (2^64 -
    // 1) lies beyond it, so it must be refused rather than wrapped to -1. Unlike the text keys,
    // size takes no quoted number.
    const Case cases[] = {{"1048576", 1048576, false},
                          {"0", 0, false},
                          {"2147483648", 2147483648LL, false},
                          {"9223372036854775807", 9223372036854775807LL, false},
                          {"1048576.0", 1048576, false},
                          {"-1", -1, false},
                          {"-9223372036854775808", INT64_MIN, false},
                          {"-2.0", -2, false},
                          {"1.5", 0, true},
                          {"\"1048576\"", 0, true},
                          {"true", 0, true},
                          {"null", 0, true},
                          {"18446744073709551615", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string text = std::string(R"({"version":"1.0.0","resUrl":"r","resVersions":[{"version":"v","url":"u","md5":"m","size":)") +
                                 c.size + "}]}";
        Version v;
        if (c.refused) {
            EXPECT_THROW(v.Decode(text), engine::DecodeError);
            // The bad size sits inside an entry, so a count of 0 shows that no half-read entry was
            // added before the throw.
            EXPECT_EQ(v.resVersionCount(), 0);
        } else {
            v.Decode(text);
            EXPECT_EQ(v.GetResVersion(0)->size, c.expected);
            // The closing comma makes the search match the whole number; without it an expected 0
            // or -2 would also match the start of a longer one.
            EXPECT_NE(v.Encode().find("\"size\":" + std::to_string(c.expected) + ","), std::string::npos);
        }
    }
}

TEST(Version, ANegativeSizeDecodesAndCountsAsNothingInTheSums) {
    Version v;
    v.Decode(R"({"version":"1.0.0","resUrl":"r","resVersions":[)"
             R"({"version":"a","url":"a","md5":"m","size":1048576},)"
             R"({"version":"b","url":"b","md5":"m","size":-524288},)"
             R"({"version":"c","url":"c","md5":"m","size":524288},)"
             R"({"version":"d","url":"d","md5":"m","size":9223372036854775807},)"
             R"({"version":"e","url":"e","md5":"m","size":-9223372036854775808}]})");
    ASSERT_EQ(v.resVersionCount(), 5);
    EXPECT_EQ(v.GetResVersion(1)->size, -524288);
    EXPECT_NE(v.Encode().find(R"("size":-524288,)"), std::string::npos) << "written back as read";
    struct Case {
        std::int32_t first, count;
        std::int64_t expected;
    };
    // The range is cut to the entries that exist, negative sizes add 0 and the total stops at
    // INT64_MAX. So {0, 3} gives 1048576 + 0 + 524288 = 1572864, and {-2, 3} covers indexes -2 to
    // 0, of which only 0 exists, giving 1048576. {2, 2} would pass the 64-bit limit by 524288 and
    // is held there. In the last case first + count overflows 32 bits, so the end of the range
    // cannot be computed in that width.
    const Case cases[] = {
        {0, 3, 1572864}, {1, 1, 0}, {0, 5, INT64_MAX}, {2, 2, INT64_MAX}, {4, 1, 0},
        {3, 100, INT64_MAX}, {-2, 3, 1048576}, {5, 1, 0}, {0, 0, 0}, {0, -1, 0}, {INT32_MAX, INT32_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        EXPECT_EQ(v.SumResSize(c.first, c.count), c.expected);
    }
}

TEST(Version, UnparsableTextIsLoggedAndRaised) {
    // "[1,2]" and "\"text\"" are valid JSON, but their top level is not an object, so they are
    // handled like text that does not parse.
    for (const char* text : {"", "not json", "[1,2]", "\"text\"", "{\"version\":"}) {
        SCOPED_TRACE(text);
        engine::LogCapture log;
        Version v;
        // A marker value: if Decode cleared or assigned fields before it knew the text was good,
        // this would be lost.
        v.version = "kept";
        EXPECT_THROW(v.Decode(text), engine::DecodeError);
        EXPECT_TRUE(log.Contains(engine::LogType::Error, std::string("verison") + text + " 文件解析json失败"));
        EXPECT_EQ(v.version, "kept");
    }
}

// A version file nested far deeper than any real one is unparsable like any other bad text
// (it used to overflow the stack).
TEST(Version, DeeplyNestedFileIsLoggedAndRaised) {
    const std::string text = R"({"version":"1.0.0","resUrl":"u","resVersions":)" + std::string(150000, '[') +
                             std::string(150000, ']') + "}";
    engine::LogCapture log;
    Version v;
    EXPECT_THROW(v.Decode(text), engine::DecodeError);
    // Only the start of the text is logged, with its length.
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "verison" + engine::Excerpt(text) + " 文件解析json失败"));
    // The length is 150000 opening and 150000 closing brackets plus 47 bytes for the keys and the
    // final brace.
    EXPECT_TRUE(log.ContainsText("... (300047 bytes) 文件解析json失败"));
    for (const auto& m : log.Lines()) EXPECT_LT(m.text.size(), 400u);
    EXPECT_EQ(v.resVersionCount(), 0);
}

TEST(Version, MissingRequiredKeysAndWrongTypesAreRaisedAndLeaveTheObjectAlone) {
    // The cases go from missing or null required keys, through wrong types at the top level, to
    // faults inside an entry. An optional key may be left out, but when it is present with a wrong
    // type, such as "yes" or 1 for forceUpdate, it is refused too.
    const char* cases[] = {
        R"({"resUrl":"r","resVersions":[]})",
        R"({"version":null,"resUrl":"r","resVersions":[]})",
        R"({"version":"1.0.0","resVersions":[]})",
        R"({"version":"1.0.0","resUrl":"r"})",
        R"({"version":"1.0.0","resUrl":"r","resVersions":null})",
        R"({"version":"1.0.0","resUrl":"r","resVersions":{}})",
        R"({"version":"1.0.0","resUrl":"r","forceUpdate":"yes","resVersions":[]})",
        R"({"version":"1.0.0","resUrl":"r","resVersions":[1]})",
        R"({"version":"1.0.0","resUrl":"r","resVersions":[{"url":"u","md5":"m","size":1}]})",
        R"({"version":"1.0.0","resUrl":"r","resVersions":[{"version":"v","md5":"m","size":1}]})",
        R"({"version":"1.0.0","resUrl":"r","resVersions":[{"version":"v","url":"u","size":1}]})",
        R"({"version":"1.0.0","resUrl":"r","resVersions":[{"version":"v","url":"u","md5":"m"}]})",
        R"({"version":"1.0.0","resUrl":"r","resVersions":[{"version":"v","url":"u","md5":"m","size":1,"forceUpdate":1}]})",
    };
    engine::LogCapture quiet;
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        Version v;
        // The object is filled with good data first. Many of the bad texts hold a readable version
        // "1.0.0" before the fault, so fields assigned as they are read would show up in the
        // Encode comparison below.
        v.Decode(kServerFile);
        EXPECT_THROW(v.Decode(text), engine::DecodeError);
        EXPECT_EQ(v.Encode(), kServerFileEncoded);
    }
}

TEST(Version, EntriesAreAddedAndReadByIndex) {
    Version v;
    EXPECT_EQ(v.resVersionCount(), 0);
    EXPECT_THROW(v.GetResVersion(0), engine::IndexError);
    auto entry = std::make_shared<ResVersion>();
    EXPECT_EQ(entry->size, 0);
    EXPECT_FALSE(entry->forceUpdate);
    entry->version = "1.0.0.1";
    v.AddResVersion(entry);
    EXPECT_EQ(v.resVersionCount(), 1);
    // The same object comes back, not a copy, so later changes made through entry are seen by the
    // Version as well.
    EXPECT_EQ(v.GetResVersion(0), entry);
    EXPECT_THROW(v.GetResVersion(1), engine::IndexError);
    EXPECT_THROW(v.GetResVersion(-1), engine::IndexError);
    EXPECT_THROW(v.AddResVersion(nullptr), engine::ArgumentError);
}

TEST(Version, EncodeRefusesTextsThatAreNotUtf8) {
    Version v;
    v.version = "1.0.0";
    // The byte 0xff cannot occur in UTF-8. The refusal comes from Encode, as a plain assignment to
    // the field checks nothing.
    v.resUrl = std::string("bad\xff", 4);
    EXPECT_THROW(v.Encode(), engine::FormatError);
}

TEST(Version, CompareVersionIsNumericPerPart) {
    struct Case {
        const char* v1;
        const char* v2;
        bool higher;
    };
    const Case cases[] = {
        {"1.10.0", "1.9.5", true},   {"2.0.0", "1.99.99", true},  {"1.2.3", "1.2.3", false},
        {"1.2.3.9", "1.2.3", false}, {"1.2.4", "1.2.3.7", true},  {"1.9.5", "1.10.0", false},
        {"1.2.3", "1.2.4", false},   {"0.0.1", "0.0.0", true},    {"3.x.0", "2.0.0", true},
        {"1.3", "1.2.0", true},  // decided before the missing third part is reached
    };
    for (const Case& c : cases) EXPECT_EQ(Version::CompareVersion(c.v1, c.v2), c.higher) << c.v1 << " vs " << c.v2;
}

TEST(Version, CompareVersionRaisesForBadOrMissingParts) {
    EXPECT_THROW(Version::CompareVersion("1.x.0", "1.0.0"), engine::FormatError);
    EXPECT_THROW(Version::CompareVersion("1.0.0", "1.0.z"), engine::FormatError);
    // An empty string still counts as having a first part, one that is not a number, hence
    // FormatError and not IndexError.
    EXPECT_THROW(Version::CompareVersion("", "1.0.0"), engine::FormatError);
    EXPECT_THROW(Version::CompareVersion("1.0.99999999999", "1.0.0"), engine::FormatError);
    // The parts before the gap must be equal here, or the comparison would be decided before the
    // missing part is needed.
    EXPECT_THROW(Version::CompareVersion("1.2", "1.2.0"), engine::IndexError);
    EXPECT_THROW(Version::CompareVersion("1.2.0", "1.2"), engine::IndexError);
    EXPECT_THROW(Version::CompareVersion("1", "1.0.0"), engine::IndexError);
}

}  // namespace
