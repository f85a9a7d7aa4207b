// Framework.FileConfig, Framework.FileUtil and Framework.MD5Util as the scripts see them, over
// real files in a fresh folder: fields read and written through, the version set-up, file
// and Base64 operations binary-safe through Lua strings, textures, digests, and errors.
#include <string>

#include <gtest/gtest.h>

#include "engine/assets/BytesAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/script/Stack.h"
#include "shell/res/BindingsFiles.h"
#include "shell/res/FileConfig.h"
#include "tests/shell/lua/LuaHostTestSupport.h"

namespace {

using Framework::FileConfig;

// Joins a folder on disk with a Lua state; `root` gives scripts the same base path that the host
// checks use through root_.
class BindingFilesTest : public luahost_test::Folders, protected luahost_test::BindingState {
protected:
    void SetUp() override {
        Folders::SetUp();
        Framework::BindFiles(lua);
        lua_pushstring(lua.L(), root_.c_str());
        lua_setglobal(lua.L(), "root");
    }
    // FileConfig's fields are static and tests overwrite them, for instance AppResPath with
    // root_/elsewhere. The reset keeps such a path from outliving the folder it points into.
    void TearDown() override {
        FileConfig::ResetFromFolders();
        Folders::TearDown();
    }
};

TEST_F(BindingFilesTest, FileConfigFieldsReadAndWriteAndFollowTheVersionSetup) {
    Exec(R"(
        local F = Framework.FileConfig
        assert(F.AddonResPrefix == 'addon')
        assert(F.AppCache == root .. '/persistent/AppCache')
        assert(F.LocalPath == '{0}/{1}')
        F.SetupPathByVersion('2.0.0')
        assert(F.LocalPath == F.AppCache .. '/2.0.0')
        assert(F.LocalFileUrl == 'file:///' .. F.AppCache .. '/2.0.0')
        F.AppResPath = root .. '/elsewhere'
        assert(Framework.FileConfig() ~= nil)
    )");
    // Read on the host side: the script's call also moved LocalResPath, which the script never
    // touched directly.
    EXPECT_EQ(FileConfig::LocalResPath, FileConfig::AppCache + "/2.0.0/Res");
    EXPECT_EQ(FileConfig::AppResPath, root_ + "/elsewhere");
    EXPECT_NE(ErrorOf("Framework.FileConfig.AppCache = 7").find("bad argument #1 to 'AppCache' (string expected, got"),
              std::string::npos);
    // Leaving out the version is an error that names the function, not a call with an empty
    // version.
    EXPECT_NE(ErrorOf("Framework.FileConfig.SetupPathByVersion()").find("SetupPathByVersion"), std::string::npos);
}

TEST_F(BindingFilesTest, FileUtilOperationsWorkOnRealFilesAndKeepBytes) {
    // The sample holds a zero byte and a 255, so a C-string copy or a text conversion anywhere on
    // the way would change it. Its five bytes give eight Base64 characters with one '=' of
    // padding. Deleting the folder 'never', which this test does not create, must pass without an
    // error. The two last lines show that bundles resolve under AppResPath and shared files under
    // the persistent folder.
    Exec(R"(
        local U = Framework.FileUtil
        local path = root .. '/persistent/notes/a.bin'
        local bytes = 'a\0b\255c'
        assert(U.SaveFile(path, bytes) == true)
        assert(U.ExistsFile(path))
        assert(U.ReadAllBytes(path) == bytes)
        local b64 = U.Bytes2base64String(bytes)
        assert(b64 == 'YQBi/2M=', b64)
        assert(U.Base64String2bytes(b64) == bytes)
        assert(U.GetUniformPath('a\\b\\c') == 'a/b/c')
        assert(U.GetFileDirectory('x/y/z.txt') == 'x/y')
        U.CopyDirectory(root .. '/persistent/notes', root .. '/persistent/copy')
        assert(U.ReadAllBytes(root .. '/persistent/copy/a.bin') == bytes)
        U.DeleteFile(path)
        assert(not U.ExistsFile(path))
        U.DeleteDirectory(root .. '/persistent/copy')
        U.DeleteDirectory(root .. '/persistent/never')
        assert(U.GetBundleFilePath('ui.ab') == Framework.FileConfig.AppResPath .. '/ui.ab')
        assert(U.GetLocalShareFilePath('Res/addon/x') == root .. '/persistent/Res/addon/x')
    )");
}

TEST_F(BindingFilesTest, TexturesTravelAsEngineObjects) {
    // A 1x1 PNG made by the host, handed to the script as Base64.
    Exec(R"(
        local U = Framework.FileUtil
        local png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='
        local t = U.ConvertStringToTexture2D(png)
        assert(t.width == 1 and t.height == 1 and t:IsAlive())
        local again = U.ConvertStringToTexture2D(U.Texture2D2base64String(t))
        assert(again.width == 1)
        assert(#U.Texture2D2bytes(t) > 8)
    )");
    EXPECT_NE(ErrorOf("Framework.FileUtil.Texture2D2bytes('x')").find("bad argument #1 to 'Texture2D2bytes'"),
              std::string::npos);
}

TEST_F(BindingFilesTest, TextAndDataAssetsReadAsTheirOwnTypeThroughTheAssetBase) {
    // Handles hand their asset out as the engine base type; the script sees the real class.
    std::shared_ptr<engine::Asset> text = std::make_shared<engine::TextAsset>(engine::Bytes{'a', 0, 'b'}, "words.txt");
    std::shared_ptr<engine::Asset> data = std::make_shared<engine::BytesAsset>(engine::Bytes{1, 2, 3}, "table.bytes");
    // The Stack type is spelled out for the base pointer, so the push starts from engine::Asset as
    // it does for a handle's asset. Passing the derived type would not exercise the lookup of the
    // real class.
    engine::script::Stack<std::shared_ptr<engine::Asset>>::Push(lua.L(), text);
    lua_setglobal(lua.L(), "text");
    engine::script::Stack<std::shared_ptr<engine::Asset>>::Push(lua.L(), data);
    lua_setglobal(lua.L(), "data");
    // `text` and `bytes` both keep the zero in the middle of 'a\0b', which a push without a length
    // would cut to 'a'.
    Exec(R"(
        assert(text.name == 'words.txt' and text.text == 'a\0b' and text.bytes == 'a\0b')
        assert(data.name == 'table.bytes' and data.bytes == '\1\2\3' and data:IsAlive())
    )");
}

TEST_F(BindingFilesTest, MD5HashesTextsAndNamesItsErrors) {
    // With one argument Hash takes the text; with two, the encoding name comes first. The
    // non-ASCII text is checked by length only: a 16-byte digest always prints as 32 hex digits.
    Exec(R"(
        local M = Framework.MD5Util
        assert(M.Hash('') == 'd41d8cd98f00b204e9800998ecf8427e')
        assert(M.Hash('UTF-8', 'abc') == '900150983cd24fb0d6963f7d28e17f72')
        assert(#M.Hash('任何文字') == 32)
        assert(Framework.MD5Util() ~= nil)
    )");
    // An encoding that is not accepted is named in the error, so the script's author can see which
    // argument was at fault.
    EXPECT_NE(ErrorOf("Framework.MD5Util.Hash('latin-1', 'x')").find("latin-1"), std::string::npos);
    EXPECT_NE(ErrorOf("Framework.FileUtil.ExistsFile(42)").find("bad argument #1 to 'ExistsFile' (string expected, got"),
              std::string::npos);
    // The message must carry the path, here the file 'none' that this test does not create.
    EXPECT_NE(ErrorOf("Framework.FileUtil.ReadAllBytes(root .. '/none')").find("/none"), std::string::npos);
}

}  // namespace
