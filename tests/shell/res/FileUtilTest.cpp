// FileUtil: path operations, locations, files and directories, the atomic save, Base64 and
// textures, over real files in a fresh folder per test.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/assets/Texture2D.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Errors.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"

namespace fs = std::filesystem;
using Framework::FileConfig;
using Framework::FileUtil;

namespace {

std::string MakeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "qb-fileutil-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

[[maybe_unused]] void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

[[maybe_unused]] std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

[[maybe_unused]] std::vector<std::string> ListNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FileUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempDir();
        engine::AppFolders::Set(root_ + "/persistent", root_ + "/package", root_ + "/data");
        FileConfig::ResetFromFolders();
        FileConfig::SetupPathByVersion("1.2.0");
    }
    void TearDown() override {
        FileUtil::ResetSystemCalls();
        FileConfig::LuaPathSetup = {};
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string root_;
};

// ---- paths ----------------------------------------------------------------------------------

TEST(FileUtilPathTest, UniformPathAndDirectory) {
    struct Case {
        const char* in;
        const char* uniform;
        const char* directory;
    };
    const Case cases[] = {
        {"a\\b\\c.txt", "a/b/c.txt", "a/b"},
        {"/x/y/z.ab", "/x/y/z.ab", "/x/y"},
        {"C:\\data/mixed\\f", "C:/data/mixed/f", "C:/data/mixed"},
        {"plain", "plain", ""},
        {"/top", "/top", "/"},
        {"dir/", "dir/", "dir"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtil::GetUniformPath(c.in), c.uniform) << c.in;
        EXPECT_EQ(FileUtil::GetFileDirectory(c.in), c.directory) << c.in;
    }
}

TEST(FileUtilPathTest, JoinRule) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    const Case cases[] = {
        {"/p/Res", "x.ab", "/p/Res/x.ab"},
        {"/p/Res/", "x.ab", "/p/Res/x.ab"},
        {"/p/Res", "/abs/x.ab", "/abs/x.ab"},
        {"", "x.ab", "x.ab"},
        {"file:////p", "Res/a.bytes", "file:////p/Res/a.bytes"},
        {"/p", "", "/p/"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileUtil::Join(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

}  // namespace
