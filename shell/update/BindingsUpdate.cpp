/*
 * Registers ResVersion with the script runtime, so that scripts can create one and use its fields;
 * the quoted names are the script-side contract.
 */
#include "shell/update/BindingsUpdate.h"

#include "engine/script/Class.h"
#include "shell/update/ResVersion.h"

namespace Framework {

void BindUpdate(engine::script::LuaState& lua) {
    engine::script::Class<ResVersion>(lua, "Framework.ResVersion")
        .Ctor<>()
        .Property<&ResVersion::version>("version")
        .Property<&ResVersion::url>("url")
        .Property<&ResVersion::md5>("md5")
        .Property<&ResVersion::size>("size")
        .Property<&ResVersion::forceUpdate>("forceUpdate");
}

}  // namespace Framework
