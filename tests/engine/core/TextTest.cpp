/*
 * Checks three text helpers against inputs with known results: reading a 32-bit integer, filling
 * numbered placeholders, and making a string fit for a log line. The tests share no state. Bad
 * input shows in two ways: ParseInt32 returns an empty optional, while FormatPositional throws
 * FormatError.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "engine/core/Errors.h"
#include "engine/core/Text.h"

namespace {

TEST(ParseInt32, AcceptsWholeDecimalTextsWithinTheRangeOnly) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // The pairs at each end of the range catch overflow: 2147483647 is taken, 2147483648 is not.
    // White space is dropped at the ends only, so "1 2" gives no value.
    const Case cases[] = {
        {"0", 0},           {"1", 1},
        {" +12 ", 12},      {"\t-7\n", -7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt}, {"  ", std::nullopt}, {"+", std::nullopt},
        {"1.0", std::nullopt}, {"1 2", std::nullopt}, {"abc", std::nullopt},
        {"0x10", std::nullopt}, {"--1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::ParseInt32(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace

namespace {

TEST(FormatPositional, ReplacesIndexedPlaceholdersAndEscapedBraces) {
    EXPECT_EQ(engine::FormatPositional("{0}/{1}/64/Lua", {"/data/AppCache", "1.2.0"}), "/data/AppCache/1.2.0/64/Lua");
    EXPECT_EQ(engine::FormatPositional("Lua function {0} not exists", {"Main"}), "Lua function Main not exists");
    // Read from the left, {{ gives {, {0} gives a and }} gives }; then {1}{0} gives ba.
    EXPECT_EQ(engine::FormatPositional("{{{0}}} {1}{0}", {"a", "b"}), "{a} ba");
    EXPECT_EQ(engine::FormatPositional("no placeholders", {}), "no placeholders");
    // Two arguments make 0 and 1 the valid indexes, so {2} throws just as an unpaired brace does.
    for (const char* bad : {"{2}", "{x}", "{0", "}", "a}b", "{"})
        EXPECT_THROW(engine::FormatPositional(bad, {"a", "b"}), engine::FormatError) << bad;
}

}  // namespace

namespace {

TEST(LogExcerpt, EscapesWhatATerminalWouldObeyAndKeepsReadableText) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string shown;
    };
    // In the last two cases 字 takes three bytes, so the text has 2 + 6 = 8. A limit of 4 falls
    // inside the first 字 and drops it; 5 just holds it.
    const Case cases[] = {
        {"plain 字 text", 160, "plain 字 text"},
        {"line\nnext\ttab\x7f", 160, "line\\x0anext\\x09tab\\x7f"},
        {"\x1b[2J\x1b]0;title\x07", 160, "\\x1b[2J\\x1b]0;title\\x07"},
        // The C1 controls in UTF-8 (CSI is U+009B), and bytes that are no UTF-8.
        {"a\xc2\x9b" "31mb\xc2\xa0" "c", 160, "a\\xc2\\x9b31mb\xc2\xa0" "c"},
        {"\x9b\xff\xfe", 160, "\\x9b\\xff\\xfe"},
        {"\xe5\xad", 160, "\\xe5\\xad"},                 // a sequence cut short
        {"\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80", 160,  // overlong, a surrogate, past U+10FFFF
         "\\xc0\\xaf|\\xed\\xa0\\x80|\\xf4\\x90\\x80\\x80"},
        // Cut on a whole character, the size named.
        {"ab字字", 4, "ab... (8 bytes)"},
        {"ab字字", 5, "ab字... (8 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::LogExcerpt(c.text, c.max), c.shown) << c.text;
}

}  // namespace
