// The content build's description refuses JSON nested deeper than the JSON bound.
#include <gtest/gtest.h>

#include <string>

#include "app/content/BuildDescription.h"
#include "engine/core/Errors.h"

namespace {

TEST(BuildDescriptionDepth, DeeplyNestedDescriptionIsNotValidJson) {
    const std::string json = R"({"bundles": {"x.ab": )" + std::string(150000, '[') + std::string(150000, ']') + "}}";
    try {
        host::BuildDescription::Parse(json, "desc.json");
        ADD_FAILURE() << "accepted";
    } catch (const engine::ArgumentError& e) {
        EXPECT_EQ(std::string(e.what()), "desc.json: not valid JSON");
    }
}

}  // namespace
