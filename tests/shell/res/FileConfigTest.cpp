// FileConfig: the table computed from the engine folders, the version set-up and its hook.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/AppFolders.h"
#include "engine/core/Errors.h"
#include "shell/res/FileConfig.h"

using Framework::FileConfig;

namespace {

// Checks the static path table of FileConfig: the values derived from the engine folders, the
// version step that fills the {0}/{1} patterns, and the formatter's rules. Because the table and
// its LuaPathSetup hook are static, the fixture rebuilds the table before a test and clears the
// hook after it. The formatter cases take everything as arguments and need no fixture.
class FileConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::AppFolders::Set("/data/user/0/app/files", "jar:file:///base.apk!/assets", "/data/app/base");
        // The table is derived from the folders set just above; in the other order the fields
        // would still reflect the previous folders.
        FileConfig::ResetFromFolders();
    }
    // The hook may be a lambda holding references to locals of a finished test, so it must not
    // outlive that test.
    void TearDown() override { FileConfig::LuaPathSetup = {}; }
};

TEST_F(FileConfigTest, InitialTableFollowsTheEngineFolders) {
    const std::string P = "/data/user/0/app/files";
    const std::string S = "jar:file:///base.apk!/assets";
    const std::pair<const std::string&, std::string> fields[] = {
        {FileConfig::AddonResPrefix, "addon"},
        {FileConfig::AddonFilePrefix, "Res/addon"},
        {FileConfig::AppCache, P + "/AppCache"},
        {FileConfig::LocalPath, "{0}/{1}"},
        {FileConfig::LocalResPath, "{0}/{1}/Res"},
        {FileConfig::LocalProgramPath, "{0}/{1}/Lua"},
        {FileConfig::AppResPath, S + "/Res"},
        {FileConfig::AppProgramPath, "/data/app/base/Resources/Lua"},
        {FileConfig::LocalSharePath, P},
        {FileConfig::LocalShareResPath, P + "/Res"},
        {FileConfig::LocalShareProgramPath, P + "/Lua"},
        {FileConfig::LocalShareAddonProgramPath, P + "/AddonLua"},
        {FileConfig::LocalFileUrl, "file:///{0}/{1}"},
        {FileConfig::LocalShareFileUrl, "file:///" + P},
        {FileConfig::AppFileUrl, S},
    };
    for (const auto& [field, expected] : fields) EXPECT_EQ(field, expected);
}

TEST_F(FileConfigTest, SetupPathByVersionFillsTheVersionFieldsAndCallsTheHook) {
    std::vector<std::pair<std::string, std::string>> calls;
    FileConfig::LuaPathSetup = [&](const std::string& appCache, const std::string& version) {
        calls.emplace_back(appCache, version);
    };
    const std::string cache = "/data/user/0/app/files/AppCache";
    const std::string shareUrl = FileConfig::LocalShareFileUrl;
    const std::string appUrl = FileConfig::AppFileUrl;

    FileConfig::SetupPathByVersion("2.3.1");
    EXPECT_EQ(FileConfig::LocalPath, cache + "/2.3.1");
    EXPECT_EQ(FileConfig::LocalResPath, cache + "/2.3.1/Res");
    EXPECT_EQ(FileConfig::LocalProgramPath, cache + "/2.3.1/Lua");
    EXPECT_EQ(FileConfig::LocalFileUrl, "file:///" + cache + "/2.3.1");
    EXPECT_EQ(FileConfig::LocalShareFileUrl, shareUrl);
    EXPECT_EQ(FileConfig::AppFileUrl, appUrl);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(cache, std::string("2.3.1")));

    // The formatting uses the AppCache of the moment; filled fields have nothing left to fill.
    FileConfig::ResetFromFolders();
    FileConfig::AppCache = "/other";
    FileConfig::SetupPathByVersion("9");
    EXPECT_EQ(FileConfig::LocalResPath, "/other/9/Res");
    // LocalResPath is already /other/9/Res with no placeholder left, so version 10 cannot change
    // it until ResetFromFolders restores the pattern.
    FileConfig::SetupPathByVersion("10");
    EXPECT_EQ(FileConfig::LocalResPath, "/other/9/Res");
    // One call before the reset and two after it: the hook runs even when no field changes, and
    // the reset keeps it installed.
    EXPECT_EQ(calls.size(), 3u);
}

TEST(FileConfigFormatTest, PlaceholdersAndBraces) {
    struct Case {
        const char* pattern;
        const char* expected;  // nullptr: FormatError
    };
    // With the arguments A and v, {0} and {1} are the valid indexes. Doubled braces stand for
    // literal ones, so {{0}}/{1} becomes {0}/v; an unmatched brace, an empty pair or index 2
    // raises.
    const Case cases[] = {
        {"{0}/{1}", "A/v"},
        {"{1}{1}{0}", "vvA"},
        {"no placeholders", "no placeholders"},
        {"{{0}}/{1}", "{0}/v"},
        {"", ""},
        {"{2}", nullptr},
        {"{0", nullptr},
        {"x}", nullptr},
        {"{}", nullptr},
    };
    for (const auto& c : cases) {
        if (c.expected) {
            EXPECT_EQ(FileConfig::Format(c.pattern, "A", "v"), c.expected) << c.pattern;
        } else {
            EXPECT_THROW(FileConfig::Format(c.pattern, "A", "v"), engine::FormatError) << c.pattern;
        }
    }
}

}  // namespace
