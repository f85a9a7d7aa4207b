#pragma once
// The file loader through which every Lua file is found, for running a file and for
// `require`. A name is looked up, with ".lua" appended when it lacks it, in this order:
//   1. downloaded Lua: LuaConst's downloaded-Lua folder + "/" + name (an absolute name is
//      its own candidate);
//   2. add-on Lua: LuaConst's add-on Lua folder + "/" + name (the same for absolute names);
//   3. built-in Lua: the app package's built-in resource "64/Lua/" + name (in a 32-bit
//      process "32/Lua/"), unloaded again at once;
//   4. the binding layer's own search paths.
// So a downloaded file wins over an add-on file of the same name, which wins over the copy
// built into the app. Lua is never read from asset bundles. Before the version set-up has
// filled in the downloaded-Lua folder, that place is skipped.
// Only the built-in Lua of the app package may be LuaJIT bytecode; downloaded and add-on
// files (hot updates, the cache, anything with an absolute name) and the search paths load
// as text only, so bytecode placed there is refused ("LuaJIT bytecode is refused here").
#include <optional>
#include <string>

#include "engine/script/LuaFileLoader.h"

class LuaResLoader : public engine::script::LuaFileLoader {
public:
    std::optional<engine::script::LuaChunk> ReadFile(const std::string& fileName) override;
    // The text a failed require reports: for each search path "\n\tno file '<path>'", then
    // "\n\tno file './Resources/<name>.lua'", then "\n\tno file '<downloaded-Lua folder>/<name>.lua'",
    // with every "?" replaced by the name (given without ".lua"). An absolute name is
    // returned as it is.
    std::string FindFileError(const std::string& fileName) override;

    // Lookup steps 1 and 2 (downloaded, then add-on), and steps 1 and 3 (built-in).
    std::optional<engine::script::LuaChunk> ReadDownLoadFile(const std::string& fileName);
    std::optional<engine::script::LuaChunk> ReadResourceFile(const std::string& fileName);
};
