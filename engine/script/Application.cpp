/*
 * Keeps the quit request, exit code and hook in one static state shared by all callers.
 */
#include "engine/script/Application.h"

#include <utility>

namespace engine::script {

namespace {
struct State {
    Application::QuitHook hook;
    bool requested = false;
    int code = 0;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

void Application::SetQuitHook(QuitHook hook) { S().hook = std::move(hook); }

void Application::Quit(int exitCode) {
    // Recorded before the hook runs, so the hook can already read the request and its code.
    S().requested = true;
    S().code = exitCode;
    if (S().hook) S().hook(exitCode);
}

bool Application::QuitRequested() { return S().requested; }
int Application::ExitCode() { return S().code; }
void Application::Reset() { S() = State{}; }

}  // namespace engine::script
