#pragma once
// The table of storage locations: the app package (read-only), the version cache (one folder
// per app version below AppCache) and the shared storage (the persistent data folder itself).
// Every field is a plain public text that scripts may overwrite; FileUtil always reads the
// current values. Fields that depend on the app version hold "{0}"/"{1}" templates until
// SetupPathByVersion fills them in.
#include <string>

#include "engine/core/Delegate.h"

namespace Framework {

class FileConfig {
public:
    static std::string AddonResPrefix;
    static std::string AddonFilePrefix;
    static std::string AppCache;
    static std::string LocalPath;
    static std::string LocalResPath;
    static std::string LocalProgramPath;
    static std::string AppResPath;
    static std::string AppProgramPath;
    static std::string LocalSharePath;
    static std::string LocalShareResPath;
    static std::string LocalShareProgramPath;
    static std::string LocalShareAddonProgramPath;
    static std::string LocalFileUrl;
    static std::string LocalShareFileUrl;
    static std::string AppFileUrl;

    // The Lua host's own version-dependent path set-up, given (AppCache, appVersion) at the
    // end of SetupPathByVersion. Empty until the Lua host attaches it.
    using PathSetupHook = engine::Delegate<void(const std::string& appCache, const std::string& appVersion)>;
    static PathSetupHook LuaPathSetup;

    // Fills {0} = AppCache and {1} = appVersion into LocalPath, LocalResPath,
    // LocalProgramPath and LocalFileUrl (in that order), then calls LuaPathSetup.
    // A field holding a brace that is not "{0}", "{1}", "{{" or "}}" raises engine::FormatError
    // and leaves that field and the ones after it unchanged.
    static void SetupPathByVersion(const std::string& appVersion);

    // Recomputes every field from the engine folders (engine::AppFolders) as they are now,
    // with the version templates restored. The host calls it at boot once the folders are
    // known; tests call it to start from a clean table.
    static void ResetFromFolders();

    // Positional formatting of "{0}" and "{1}" ("{{" and "}}" stand for single braces).
    static std::string Format(const std::string& pattern, const std::string& arg0, const std::string& arg1);
};

}  // namespace Framework
