// Registration of every script-facing class: one include and one call per binding file.
#include "app/ScriptBindings.h"

#include "engine/audio/BindingsAudioSource.h"
#include "engine/core/BindingsTime.h"
#include "engine/log/BindingsLog.h"
#include "engine/physics/BindingsPhysics.h"
#include "engine/render/BindingsRender.h"
#include "engine/scene/BindingsScene.h"
#include "engine/skeletal/BindingsSkeletal.h"
#include "engine/script/EngineBindings.h"
#include "engine/store/BindingsSettings.h"
#include "engine/tween/BindingsTween.h"
#include "engine/ui/Bindings.h"
#include "shell/audio/BindingsAudio.h"
#include "shell/core/BindingsCore.h"
#include "shell/http/BindingsHttp.h"
#include "shell/lua/BindingsBridges.h"
#include "shell/lua/BindingsHost.h"
#include "shell/lua/BindingsListeners.h"
#include "shell/native/BindingsNative.h"
#include "shell/native/BindingsReports.h"
#include "shell/res/BindingsFiles.h"
#include "shell/res/BindingsResources.h"
#include "shell/res/BindingsSkeletal.h"
#include "shell/core/BindingsConfig.h"
#include "shell/start/BindingsStartup.h"
#include "shell/ui/BindingsUI.h"
#include "shell/update/BindingsUpdate.h"
#include "shell/util/BindingsUtil.h"

namespace host {

// Runs more than once in a process, at start and again for each state that is bound, so every
// function called here has to bear repetition. The engine::ui qualifier on the first call matters:
// without it the name would resolve to this function, which would then call itself without end.
void RegisterComponentKinds() {
    engine::ui::RegisterComponentKinds();
    engine::RegisterRenderComponentKinds();
    engine::RegisterAudioComponentKinds();
    engine::skeletal::RegisterSkeletalComponentKinds();
    engine::RegisterPhysicsComponentKinds();
    Framework::RegisterBridgeComponentKinds();
    Framework::RegisterUIComponentKinds();
}

// Passes the one Lua state through each module's binder, engine modules first and then those of
// the shell. A new binding file needs its include above and its call here, or scripts will not see
// its classes.
void BindAllScriptClasses(engine::script::LuaState& lua) {
    // Repeated here so that the kinds are registered for the scripts whether or not the caller did
    // it before.
    RegisterComponentKinds();
    engine::script::BindApplication(lua);
    engine::BindLog(lua);
    engine::BindTime(lua);
    engine::BindSettings(lua);
    engine::BindScene(lua);
    engine::ui::BindUI(lua);
    engine::BindAudioSources(lua);
    engine::BindTweens(lua);
    engine::BindRender(lua);
    engine::skeletal::BindSkeletal(lua);
    engine::BindPhysics(lua);
    Framework::BindCore(lua);
    Framework::BindHttp(lua);
    Framework::BindConfig(lua);
    Framework::BindStartup(lua);
    Framework::BindFiles(lua);
    Framework::BindResources(lua);
    // Not a duplicate of the engine::skeletal call above: this is a different function of the same
    // name, from the shell's own header, and both are needed.
    Framework::BindSkeletal(lua);
    Framework::BindUpdate(lua);
    Framework::BindUI(lua);
    Framework::BindUtil(lua);
    Framework::BindHost(lua);
    Framework::BindBridges(lua);
    Framework::BindListeners(lua);
    Framework::BindAudio(lua);
    Tovik::BindNative(lua);
    Tovik::BindReports(lua);
}

}  // namespace host
