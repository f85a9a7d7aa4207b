#include "shell/update/BindingsUpdate.h"

#include "engine/script/Class.h"
#include "shell/update/ResVersion.h"

namespace Framework {

void BindUpdate(engine::script::LuaState& lua) {
    engine::script::Class<ResVersion>(lua, "Framework.ResVersion")
        .Ctor<>()
        .Property("version", &ResVersion::version)
        .Property("url", &ResVersion::url)
        .Property("md5", &ResVersion::md5)
        .Property("size", &ResVersion::size)
        .Property("forceUpdate", &ResVersion::forceUpdate);
}

}  // namespace Framework
