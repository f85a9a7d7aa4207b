/*
 * Lets scripts reach Application::Quit through a free function bound as a static method.
 */
#include "engine/script/EngineBindings.h"

#include "engine/script/Application.h"
#include "engine/script/Class.h"

namespace engine::script {

namespace {

// Empty tag that only gives Class a type argument; Quit needs no instance.
struct ApplicationClass {};

void Quit(int exitCode) { Application::Quit(exitCode); }

}  // namespace

void BindApplication(LuaState& state) { Class<ApplicationClass>(state, "Engine.Application").StaticMethod<&Quit>("Quit"); }

}  // namespace engine::script
