#pragma once
// Shared pieces of the Lua host tests: a fresh folder tree per test (persistent data with its
// app cache, and the app package with its built-in resources), the engine folders and the
// script folder table pointed at it, and small file helpers.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/AppFolders.h"
#include "engine/log/Log.h"
#include "shell/lua/LuaConst.h"
#include "shell/res/FileConfig.h"

namespace luahost_test {

namespace fs = std::filesystem;

inline std::string MakeTempDir(const char* tag) {
    std::string pattern = (fs::temp_directory_path() / (std::string("qb-") + tag + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

inline void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Folders of one test: P (persistent data), A (the app package, also the data folder).
class Folders : public ::testing::Test {
protected:
    static constexpr const char* Version = "1.0.0";

    void SetUp() override {
        root_ = MakeTempDir("luahost");
        engine::AppFolders::Set(root_ + "/persistent", root_ + "/app", root_ + "/app");
        fs::create_directories(root_ + "/persistent");
        fs::create_directories(root_ + "/app/Resources");
        Framework::FileConfig::ResetFromFolders();
        LuaConst::ResetFromFolders();
        LuaConst::SetupVersion(Framework::FileConfig::AppCache, Version);
    }
    void TearDown() override {
        LuaConst::ResetFromFolders();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The three places a script may come from.
    std::string Downloaded(const std::string& name) const { return LuaConst::luaResDir + "/" + name; }
    std::string Addon(const std::string& name) const { return LuaConst::addonLuaResDir + "/" + name; }
    std::string BuiltIn(const std::string& name) const { return root_ + "/app/Resources/64/Lua/" + name; }

    std::string root_;
};

}  // namespace luahost_test

#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"

namespace luahost_test {

// A real Lua state for binding tests: Exec runs a chunk, ErrorOf the message it fails with.
class BindingState {
public:
    engine::script::LuaState lua;

    void Exec(const std::string& code) { lua.DoString(code, "=test"); }
    std::string ErrorOf(const std::string& code) {
        try {
            lua.DoString(code, "=test");
        } catch (const engine::script::LuaError& e) {
            return e.what();
        }
        return "<no error>";
    }
};

}  // namespace luahost_test
