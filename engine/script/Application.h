#pragma once
// What Engine.Application does for the scripts. Quit(exitCode) calls the quit hook that the
// host sets (the desktop host ends its frame loop with that code); without a hook the request
// is only recorded.
#include <functional>

namespace engine::script {

class Application {
public:
    using QuitHook = std::function<void(int exitCode)>;
    static void SetQuitHook(QuitHook hook);
    static void Quit(int exitCode);
    static bool QuitRequested();
    static int ExitCode();
    // Forgets the hook and the request (tests).
    static void Reset();
};

}  // namespace engine::script
