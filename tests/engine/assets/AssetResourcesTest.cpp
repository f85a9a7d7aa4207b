// The app package's built-in resources below the data folder's "Resources".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetRegistry.h"
#include "engine/assets/BuiltInResources.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/BytesAsset.h"
#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Errors.h"
#include "engine/core/FrameSystems.h"
#include "engine/log/Log.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Points the app folders at a small package in a temporary folder for the length of one test. The
// folders are global state, so they are saved first and put back afterwards.
class AssetResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved in the order in which AppFolders::Set takes them, so TearDown can pass them back
        // by index.
        old_ = {AppFolders::persistentDataPath(), AppFolders::streamingAssetsPath(), AppFolders::dataPath()};
        AppFolders::Set(dir_ + "/persistent", dir_ + "/package", dir_ + "/package");
        Put("Resources/64/Lua/Main.lua", "function Main() end");
        // Shares its name up to the added extension with the file above, so a lookup of
        // "64/Lua/Main.lua" must prefer the exact name.
        Put("Resources/64/Lua/Main.lua.bytes", "-- bytes twin");
        Put("Resources/Anim/Hero_ske.json", "{\"armature\": []}");
        // The length is given because the first byte is zero: built from the literal alone, the
        // string would be empty.
        Put("Resources/Data/level.bytes", std::string("\x00\x01", 2));
        // Lies beside Resources, not in it, so "../secret.txt" names a file that really exists and
        // a null result cannot be put down to a missing one.
        Put("secret.txt", "outside");
    }
    void TearDown() override {
        AppFolders::Set(old_[0], old_[1], old_[2]);
        // By now the test's own pointers are gone, so assets it loaded can be dropped before the
        // next test loads the same paths.
        AssetRegistry::FreeUnused();
    }
    void Put(const std::string& rel, const std::string& content) {
        fs::path p = fs::path(dir_) / "package" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

    testsupport::TempDir temp_{"resources"};
    std::string dir_ = temp_.str();
    std::array<std::string, 3> old_;
};

TEST_F(AssetResourcesTest, LoadsByRelativePathWithOrWithoutExtension) {
    auto lua = Resources::Load<TextAsset>("64/Lua/Main.lua");
    ASSERT_TRUE(lua);
    EXPECT_EQ(lua->text(), "function Main() end");
    EXPECT_EQ(lua->name(), "64/Lua/Main.lua");
    EXPECT_EQ(Resources::Load("64/Lua/Main.lua"), lua);  // kept while alive

    // The name of the asset is the path of the file found, extension included, not the path that
    // was asked for.
    auto ske = Resources::Load<TextAsset>("Anim/Hero_ske");
    ASSERT_TRUE(ske);
    EXPECT_EQ(ske->name(), "Anim/Hero_ske.json");
    EXPECT_TRUE(Resources::Load<BytesAsset>("Data/level.bytes"));
    // The same file can also be had as text. Both bytes count, so the leading zero does not end
    // it.
    auto asText = Resources::LoadTextAsset("Data/level.bytes");
    ASSERT_TRUE(asText);
    EXPECT_EQ(asText->size(), 2u);

    EXPECT_EQ(Resources::Load("64/Lua/None.lua"), nullptr);
    EXPECT_EQ(Resources::Load("Anim"), nullptr);  // a folder is no resource
}

TEST_F(AssetResourcesTest, PathsOutsideTheFolderAreRefused) {
    // In the second path, "64/.." leads back to Resources and the next ".." leaves it. An empty
    // path and backslashes are refused as well.
    for (const char* p : {"../secret.txt", "64/../../secret.txt", "/etc/passwd", "", "64\\Lua\\Main.lua"}) {
        // A new capture for each path, so that the message about an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_EQ(Resources::Load(p), nullptr) << p;
        EXPECT_EQ(Resources::LoadTextAsset(p), nullptr) << p;
        EXPECT_TRUE(log.ContainsText("refused")) << p;
    }
}

TEST_F(AssetResourcesTest, UnloadAssetDestroysOneAndUnusedOnesAreFreed) {
    auto lua = Resources::Load<TextAsset>("64/Lua/Main.lua");
    // Held weakly on purpose: from here on nothing in the test keeps this asset alive.
    std::weak_ptr<Asset> other = Resources::Load("Anim/Hero_ske.json");
    Resources::UnloadAsset(lua);
    // The pointer still refers to an object, but the asset in it is destroyed and its text is
    // gone.
    EXPECT_FALSE(lua->IsAlive());
    EXPECT_TRUE(lua->text().empty());
    auto fresh = Resources::Load<TextAsset>("64/Lua/Main.lua");
    ASSERT_TRUE(fresh);
    // As lua is still held, its address cannot be reused, so different pointers do mean a second
    // object.
    EXPECT_NE(fresh, lua);

    // Losing its last outside holder does not free an asset at once; it stays until the unused
    // ones are unloaded.
    ASSERT_FALSE(other.expired());
    auto op = Resources::UnloadUnusedAssets();
    FrameSystems::RunAll();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(other.expired());
    EXPECT_TRUE(fresh->IsAlive());

    // Bundles are unloaded through their own call.
    char tmpl[] = "/tmp/qb-resources-ab-XXXXXX";
    // mkdtemp writes the final name over the X characters, so tmpl has to be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string ab = std::string(tmpl) + "/x.ab";
    BundleWriter().Write(ab);
    auto bundle = AssetBundle::LoadFromFile(ab);
    ASSERT_TRUE(bundle);
    // The refusal leaves the bundle loaded, and the next line unloads it properly.
    EXPECT_THROW(Resources::UnloadAsset(bundle), ArgumentError);
    bundle->Unload(true);
    fs::remove_all(tmpl);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Neither array ends in a zero, so sizeof gives exactly the length of the text, here 8 bytes.
const std::uint8_t kBuiltInText[] = {'b', 'u', 'i', 'l', 't', '-', 'i', 'n'};
const std::uint8_t kBuiltInOther[] = {'o', 't', 'h', 'e', 'r'};

TEST_F(AssetResourcesTest, TheEnginesBuiltInResourcesAnswerWhatThePackageDoesNotHave) {
    BuiltInResources::Add("Engine/Note.txt", kBuiltInText, sizeof kBuiltInText);
    // The package has Data/level.bytes, so the two meet only when "Data/level" is asked for
    // without an extension. The bytes 00 01 below show that the package's file was chosen.
    BuiltInResources::Add("Data/level.txt", kBuiltInOther, sizeof kBuiltInOther);
    // Found by path, with or without the extension, as the package's files are.
    auto note = Resources::Load<TextAsset>("Engine/Note");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "built-in");
    EXPECT_EQ(note->assetPath(), "Engine/Note.txt");
    EXPECT_EQ(Resources::Load("Engine/Note.txt"), note);  // kept while held
    EXPECT_EQ(Resources::LoadTextAsset("Engine/Note")->text(), "built-in");
    // The package's own file wins over a built-in one of the same path.
    EXPECT_EQ(Resources::LoadTextAsset("Data/level")->bytes(), (Bytes{0x00, 0x01}));
    EXPECT_FALSE(Resources::Load("Engine/Missing"));
    // A path that leads upwards or is absolute throws when it is registered, whereas
    // Resources::Load answers such a path with null and a log message.
    EXPECT_THROW(BuiltInResources::Add("../up.txt", kBuiltInText, 1), ArgumentError);
    EXPECT_THROW(BuiltInResources::Add("/abs.txt", kBuiltInText, 1), ArgumentError);
    const auto paths = BuiltInResources::Paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "Engine/Note.txt"), paths.end());
}

}  // namespace
}  // namespace engine
