/*
 * Keeps a shared static table of path and URL texts, built from the folders the engine reports.
 * The defaults are written twice, once for static initialisation and once in ResetFromFolders, so
 * a changed default must be edited in both places. SetupPathByVersion then fills the four
 * versioned templates from AppCache, so ResetFromFolders has to run before it, not after.
 */
#include "shell/res/FileConfig.h"

#include "engine/core/AppFolders.h"
#include "engine/core/Errors.h"
#include "engine/core/Text.h"

namespace Framework {

namespace {
// Every field starts from the folders the engine reports when this unit is initialised;
// ResetFromFolders recomputes them once the host has set the real folders.
const std::string& P() { return engine::AppFolders::persistentDataPath(); }
const std::string& S() { return engine::AppFolders::streamingAssetsPath(); }
const std::string& D() { return engine::AppFolders::dataPath(); }
}  // namespace

std::string FileConfig::AddonResPrefix = "addon";
std::string FileConfig::AddonFilePrefix = "Res/addon";
std::string FileConfig::AppCache = P() + "/AppCache";
std::string FileConfig::LocalPath = "{0}/{1}";
std::string FileConfig::LocalResPath = "{0}/{1}/Res";
std::string FileConfig::LocalProgramPath = "{0}/{1}/Lua";
std::string FileConfig::AppResPath = S() + "/Res";
std::string FileConfig::AppProgramPath = D() + "/Resources/Lua";
std::string FileConfig::LocalSharePath = P();
std::string FileConfig::LocalShareResPath = P() + "/Res";
std::string FileConfig::LocalShareProgramPath = P() + "/Lua";
std::string FileConfig::LocalShareAddonProgramPath = P() + "/AddonLua";
std::string FileConfig::LocalFileUrl = "file:///{0}/{1}";
std::string FileConfig::LocalShareFileUrl = "file:///" + P();
std::string FileConfig::AppFileUrl = S();
FileConfig::PathSetupHook FileConfig::LuaPathSetup;

// LuaPathSetup is not touched, so an attached hook survives the reset.
void FileConfig::ResetFromFolders() {
    AddonResPrefix = "addon";
    AddonFilePrefix = "Res/addon";
    AppCache = P() + "/AppCache";
    LocalPath = "{0}/{1}";
    LocalResPath = "{0}/{1}/Res";
    LocalProgramPath = "{0}/{1}/Lua";
    AppResPath = S() + "/Res";
    AppProgramPath = D() + "/Resources/Lua";
    LocalSharePath = P();
    LocalShareResPath = P() + "/Res";
    LocalShareProgramPath = P() + "/Lua";
    LocalShareAddonProgramPath = P() + "/AddonLua";
    LocalFileUrl = "file:///{0}/{1}";
    LocalShareFileUrl = "file:///" + P();
    AppFileUrl = S();
}

std::string FileConfig::Format(const std::string& pattern, const std::string& arg0, const std::string& arg1) {
    return engine::FormatPositional(pattern, {arg0, arg1});
}

// Filling uses up the placeholders: with AppCache "/d/AppCache" and version "1.2", LocalResPath
// turns from "{0}/{1}/Res" into "/d/AppCache/1.2/Res". To switch to another version, call
// ResetFromFolders first, which brings the templates back.
void FileConfig::SetupPathByVersion(const std::string& appVersion) {
    LocalPath = Format(LocalPath, AppCache, appVersion);
    LocalResPath = Format(LocalResPath, AppCache, appVersion);
    LocalProgramPath = Format(LocalProgramPath, AppCache, appVersion);
    LocalFileUrl = Format(LocalFileUrl, AppCache, appVersion);
    // Runs last, when the four fields already hold their final texts, and is skipped while nothing
    // is attached.
    if (LuaPathSetup) LuaPathSetup(AppCache, appVersion);
}

}  // namespace Framework
