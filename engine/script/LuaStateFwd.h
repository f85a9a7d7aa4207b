#pragma once
// The Lua state class by name only, for headers that declare a registration function
// (void BindX(engine::script::LuaState&)) without bringing in the Lua C API.
namespace engine::script {
class LuaState;
}
