// Framework.DirectoryUnzipper and Framework.DirectoryZipProgress as the scripts see them: an
// archive made by the packer is extracted on the worker while the script polls isDone and
// reads progress; a damaged archive ends with isDone set and an error text; the fields are
// read-only.
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "shell/res/BindingsFiles.h"
#include "shell/res/DirectoryZipper.h"
#include "shell/res/FileUtil.h"
#include "tests/shell/lua/LuaHostTestSupport.h"

namespace {

using luahost_test::ReadText;
using luahost_test::WriteText;

// Folders supplies root_ and BindingState supplies the Lua state, so each test gets a script-side
// `archive` and `out` without touching the packer itself.
class BindingArchiveTest : public luahost_test::Folders, protected luahost_test::BindingState {
protected:
    // The source tree is packed here on the host, because the scripts under test only extract.
    // Folders::SetUp() comes first, since the paths below build on root_.
    void SetUp() override {
        Folders::SetUp();
        Framework::BindFiles(lua);
        WriteText(root_ + "/src/Res/ui.ab", "bundle bytes");
        // Packed as Main.lua.bytes but expected back as Main.lua, so the round trip also covers
        // the dropped .bytes suffix.
        WriteText(root_ + "/src/64/Lua/Main.lua.bytes", "function Main() end");
        Framework::DirectoryZipper zipper(root_ + "/src", root_ + "/update.zip");
        zipper.Start();
        const engine::Bytes archive = Framework::FileUtil::ReadAllBytes(root_ + "/update.zip");
        // The length is passed explicitly because an archive may hold zero bytes, at which
        // lua_pushstring would stop.
        lua_pushlstring(lua.L(), reinterpret_cast<const char*>(archive.data()), archive.size());
        lua_setglobal(lua.L(), "archive");
        lua_pushstring(lua.L(), (root_ + "/out").c_str());
        lua_setglobal(lua.L(), "out");
    }

    // Polls the script's unzipper until it reports done (a bounded spin, no sleeping).
    void WaitDone() {
        for (int i = 0; i < 20'000'000; ++i) {
            lua.DoString("done = unzipper.isDone", "=poll");
            lua_getglobal(lua.L(), "done");
            const bool done = lua_toboolean(lua.L(), -1) != 0;
            // Keeps the stack level; without the pop each round of the spin would leave one more
            // value on it.
            lua_pop(lua.L(), 1);
            if (done) return;
            std::this_thread::yield();
        }
        // FAIL() returns from this helper only, so the calling test still runs its remaining
        // checks after a timeout.
        FAIL() << "the unzipper never finished";
    }
};

TEST_F(BindingArchiveTest, ScriptExtractsAnArchiveAndReadsProgress) {
    // `unzipper` is a global because WaitDone() and the later chunks are separate chunks and could
    // not see a local.
    Exec(R"(
        unzipper = Framework.DirectoryUnzipper(archive, out)
        assert(unzipper.isDone == false)
        assert(unzipper.progress.total == 0)
        unzipper:Start()
    )");
    WaitDone();
    // With two files the last progress value is 1 of 2, so percent is 0.5 even after the run. The
    // end is therefore read from isDone and not from percent.
    Exec(R"(
        local p = unzipper.progress
        assert(p.total == 2 and p.progress == 1 and math.abs(p.percent - 0.5) < 1e-6)
        assert(unzipper.error == '' and unzipper:GetError() == '')
    )");
    EXPECT_EQ(ReadText(root_ + "/out/Res/ui.ab"), "bundle bytes");
    EXPECT_EQ(ReadText(root_ + "/out/64/Lua/Main.lua"), "function Main() end");
}

TEST_F(BindingArchiveTest, DamagedArchiveEndsDoneWithAnErrorText) {
    // Only the last three bytes are cut off, yet not even the first file may appear in the output
    // folder.
    Exec(R"(
        unzipper = Framework.DirectoryUnzipper(archive:sub(1, #archive - 3), out)
        unzipper:Start()
    )");
    WaitDone();
    Exec("assert(#unzipper.error > 0, 'no error text')");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/out/Res/ui.ab"));
}

TEST_F(BindingArchiveTest, FieldsAreReadOnlyAndArgumentsChecked) {
    Exec("unzipper = Framework.DirectoryUnzipper(archive, out)");
    EXPECT_NE(ErrorOf("unzipper.isDone = true").find("property 'isDone' of Framework.DirectoryUnzipper is read-only"),
              std::string::npos);
    // The nested progress object must refuse writes too, not just the unzipper that hands it out.
    EXPECT_NE(ErrorOf("unzipper.progress.total = 3").find("read-only"), std::string::npos);
    EXPECT_NE(ErrorOf("Framework.DirectoryUnzipper(archive, 5)").find("bad argument #2 to 'New' (string expected, got"), std::string::npos);
    Exec("unzipper:Start()");
    WaitDone();
    // A second Start() on a finished unzipper raises, and the "test:1:" prefix shows that the
    // error carries the script's position.
    EXPECT_NE(ErrorOf("unzipper:Start()").find("test:1:"), std::string::npos);
}

}  // namespace
