#include "shell/core/BindingsCore.h"

#include "engine/script/Class.h"
#include "shell/core/Countable.h"

namespace Framework {

void BindCore(engine::script::LuaState& lua) {
    engine::script::Class<Countable>(lua, "Framework.Countable")
        .Method("Retain", &Countable::Retain)
        .Method("Release", &Countable::Release)
        .Method("IsUnuse", &Countable::IsUnuse);
}

}  // namespace Framework
