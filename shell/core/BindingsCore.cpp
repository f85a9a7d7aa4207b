/*
 * Lets scripts take and drop references on a Countable and ask whether its count is at or below
 * zero.
 */
#include "shell/core/BindingsCore.h"

#include "engine/script/Class.h"
#include "shell/core/Countable.h"

namespace Framework {

void BindCore(engine::script::LuaState& lua) {
    engine::script::Class<Countable>(lua, "Framework.Countable")
        .Method<&Countable::Retain>("Retain")
        .Method<&Countable::Release>("Release")
        .Method<&Countable::IsUnuse>("IsUnuse");
}

}  // namespace Framework
