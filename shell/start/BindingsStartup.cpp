#include "shell/start/BindingsStartup.h"

#include <memory>

#include "engine/assets/ObjectTemplate.h"
#include "engine/scene/BindingsRef.h"
#include "engine/script/Class.h"
#include "shell/start/Starter.h"

namespace Framework {

namespace {

engine::Ref<Starter> Instance() { return Starter::instance; }

void CallAwake(Starter& s) { s.Awake(); }
void CallStart(Starter& s) { s.Start(); }

}  // namespace

void BindStartup(engine::script::LuaState& lua) {
    engine::script::Class<Starter>(lua, "Starter")
        .Base<engine::Component>()
        .StaticProperty<&Instance>("instance")
        .Property<&Starter::splash>("splash")
        .Property<&Starter::logReporter>("logReporter")
        .Method<&CallAwake>("Awake")
        .Method<&CallStart>("Start")
        .Method<&Starter::StartApp>("StartApp")
        .Method<&Starter::ToggleLogReporterOpenState>("ToggleLogReporterOpenState")
        .Method<&Starter::TryStartupLogReporter>("TryStartupLogReporter");
}

}  // namespace Framework
