// The Lua host's file loader: the lookup order over the downloaded, add-on and built-in
// places and the search paths, names with and without ".lua", require of dotted names, the
// not-found text, and the version-dependent script folders.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"
#include "shell/lua/LuaConst.h"
#include "shell/lua/LuaResLoader.h"
#include "shell/res/FileConfig.h"
#include "tests/shell/lua/LuaHostTestSupport.h"

namespace {

namespace fs = std::filesystem;
using luahost_test::ReadText;
using luahost_test::WriteText;

std::string Text(const std::optional<engine::script::LuaChunk>& chunk) {
    return chunk ? std::string(chunk->bytes.begin(), chunk->bytes.end()) : std::string("<none>");
}

class LuaHostLoaderTest : public luahost_test::Folders {
protected:
    std::string SearchDir() const { return root_ + "/search"; }

    // Puts a file that names its place into each of the places that `where` lists.
    void Place(const std::string& name, const std::string& where) {
        // Each letter of where selects one place, so "dabs" writes all four files and "" writes
        // none. Each file's content is the name of its place, which lets a test read off where the
        // loader found it.
        if (where.find('d') != std::string::npos) WriteText(Downloaded(name), "downloaded");
        if (where.find('a') != std::string::npos) WriteText(Addon(name), "addon");
        if (where.find('b') != std::string::npos) WriteText(BuiltIn(name), "builtin");
        if (where.find('s') != std::string::npos) WriteText(SearchDir() + "/" + name, "search");
    }
};

TEST_F(LuaHostLoaderTest, FirstPlaceHoldingTheFileWins) {
    struct Case {
        const char* places;
        const char* expected;
    };
    // The first four cases take away the leading place one at a time. The others leave gaps in the
    // order, and the last has no file at all.
    const Case cases[] = {
        {"dabs", "downloaded"}, {"abs", "addon"}, {"bs", "builtin"}, {"s", "search"},
        {"db", "downloaded"},   {"ds", "downloaded"}, {"as", "addon"}, {"", "<none>"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name per case keeps the files of earlier cases out of the lookup.
        const std::string name = "Case" + std::to_string(n++) + ".lua";
        Place(name, c.places);
        LuaResLoader loader;
        // The question mark stands for the name without its extension: Case3.lua becomes Case3,
        // and the pattern puts ".lua" back.
        loader.AddSearchPath(SearchDir() + "/?.lua");
        EXPECT_EQ(Text(loader.ReadFile(name)), c.expected) << "places " << c.places;
    }
}

// A name that already ends in ".lua" is taken as it is. "Plain.lua" is therefore not found,
// although "Plain.lua.lua" exists, while "Lessons/Letters" gets the extension added.
TEST_F(LuaHostLoaderTest, LuaExtensionIsAppendedOnlyWhenMissing) {
    WriteText(Downloaded("Lessons/Letters.lua"), "letters");
    WriteText(Downloaded("Plain.lua.lua"), "double");
    LuaResLoader loader;
    EXPECT_EQ(Text(loader.ReadFile("Lessons/Letters")), "letters");
    EXPECT_EQ(Text(loader.ReadFile("Lessons/Letters.lua")), "letters");
    EXPECT_EQ(Text(loader.ReadFile("Plain.lua")), "<none>");
    EXPECT_EQ(Text(loader.ReadFile("Plain.lua.lua")), "double");
}

// An absolute name is not joined to any of the places, but a missing ".lua" is still appended to
// it.
TEST_F(LuaHostLoaderTest, AbsoluteNamesAreTheirOwnCandidate) {
    const std::string file = root_ + "/elsewhere/Tool.lua";
    WriteText(file, "absolute");
    LuaResLoader loader;
    EXPECT_EQ(Text(loader.ReadFile(file)), "absolute");
    EXPECT_EQ(Text(loader.ReadFile(root_ + "/elsewhere/Tool")), "absolute");
    EXPECT_EQ(Text(loader.ReadDownLoadFile(root_ + "/elsewhere/Missing.lua")), "<none>");
}

TEST_F(LuaHostLoaderTest, DownloadedPlaceIsSkippedUntilTheVersionIsKnown) {
    LuaConst::ResetFromFolders();  // "{0}/{1}/64/Lua" again
    const fs::path before = fs::current_path();
    // The unfilled folder pattern is a relative path. From this working directory it would lead to
    // the stray file written next, so a loader that tried it would return "stray".
    fs::current_path(root_);
    WriteText(root_ + "/{0}/{1}/64/Lua/Main.lua", "stray");
    WriteText(BuiltIn("Main.lua"), "builtin");
    LuaResLoader loader;
    const std::string found = Text(loader.ReadFile("Main.lua"));
    // The working directory belongs to the whole process, so it is put back before the check and
    // before any later test.
    fs::current_path(before);
    EXPECT_EQ(found, "builtin");
}

// A directory named like the script exists in the first place. It must not end the search, so the
// lookup goes on to the built-in file.
TEST_F(LuaHostLoaderTest, FoldersAreNotFiles) {
    std::filesystem::create_directories(Downloaded("Dir.lua"));
    WriteText(BuiltIn("Dir.lua"), "builtin");
    LuaResLoader loader;
    EXPECT_EQ(Text(loader.ReadFile("Dir.lua")), "builtin");
}

// require of a dotted name, on a real state, from each place in turn.
TEST_F(LuaHostLoaderTest, RequireOfDottedNameLooksInEachPlaceInOrder) {
    engine::script::LuaState lua;
    auto loader = std::make_shared<LuaResLoader>();
    lua.SetFileLoader(loader);
    lua.AddSearchPath(SearchDir() + "/?.lua");
    // Listed from the last place searched to the first. Earlier files stay on disk, so each new
    // one has to win over all those written before it.
    const char* places[] = {"search", "builtin", "addon", "downloaded"};
    const std::string name = "Lessons/Letters/Owl.lua";
    for (const char* place : places) {
        const std::string module = std::string("return '") + place + "'";
        if (std::string(place) == "search") WriteText(SearchDir() + "/" + name, module);
        if (std::string(place) == "builtin") WriteText(BuiltIn(name), module);
        if (std::string(place) == "addon") WriteText(Addon(name), module);
        if (std::string(place) == "downloaded") WriteText(Downloaded(name), module);
        // require answers from package.loaded once a module has been loaded. Without clearing the
        // entry, every round after the first would return "search".
        lua.DoString("package.loaded['Lessons.Letters.Owl'] = nil; found = require('Lessons.Letters.Owl')");
        lua.DoString(std::string("assert(found == '") + place + "', 'found ' .. tostring(found))");
    }
}

// LuaJIT bytecode of a function returning what it was made from; ran unchecked, a crafted one
// could do anything in the process.
std::string Bytecode(engine::script::LuaState& lua, const std::string& returns) {
    // The source text goes into a Lua string between single quotes, so returns must not contain a
    // quote or a backslash. The dump stays in the global "bytecode", which another test reads
    // directly.
    lua.DoString("bytecode = string.dump(function() return '" + returns + "' end)");
    lua_State* L = lua.L();
    lua_getglobal(L, "bytecode");
    size_t n = 0;
    // The length comes from Lua because bytecode may contain zero bytes, where a plain C string
    // would stop. The bytes are copied before the value is popped.
    const char* b = lua_tolstring(L, -1, &n);
    std::string out(b, n);
    lua_pop(L, 1);
    return out;
}

TEST_F(LuaHostLoaderTest, BytecodeRunsOnlyFromTheAppPackage) {
    engine::script::LuaState lua;
    lua.SetFileLoader(std::make_shared<LuaResLoader>());
    lua.AddSearchPath(SearchDir() + "/?.lua");
    const std::string code = Bytecode(lua, "ran");
    // Lua's compiled chunks begin with the escape byte 0x1b. Without this check the refusals below
    // could pass on something that is not bytecode.
    ASSERT_EQ(static_cast<unsigned char>(code.at(0)), 0x1b);
    // Downloaded (the version cache), add-on, an absolute name and the search paths: refused,
    // by require, dofile, loadfile and the host's DoFile alike.
    WriteText(Downloaded("Cached.lua"), code);
    WriteText(Addon("Addon.lua"), code);
    WriteText(root_ + "/elsewhere/Abs.lua", code);
    WriteText(SearchDir() + "/Searched.lua", code);
    // The names carry no extension, since require is given them bare; the file functions get
    // ".lua" added.
    for (const std::string& name : std::vector<std::string>{"Cached", "Addon", root_ + "/elsewhere/Abs", "Searched"}) {
        SCOPED_TRACE(name);
        try {
            lua.DoFile(name + ".lua");
            ADD_FAILURE() << "bytecode ran";
        } catch (const engine::script::LuaError& e) {
            EXPECT_NE(std::string(e.what()).find("LuaJIT bytecode is refused here"), std::string::npos) << e.what();
        }
        lua.DoString("local ok, err = pcall(require, '" + name + "') assert(not ok and err:find('bytecode is refused'), err)");
        // loadfile reports a refusal by returning nil and a message, whereas require and dofile
        // raise an error and so need pcall.
        lua.DoString("local f, err = loadfile('" + name + ".lua') assert(f == nil and err:find('bytecode is refused'), err)");
        lua.DoString("local ok, err = pcall(dofile, '" + name + ".lua') assert(not ok and err:find('bytecode is refused'), err)");
    }
    // The app package's built-in Lua may be compiled.
    WriteText(BuiltIn("Shipped.lua"), code);
    // The same bytes that were refused above run from here, so the place a file comes from
    // decides, not its content.
    lua.DoString("assert(require('Shipped') == 'ran')");
    // Text from the same places still loads.
    WriteText(Downloaded("Text.lua"), "return 'text'");
    lua.DoString("assert(require('Text') == 'text')");
}

TEST_F(LuaHostLoaderTest, ScriptsLoadStringsAsTextOnly) {
    engine::script::LuaState lua;
    Bytecode(lua, "ran");  // leaves it in the global "bytecode"
    // A mode argument that asks for 'b' or 'bt' does not lift the limit. The reader form is
    // covered too: table.remove hands over the bytecode once and then nil, which ends the chunk.
    // The text cases after it check that chunk names and a separate environment still work.
    lua.DoString(R"(
        local f, err = loadstring(bytecode)
        assert(f == nil and err:find('wrong mode'), tostring(err))
        for _, mode in ipairs({'b', 'bt'}) do
            f, err = load(bytecode, 'x', mode)
            assert(f == nil and err:find('wrong mode'), tostring(err))
        end
        local parts = {bytecode}
        f, err = load(function() return table.remove(parts) end)
        assert(f == nil and err:find('wrong mode'), tostring(err))
        -- Text as before: a chunk name, and an environment of its own.
        assert(loadstring('return 1 + 1')() == 2)
        local env = {x = 5}
        assert(load('return x', 'chunk', 'bt', env)() == 5)
        local _, e = loadstring('error("e")', '=named')
        assert(e == nil)
        local ok, msg = pcall(loadstring('error("boom")', '=named'))
        assert(not ok and msg:find('^named:1: boom'), msg)
    )");
    // The host's own DoString takes text only too.
    const std::string code = Bytecode(lua, "ran");
    EXPECT_THROW(lua.DoString(code), engine::script::LuaError);
}

// ReadResourceFile takes the name with or without ".lua". A name that climbs out with ".." yields
// nothing.
TEST_F(LuaHostLoaderTest, BuiltInResourceIsReadThroughTheEngineResources) {
    WriteText(BuiltIn("Main.lua"), "x = 1");
    LuaResLoader loader;
    EXPECT_EQ(Text(loader.ReadResourceFile("Main")), "x = 1");
    // It is unloaded at once: a changed file is read anew.
    WriteText(BuiltIn("Main.lua"), "x = 2");
    EXPECT_EQ(Text(loader.ReadResourceFile("Main.lua")), "x = 2");
    EXPECT_EQ(Text(loader.ReadResourceFile("../Resources/64/Lua/Main.lua")), "<none>");
}

TEST_F(LuaHostLoaderTest, NotFoundTextNamesEveryPlaceTried) {
    LuaResLoader loader;
    loader.AddSearchPath("/opt/lua/?.lua");
    loader.AddSearchPath("/opt/lua/?/init.lua");
    // The order is the search paths as they were added, then the Resources folder, then the
    // downloaded folder. Each place starts with a newline and a tab, so the text can follow
    // straight after "module ... not found:".
    const std::string expected = "\n\tno file '/opt/lua/Lessons/Owl.lua'"
                                 "\n\tno file '/opt/lua/Lessons/Owl/init.lua'"
                                 "\n\tno file './Resources/Lessons/Owl.lua'"
                                 "\n\tno file '" + LuaConst::luaResDir + "/Lessons/Owl.lua'";
    EXPECT_EQ(loader.FindFileError("Lessons/Owl"), expected);
    // The extension is taken off before the name goes into the patterns; otherwise the text would
    // show "Owl.lua.lua".
    EXPECT_EQ(loader.FindFileError("Lessons/Owl.lua"), expected);
    // An absolute name has a single candidate, so the text is just that name without the "no file"
    // wording.
    EXPECT_EQ(loader.FindFileError("/abs/Owl.lua"), "/abs/Owl.lua");

    engine::script::LuaState lua;
    lua.SetFileLoader(std::make_shared<LuaResLoader>());
    try {
        // The dots of the module name become slashes before the places are listed, as the second
        // check on the message shows.
        lua.Require("Lessons.Owl");
        FAIL() << "require of a missing module succeeded";
    } catch (const engine::script::LuaError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("module 'Lessons.Owl' not found:"), std::string::npos) << message;
        EXPECT_NE(message.find("\n\tno file './Resources/Lessons/Owl.lua'"), std::string::npos) << message;
    }
}

TEST_F(LuaHostLoaderTest, SetupVersionFillsTheSixtyFourAndThirtyTwoBitFolders) {
    LuaConst::ResetFromFolders();
    EXPECT_EQ(LuaConst::luaResDir, "{0}/{1}/64/Lua");
    EXPECT_EQ(LuaConst::luaResDir_32, "{0}/{1}/32/Lua");
    // The first argument fills {0} and the version fills {1} in both patterns, so "{0}/{1}/32/Lua"
    // becomes "/cache/2.3.4/32/Lua".
    LuaConst::SetupVersion("/cache", "2.3.4");
    EXPECT_EQ(LuaConst::luaResDir, "/cache/2.3.4/64/Lua");
    EXPECT_EQ(LuaConst::luaResDir_32, "/cache/2.3.4/32/Lua");
    EXPECT_EQ(LuaConst::DownloadLuaDir(), LuaConst::luaResDir);
    EXPECT_EQ(std::string(LuaConst::BuiltInLuaFolder()), "64/Lua/");
    // The debugger folder keeps the unfilled pattern.
    EXPECT_EQ(LuaConst::zbsDir, "{0}/{1}/64/Lua/mobdebug/");
    // The add-on folder depends on neither the version nor the bit width, so both variables hold
    // the same path.
    EXPECT_EQ(LuaConst::addonLuaResDir, root_ + "/persistent/AddonLua");
    EXPECT_EQ(LuaConst::addonLuaResDir_32, root_ + "/persistent/AddonLua");
    EXPECT_EQ(LuaConst::luaDir, root_ + "/app/Lua");
    EXPECT_FALSE(LuaConst::openLuaSocket);
    EXPECT_FALSE(LuaConst::openLuaDebugger);
}

TEST_F(LuaHostLoaderTest, StorageVersionSetupFillsTheScriptFoldersThroughItsHook) {
    LuaConst::ResetFromFolders();
    // The hook must be set before SetupPathByVersion, which reaches the script folders through it.
    Framework::FileConfig::LuaPathSetup = Framework::FileConfig::PathSetupHook::FromFunction(&LuaConst::SetupVersion);
    Framework::FileConfig::SetupPathByVersion("3.0.1");
    // The hook is static and would otherwise stay set for the tests that run later in this
    // process.
    Framework::FileConfig::LuaPathSetup = {};
    EXPECT_EQ(LuaConst::luaResDir, Framework::FileConfig::AppCache + "/3.0.1/64/Lua");
    EXPECT_EQ(LuaConst::luaResDir_32, Framework::FileConfig::AppCache + "/3.0.1/32/Lua");
}

}  // namespace
