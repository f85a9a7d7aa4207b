/*
 * Holds the script folder settings, filled from the engine folders at static initialisation and
 * again by ResetFromFolders. SetupVersion has to follow a reset, because the reset puts the
 * unfilled templates back.
 */
#include "shell/lua/LuaConst.h"

#include "engine/core/AppFolders.h"
#include "engine/core/Text.h"

namespace {
const std::string& P() { return engine::AppFolders::persistentDataPath(); }
const std::string& D() { return engine::AppFolders::dataPath(); }
const char* const kLuaResDir = "{0}/{1}/64/Lua";
const char* const kLuaResDir32 = "{0}/{1}/32/Lua";
}  // namespace

std::string LuaConst::luaDir = D() + "/Lua";
std::string LuaConst::addonLuaDir = D() + "/AddonLua";
std::string LuaConst::osDir = "Android";
std::string LuaConst::luaResDir = kLuaResDir;
std::string LuaConst::luaResDir_32 = kLuaResDir32;
std::string LuaConst::addonLuaResDir_32 = P() + "/AddonLua";
std::string LuaConst::addonLuaResDir = P() + "/AddonLua";
std::string LuaConst::zbsDir = std::string(kLuaResDir) + "/mobdebug/";
bool LuaConst::openLuaSocket = false;
bool LuaConst::openLuaDebugger = false;

// With appCache "/cache" and appVersion "1.2", "{0}/{1}/64/Lua" becomes "/cache/1.2/64/Lua". The
// placeholders are then gone, so a second call with another version changes nothing unless
// ResetFromFolders has run in between.
void LuaConst::SetupVersion(const std::string& appCache, const std::string& appVersion) {
    luaResDir = engine::FormatPositional(luaResDir, {appCache, appVersion});
    luaResDir_32 = engine::FormatPositional(luaResDir_32, {appCache, appVersion});
}

void LuaConst::ResetFromFolders() {
    luaDir = D() + "/Lua";
    addonLuaDir = D() + "/AddonLua";
    osDir = "Android";
    luaResDir = kLuaResDir;
    luaResDir_32 = kLuaResDir32;
    addonLuaResDir_32 = P() + "/AddonLua";
    addonLuaResDir = P() + "/AddonLua";
    zbsDir = std::string(kLuaResDir) + "/mobdebug/";
    openLuaSocket = false;
    openLuaDebugger = false;
}
