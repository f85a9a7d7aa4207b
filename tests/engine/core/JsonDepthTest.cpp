// ParseJson: the one parser of JSON read from outside, and its nesting bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "engine/core/Json.h"

namespace {

using engine::Json;
using engine::kMaxJsonDepth;
using engine::ParseJson;

// Arrays(3) gives [[[]]], with nothing inside the innermost pair.
std::string Arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Objects(2) gives {"k":{"k":1}}: one level for each repeat, around a plain number that adds none.
std::string Objects(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "{\"k\":";
    s += "1";
    s += std::string(depth, '}');
    return s;
}

TEST(ParseJson, AcceptsNestingUpToTheBoundAndRefusesOneMore) {
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    // The cases sit on both sides of the bound. In the mixed case the outer object adds one level
    // to arrays already at the bound, so both kinds of container must share one count.
    const Case cases[] = {
        {"arrays at the bound", Arrays(kMaxJsonDepth), true},
        {"arrays one deeper", Arrays(kMaxJsonDepth + 1), false},
        {"objects at the bound", Objects(kMaxJsonDepth), true},
        {"objects one deeper", Objects(kMaxJsonDepth + 1), false},
        {"mixed one deeper", "{\"a\":" + Arrays(kMaxJsonDepth) + "}", false},
        // Brackets inside strings are text, not nesting.
        {"brackets in a string", "[\"" + std::string(10000, '[') + "\"]", true},
        // Depth, not the count of containers, is bounded.
        {"many shallow arrays", "[" + [] {
             std::string s;
             // The comma goes before every item but the first. Each item nests two deep, three
             // with the outer array, however many there are.
             for (int i = 0; i < 10000; ++i) s += (i ? ",[[1]]" : "[[1]]");
             return s;
         }() + "]", true},
        {"150 KB of arrays", Arrays(150000), false},
        {"150 KB of objects", Objects(30000), false},
        {"150 KB of arrays, unclosed", std::string(150000, '['), false},
    };
    for (const Case& c : cases) {
        const Json j = ParseJson(c.text);
        // A refused text comes back as a discarded value and not as an exception.
        EXPECT_EQ(!j.is_discarded(), c.accepted) << c.what;
        const std::string_view v(c.text);
        // The same text goes through the overload for bytes, which has to agree with the one for
        // text in every case.
        const Json b = ParseJson(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v.data()), v.size()));
        EXPECT_EQ(!b.is_discarded(), c.accepted) << c.what << " (bytes)";
    }
}

TEST(ParseJson, ReadsWhatTheLibraryReadsAndRefusesWhatItRefuses) {
    const Json j = ParseJson(R"({"z": [1, 2.5, "x", null, true], "a": {"b": -3}})");
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j.dump(), R"({"z":[1,2.5,"x",null,true],"a":{"b":-3}})");  // key order kept
    // These cover empty and cut-off input, a trailing comma, text after a complete value, single
    // quotes, a broken literal and a byte that is not valid UTF-8.
    for (const char* bad : {"", "{", "[1,]", "{\"a\":1} x", "{'a':1}", "nul", "[1] [2]", "\"\xff\""})
        EXPECT_TRUE(ParseJson(bad).is_discarded()) << bad;
    // A bare number is a whole document too, and blanks around it are skipped.
    EXPECT_EQ(ParseJson("  7 ").get<int>(), 7);
}

}  // namespace
