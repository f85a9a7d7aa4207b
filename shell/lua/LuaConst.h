#pragma once
// The Lua host's table of script folders and developer switches. The folders start from the
// engine folders (engine::AppFolders) when this unit is initialised; the host calls
// ResetFromFolders once it has set the real folders. luaResDir and luaResDir_32 hold
// "{0}/{1}/.." templates until SetupVersion fills in the app cache folder and the app
// version. A process reads only the folders of its own kind: the 64-bit ones when pointers
// are 8 bytes wide.
#include <string>

class LuaConst {
public:
    LuaConst() = delete;

    static std::string luaDir;       // development-time script folder (not read at run time)
    static std::string addonLuaDir;  // development-time add-on script folder (not read at run time)
    static std::string osDir;        // platform folder name
    static std::string luaResDir;    // downloaded Lua, 64-bit processes
    static std::string luaResDir_32;  // downloaded Lua, 32-bit processes
    static std::string addonLuaResDir_32;
    static std::string addonLuaResDir;
    static std::string zbsDir;       // remote-debugger scripts
    static bool openLuaSocket;
    static bool openLuaDebugger;

    static constexpr bool Is64Bit = sizeof(void*) == 8;

    // Fills {0} = appCache and {1} = appVersion into luaResDir and luaResDir_32, in place.
    // A brace that is not "{0}", "{1}", "{{" or "}}" raises engine::FormatError and leaves
    // that field and the one after it unchanged.
    static void SetupVersion(const std::string& appCache, const std::string& appVersion);

    // The downloaded-Lua and add-on Lua folders of this kind of process.
    static const std::string& DownloadLuaDir() { return Is64Bit ? luaResDir : luaResDir_32; }
    static const std::string& AddonLuaDir() { return Is64Bit ? addonLuaResDir : addonLuaResDir_32; }
    // "64/Lua/" or "32/Lua/": the built-in resource folder of this kind of process.
    static const char* BuiltInLuaFolder() { return Is64Bit ? "64/Lua/" : "32/Lua/"; }

    // Recomputes every field from the engine folders as they are now, with the templates
    // restored and both switches off.
    static void ResetFromFolders();
};
