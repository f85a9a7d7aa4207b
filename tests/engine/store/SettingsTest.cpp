/*
 * Runs the static Settings store against real files in a temporary folder. The store opens on
 * first use in the folder that AppFolders names at that moment, and Close commits pending changes
 * and lets go of it. Tests therefore switch folders or simulate a restart by closing and then
 * simply calling Settings again. Because the store is shared by the whole process, each test also
 * closes it at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "engine/core/AppFolders.h"
#include "engine/log/Log.h"
#include "engine/store/Settings.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using engine::Settings;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseFolder(dir + "/persistent");
    }
    void TearDown() override {
        Settings::Close();
    }
    // Closes first, because a store that is already open would go on using the old folder.
    void UseFolder(const std::string& folder) {
        Settings::Close();
        engine::AppFolders::Set(folder, dir + "/package", dir + "/package");
    }
    // Closing is enough; the next Settings call opens the file again.
    static void Reopen() { Settings::Close(); }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Declared before dir, which is initialised from it.
    testsupport::TempDir temp_{"settings"};
    std::string dir = temp_.str();
    engine::LogCapture log;
};

TEST_F(SettingsTest, TypedValuesRoundTripAndSurviveReopening) {
    // The quotes and SQL text check that a key is handled as plain data.
    const std::string odd = "key with 'quotes'; DROP TABLE settings; --";
    Settings::SetInt("IsAgreePrivacy", 1);
    Settings::SetInt("min", std::numeric_limits<std::int32_t>::min());
    Settings::SetFloat("volume", 0.1f);
    Settings::SetString("name", "小明");
    Settings::SetString("empty", "");
    // The length of 10 is given because building from the bare literal would stop at the zero
    // after "nul".
    Settings::SetString(odd, std::string("nul\0inside", 10));
    EXPECT_TRUE(Settings::Save());
    EXPECT_EQ(Settings::FilePath(), dir + "/persistent/settings.db");

    // The first pass reads the open store, the second what was really written to disk. The float
    // is compared exactly, so no rounding through text is tolerated.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "same session" : "after reopening");
        EXPECT_EQ(Settings::GetInt("IsAgreePrivacy"), 1);
        EXPECT_EQ(Settings::GetInt("min"), std::numeric_limits<std::int32_t>::min());
        EXPECT_EQ(Settings::GetFloat("volume"), 0.1f);
        EXPECT_EQ(Settings::GetString("name"), "小明");
        EXPECT_TRUE(Settings::HasKey("empty"));
        EXPECT_EQ(Settings::GetString("empty", "x"), "");
        EXPECT_EQ(Settings::GetString(odd), std::string("nul\0inside", 10));
        Reopen();
    }
}

// Values are not converted between types: the string "7" is no integer, and the integer 5 is no
// float.
TEST_F(SettingsTest, MissingKeysAndOtherTypesGiveTheDefault) {
    Settings::SetInt("i", 5);
    Settings::SetFloat("f", 2.5f);
    Settings::SetString("s", "7");
    struct Case {
        const char* key;
        std::int32_t asInt;
        float asFloat;
        const char* asString;
    };
    for (const Case& c : {Case{"i", 5, -1.0f, "d"}, Case{"f", -1, 2.5f, "d"}, Case{"s", -1, -1.0f, "7"},
                          Case{"missing", -1, -1.0f, "d"}}) {
        EXPECT_EQ(Settings::GetInt(c.key, -1), c.asInt) << c.key;
        EXPECT_EQ(Settings::GetFloat(c.key, -1.0f), c.asFloat) << c.key;
        EXPECT_EQ(Settings::GetString(c.key, "d"), c.asString) << c.key;
    }
    EXPECT_EQ(Settings::GetInt("missing"), 0);
    // Writing another type replaces the value.
    Settings::SetString("i", "text");
    EXPECT_EQ(Settings::GetInt("i", -1), -1);
    EXPECT_EQ(Settings::GetString("i"), "text");
}

TEST_F(SettingsTest, DeleteKeyDeleteAllAndCloseCommits) {
    Settings::SetInt("a", 1);
    Settings::SetInt("b", 2);
    Settings::SetInt("c", 3);
    Settings::Save();
    // Left unsaved on purpose, so that the close has something to commit. Deleting an unknown key
    // does nothing.
    Settings::DeleteKey("a");
    Settings::DeleteKey("never-there");
    Reopen();  // closing commits what was not saved yet
    EXPECT_FALSE(Settings::HasKey("a"));
    EXPECT_TRUE(Settings::HasKey("b"));
    Settings::DeleteAll();
    EXPECT_FALSE(Settings::HasKey("b"));
    EXPECT_TRUE(Settings::Save());
    EXPECT_TRUE(Settings::Save()) << "nothing pending";
    Reopen();
    // "c" was saved earlier, so its absence shows that DeleteAll reached the file.
    EXPECT_FALSE(Settings::HasKey("c"));
}

TEST_F(SettingsTest, MissingFolderIsCreated) {
    UseFolder(dir + "/deep/er/folder");
    Settings::SetInt("x", 9);
    Settings::Save();
    EXPECT_TRUE(fs::is_regular_file(dir + "/deep/er/folder/settings.db"));
    Reopen();
    EXPECT_EQ(Settings::GetInt("x"), 9);
}

TEST_F(SettingsTest, CorruptFileIsMovedAsideAndAFreshStoreBegins) {
    fs::create_directories(dir + "/persistent");
    const std::string garbage(4096, 'Z');
    {
        // Written before the first Settings call, since that call opens the file. The inner block
        // closes the stream, so all 4096 bytes are on disk by then.
        std::ofstream out(dir + "/persistent/settings.db", std::ios::binary);
        out << garbage;
    }
    EXPECT_EQ(Settings::GetInt("IsAgreePrivacy"), 0);
    EXPECT_TRUE(log.ContainsText("settings.db.corrupt"));
    EXPECT_EQ(Read(dir + "/persistent/settings.db.corrupt"), garbage) << "the broken file is kept";
    // The fresh store must be a working file at the usual path, not a fallback in memory.
    Settings::SetInt("IsAgreePrivacy", 1);
    Settings::Save();
    Reopen();
    EXPECT_EQ(Settings::GetInt("IsAgreePrivacy"), 1);
    EXPECT_EQ(Settings::FilePath(), dir + "/persistent/settings.db");
}

TEST_F(SettingsTest, UnusableFolderFallsBackToMemory) {
    {
        std::ofstream out(dir + "/blocker");
        out << "a file where the folder should be";
    }
    // "blocker" is a regular file, so no folder can be created beneath it.
    UseFolder(dir + "/blocker/persistent");
    Settings::SetString("k", "v");
    EXPECT_EQ(Settings::GetString("k"), "v");
    // Save reports success in memory too, so callers learn of the fallback from the log or from
    // FilePath.
    EXPECT_TRUE(Settings::Save());
    EXPECT_EQ(Settings::FilePath(), ":memory:");
    EXPECT_TRUE(log.ContainsText("kept in memory"));
}

}  // namespace
