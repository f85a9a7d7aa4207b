#pragma once
// Finds the bytes of Lua files, for LuaState::DoFile, `dofile`, `loadfile` and `require`.
// The base class searches its search paths on the file system; a subclass (the shell's own
// loader) puts its lookup order in front by overriding ReadFile, and its not-found text by
// overriding FindFileError. FromFunction makes a loader from a plain function.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Bytes.h"

namespace engine::script {

struct LuaChunk {
    engine::Bytes bytes;
    // "@name" as Lua expects for files; empty: "@" + the requested name.
    std::string chunkName;
    // LuaJIT runs bytecode unchecked: a crafted chunk reads and writes the process's memory
    // at will. So a chunk is loaded as text only (Lua's "t" mode; bytecode, which begins with
    // the byte 0x1B, is refused: "<name>: LuaJIT bytecode is refused here ...") unless its
    // loader vouches for it: only code that the app package itself ships may be bytecode.
    bool bytecodeAllowed = false;
};

class LuaFileLoader {
public:
    using Function = std::function<std::optional<LuaChunk>(const std::string& fileName)>;

    virtual ~LuaFileLoader() = default;

    // fileName is relative ("Main.lua", "ResUpdate/ResUpdateStarter.lua"), absolute, or a
    // module path from require with its dots turned into slashes ("a/b", no ".lua").
    virtual std::optional<LuaChunk> ReadFile(const std::string& fileName);
    // The message of a failed require (appended to "module 'x' not found:").
    virtual std::string FindFileError(const std::string& fileName);

    // Search path patterns such as "/data/lua/?.lua" ("?" is the name without ".lua").
    void AddSearchPath(const std::string& pattern);
    void RemoveSearchPath(const std::string& pattern);
    const std::vector<std::string>& SearchPaths() const { return searchPaths_; }

    // The file search over the search paths alone.
    std::optional<LuaChunk> FindInSearchPaths(const std::string& fileName) const;

    static std::shared_ptr<LuaFileLoader> FromFunction(Function f);

    // "x" -> "x.lua"; names that end with ".lua" stay as they are.
    static std::string WithLuaExtension(const std::string& name);

private:
    std::vector<std::string> searchPaths_;
};

}  // namespace engine::script
