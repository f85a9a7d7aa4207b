// Skeleton and atlas data in their JSON and "DBDT" forms.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/skeletal/BinaryDataParser.h"
#include "engine/skeletal/ObjectDataParser.h"
#include "engine/skeletal/SkeletonFile.h"

namespace engine::skeletal {
namespace {

// Each armature leaves out something different: Hero has no frame rate of its own, Shadow names no
// default animation, and Empty has no animations at all.
const char* kHero = R"({"name": "Hero", "version": "5.5", "frameRate": 30,
  "armature": [
    {"name": "Hero", "defaultActions": [{"gotoAndPlay": "walk"}],
     "bone": [{"name": "root"}], "slot": [],
     "animation": [{"name": "idle", "duration": 60, "playTimes": 0}, {"name": "walk", "duration": 15}]},
    {"name": "Shadow", "frameRate": 10, "animation": [{"name": "fade", "duration": 5, "playTimes": 3}]},
    {"name": "Empty"}
  ]})";

// Shared by the tests below, so each form and each thread is held to the same result. A failed
// ASSERT leaves this helper but not the test that called it.
void ExpectHero(const SkeletonData& d) {
    EXPECT_EQ(d.name, "Hero");
    EXPECT_EQ(d.version, "5.5");
    EXPECT_EQ(d.frameRate, 30);
    ASSERT_EQ(d.armatureNames(), (std::vector<std::string>{"Hero", "Shadow", "Empty"}));
    const auto* hero = d.GetArmature("Hero");
    ASSERT_TRUE(hero);
    // Hero gives no frame rate and takes over the file's 30.
    EXPECT_EQ(hero->frameRate, 30);
    // The default action wins over list order, since "idle" comes first in the file.
    EXPECT_EQ(hero->defaultAnimation, "walk");
    const auto* idle = hero->GetAnimation("idle");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->frames, 60);
    // Duration is stored in seconds: 60 frames at 30 per second are 2 s.
    EXPECT_FLOAT_EQ(idle->duration, 2.0f);
    EXPECT_EQ(idle->playTimes, 0);
    // A missing playTimes means one play, while the explicit 0 of "idle" is kept.
    EXPECT_EQ(hero->GetAnimation("walk")->playTimes, 1);
    const auto* shadow = d.GetArmature("Shadow");
    // With no default action the first animation is taken. Its length uses the armature's own
    // rate: 5 frames at 10 per second are 0.5 s.
    EXPECT_EQ(shadow->defaultAnimation, "fade");
    EXPECT_FLOAT_EQ(shadow->GetAnimation("fade")->duration, 0.5f);
    EXPECT_TRUE(d.GetArmature("Empty")->defaultAnimation.empty());
    EXPECT_EQ(d.GetArmature("Nobody"), nullptr);
}

// Encodes the parsed document into the binary form and reads it back, both through the parser for
// that form and through the file reader that has to recognise it.
TEST(SkeletonParseTest, JsonAndBinaryFormsGiveTheSameData) {
    Json doc = Json::parse(kHero);
    auto fromJson = ObjectDataParser::ParseSkeletonData(doc, 0.01f);
    ExpectHero(*fromJson);
    EXPECT_FLOAT_EQ(fromJson->scale, 0.01f);

    Bytes binary = BinaryDataParser::Encode(doc);
    ASSERT_TRUE(BinaryDataParser::IsBinary(binary));
    ExpectHero(*BinaryDataParser::ParseSkeletonData(binary));
    // Bytes after the payload are reserved and ignored.
    Bytes longer = binary;
    longer.insert(longer.end(), {0, 1, 2, 3});
    ExpectHero(*SkeletonFile::Parse(longer));
    // The file form tells them apart by the first four bytes.
    ExpectHero(*SkeletonFile::Parse(std::string_view(kHero)));
    ExpectHero(*SkeletonFile::Parse(binary));
}

// Checks that parsing shares no state between calls: four threads read the JSON form and four the
// binary one, all at the same time.
TEST(SkeletonParseTest, ParsesOnManyThreadsAtOnce) {
    Bytes binary = BinaryDataParser::Encode(Json::parse(kHero));
    std::vector<std::thread> threads;
    // Sized up front, so each thread writes its own element and the vector never moves while they
    // run.
    std::vector<std::shared_ptr<SkeletonData>> results(8);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = i % 2 ? SkeletonFile::Parse(binary) : SkeletonFile::Parse(std::string_view(kHero)); });
    // All threads must be done before the results are read; join also makes their writes visible
    // to this thread.
    for (auto& t : threads) t.join();
    for (const auto& r : results) ExpectHero(*r);
}

