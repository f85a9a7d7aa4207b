#pragma once
// Compiles Lua text without running it, as the shell loads a downloaded script: LuaJIT's
// parser in text mode ("t"), so that a tool can refuse a script that would not load before
// it reaches an app. One bare state (no libraries) serves every check of the object; the
// compiled functions are dropped at once.
#include <string>
#include <string_view>

struct lua_State;

namespace engine::script {

class LuaSyntaxCheck {
public:
    LuaSyntaxCheck();
    ~LuaSyntaxCheck();
    LuaSyntaxCheck(const LuaSyntaxCheck&) = delete;
    LuaSyntaxCheck& operator=(const LuaSyntaxCheck&) = delete;

    // Empty when text compiles; else the message, "<name>:<line>: <what>" as the shell would
    // report it when it loads the script. name is the script's path as it should be shown.
    // Bytecode (the first byte 0x1B) is refused: the shell loads downloaded scripts as text only.
    std::string Check(std::string_view text, const std::string& name);

private:
    lua_State* L_ = nullptr;
    unsigned checked_ = 0;
};

}  // namespace engine::script
