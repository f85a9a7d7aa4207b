#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "engine/core/Text.h"

namespace {

TEST(ParseInt32, AcceptsWholeDecimalTextsWithinTheRangeOnly) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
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
