/*
 * Checks two text helpers: one reads a whole decimal text as a 32-bit integer or gives no value,
 * the other fills numbered placeholders or throws.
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
    // Blanks around the number and one sign are accepted. Each limit of the range is paired with
    // the number just past it, which must give no value rather than wrap.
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
    // The outer doubled braces become single ones around argument 0, then come arguments 1 and 0:
    // "{a}" and "ba".
    EXPECT_EQ(engine::FormatPositional("{{{0}}} {1}{0}", {"a", "b"}), "{a} ba");
    EXPECT_EQ(engine::FormatPositional("no placeholders", {}), "no placeholders");
    // With two arguments, {2} is one past the last index.
    for (const char* bad : {"{2}", "{x}", "{0", "}", "a}b", "{"})
        EXPECT_THROW(engine::FormatPositional(bad, {"a", "b"}), engine::FormatError) << bad;
}

}  // namespace