// Each file must be refused with the right exception type and a message that points at the place,
// such as armature[0]/animation[0].
TEST(SkeletonParseTest, BadFilesRaiseDecodeOrCastErrors) {
    // Builds a binary file from a version and a length that need not fit the payload. That lets a
    // case claim 50 bytes and supply two.
    auto dbdt = [](std::uint32_t version, std::uint32_t length, const std::string& payload) {
        Bytes b{'D', 'B', 'D', 'T'};
        // Both numbers are written low byte first, so 50 becomes 32 00 00 00 in hex.
        for (std::uint32_t v : {version, length})
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        b.insert(b.end(), payload.begin(), payload.end());
        return b;
    };
    // castError selects the expected type: InvalidCastError when the file is valid JSON but its
    // top level is no object, DecodeError for everything else in the table.
    struct Case {
        const char* name;
        Bytes bytes;
        bool castError;
        const char* message;
    };
    // The first cases fail on telling the form or on the header, the later ones on the content.
    // References are checked as well: a parent bone has to come before its child, and slots and
    // skins may name just what their armature has.
    const std::vector<Case> cases = {
        {"empty", {}, false, "neither"},
        {"not json", ToBytes("armature: Hero"), false, "neither"},
        {"json list", ToBytes("[1, 2]"), true, "not an object"},
        {"json text", ToBytes("\"Hero\""), true, "not an object"},
        {"short dbdt", ToBytes("DBDT\x01"), false, "truncated header"},
        {"dbdt version", dbdt(2, 2, "{}"), false, "version 2"},
        {"dbdt length", dbdt(1, 50, "{}"), false, "truncated payload"},
        {"dbdt garbage", dbdt(1, 3, "{{{"), false, "not valid JSON"},
        {"dbdt list", dbdt(1, 2, "[]"), true, "not a JSON object"},
        {"armature list", ToBytes(R"({"armature": {}})"), false, "\"armature\" must be a list"},
        {"armature name", ToBytes(R"({"armature": [{"animation": []}]})"), false, "armature[0]: \"name\" is missing"},
        {"twin armature", ToBytes(R"({"armature": [{"name": "a"}, {"name": "a"}]})"), false, "appears twice"},
        {"frame rate", ToBytes(R"({"frameRate": 0})"), false, "\"frameRate\""},
        {"duration", ToBytes(R"({"armature": [{"name": "a", "animation": [{"name": "x", "duration": -1}]}]})"), false,
         "armature[0]/animation[0]: \"duration\""},
        {"play times", ToBytes(R"({"armature": [{"name": "a", "animation": [{"name": "x", "playTimes": 1.5}]}]})"), false, "\"playTimes\""},
        {"default", ToBytes(R"({"armature": [{"name": "a", "defaultActions": [{"gotoAndPlay": "run"}]}]})"), false,
         "default animation \"run\""},
        {"parent after child", ToBytes(R"({"armature": [{"name": "a", "bone": [{"name": "arm", "parent": "root"}, {"name": "root"}]}]})"),
         false, "armature[0]/bone[0]: the parent bone \"root\" does not come before it"},
        {"twin bone", ToBytes(R"({"armature": [{"name": "a", "bone": [{"name": "b"}, {"name": "b"}]}]})"), false, "bone \"b\" appears twice"},
        {"slot bone", ToBytes(R"({"armature": [{"name": "a", "bone": [{"name": "root"}], "slot": [{"name": "s", "parent": "leg"}]}]})"),
         false, "slot[0]: the bone \"leg\" is not one of the armature's"},
        {"skin slot", ToBytes(R"({"armature": [{"name": "a", "skin": [{"slot": [{"name": "s", "display": []}]}]}]})"), false,
         "skin[0]/slot[0]: the slot \"s\" is not one of the armature's"},
        {"transform", ToBytes(R"({"armature": [{"name": "a", "bone": [{"name": "b", "transform": {"x": "1"}}]}]})"), false,
         "bone[0]: \"x\" must be a number"},
    };
    for (const auto& c : cases) {
        // Adds the case name to each failure below, since all cases share the same lines.
        SCOPED_TRACE(c.name);
        try {
            SkeletonFile::Parse(c.bytes);
            ADD_FAILURE() << "parsed";
        } catch (const InvalidCastError& e) {
            EXPECT_TRUE(c.castError) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        } catch (const DecodeError& e) {
            EXPECT_FALSE(c.castError) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The skin lists "wing" before "body" while the slots are the other way round, so displays must be
// matched to their slots by name and not by position.
TEST(SkeletonParseTest, SetupPoseHasBonesSlotsAndTheDefaultSkinsDisplays) {
    auto data = SkeletonFile::Parse(std::string_view(R"({"name": "owl", "armature": [{"name": "owl",
        "bone": [{"name": "root"}, {"name": "wing", "parent": "root", "transform": {"x": 10, "y": -5, "skX": 30, "skY": 30, "scX": 2}}],
        "slot": [{"name": "body", "parent": "root"}, {"name": "wing", "parent": "wing", "displayIndex": 1}, {"name": "off", "parent": "root", "displayIndex": -1}],
        "skin": [{"name": "", "slot": [{"name": "wing", "display": [{"name": "wing_up"}, {"name": "wing_down", "path": "wings/down", "transform": {"y": 3}}]},
                                       {"name": "body", "display": [{"name": "body"}]}]},
                 {"name": "winter", "slot": [{"name": "body", "display": [{"name": "coat"}]}]}]}]})"));
    const auto* arm = data->GetArmature("owl");
    ASSERT_NE(arm, nullptr);
    ASSERT_EQ(arm->bones.size(), 2u);
    // Parents are stored as indexes into the bone list, so "root" is 0. The rule that parents come
    // first lets a reader go through the list once, with each parent already handled.
    EXPECT_EQ(arm->bones[1].parent, 0);
    EXPECT_FLOAT_EQ(arm->bones[1].transform.x, 10.0f);
    EXPECT_FLOAT_EQ(arm->bones[1].transform.skY, 30.0f);
    EXPECT_FLOAT_EQ(arm->bones[1].transform.scX, 2.0f);
    // The file sets just scX; a scale that is left out must be 1, because 0 would flatten the
    // bone.
    EXPECT_FLOAT_EQ(arm->bones[1].transform.scY, 1.0f);
    ASSERT_EQ(arm->slots.size(), 3u);
    // The slot's "parent" names a bone, which becomes the index 1 of "wing".
    EXPECT_EQ(arm->slots[1].bone, 1);
    EXPECT_EQ(arm->slots[1].displayIndex, 1);
    // A negative display index is kept as written, not clamped to the first display.
    EXPECT_EQ(arm->slots[2].displayIndex, -1);
    ASSERT_EQ(arm->slots[1].displays.size(), 2u);
    EXPECT_EQ(arm->slots[1].displays[1].name, "wings/down") << "the path names the image when given";
    EXPECT_FLOAT_EQ(arm->slots[1].displays[1].transform.y, 3.0f);
    // A size of one shows that "coat" from the second skin was not appended either.
    ASSERT_EQ(arm->slots[0].displays.size(), 1u);
    EXPECT_EQ(arm->slots[0].displays[0].name, "body") << "only the first skin is read";
}

// Reads an atlas with one plain entry and one that is rotated and has a frame, then tries
// malformed ones.
TEST(SkeletonParseTest, AtlasJsonReadsItsSubTextures) {
    auto atlas = ObjectDataParser::ParseTextureAtlasData(Json::parse(R"({"name": "Hero", "imagePath": "Hero_tex.png",
        "width": 512, "height": 256, "SubTexture": [
          {"name": "head", "x": 1, "y": 2, "width": 30, "height": 40},
          {"name": "arm", "x": 40, "y": 0, "width": 10, "height": 20, "rotated": true,
           "frameX": -2, "frameY": -3, "frameWidth": 14, "frameHeight": 26}]})"), 0.5f);
    EXPECT_EQ(atlas->name, "Hero");
    EXPECT_EQ(atlas->imagePath, "Hero_tex.png");
    EXPECT_EQ(atlas->width, 512u);
    EXPECT_EQ(atlas->height, 256u);
    // The scale is stored beside the sizes and not applied to them: "head" keeps its height of 40
    // although the scale is 0.5.
    EXPECT_FLOAT_EQ(atlas->scale, 0.5f);
    ASSERT_EQ(atlas->subTextures.size(), 2u);
    const auto* head = atlas->GetSubTexture("head");
    ASSERT_TRUE(head);
    EXPECT_FLOAT_EQ(head->height, 40.0f);
    // Entries without frame fields are marked, so a reader can tell them from a frame of zeros.
    EXPECT_FALSE(head->hasFrame);
    const auto* arm = atlas->GetSubTexture("arm");
    EXPECT_TRUE(arm->rotated);
    EXPECT_TRUE(arm->hasFrame);
    // Unlike the atlas width, which is refused when negative below, frame offsets may be below
    // zero.
    EXPECT_FLOAT_EQ(arm->frameX, -2.0f);
    EXPECT_FLOAT_EQ(arm->frameHeight, 26.0f);

    // A wrong top-level kind is a cast error; a nameless entry, a negative size and a number in
    // place of a boolean are decode errors.
    EXPECT_THROW(ObjectDataParser::ParseTextureAtlasData(Json::array()), InvalidCastError);
    EXPECT_THROW(ObjectDataParser::ParseTextureAtlasData(Json::parse(R"({"SubTexture": [{"x": 1}]})")), DecodeError);
    EXPECT_THROW(ObjectDataParser::ParseTextureAtlasData(Json::parse(R"({"width": -5})")), DecodeError);
    EXPECT_THROW(ObjectDataParser::ParseTextureAtlasData(Json::parse(R"({"SubTexture": [{"name": "a", "rotated": 1}]})")), DecodeError);
}

}  // namespace
}  // namespace engine::skeletal
