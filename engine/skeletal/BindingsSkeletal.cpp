/*
 * Exposes armatures, their events and their listeners to Lua. Small free functions adapt the C++
 * members where a script needs another shape: Lua functions become delegates, event fields and
 * constants become strings, and bones and animations become lists of names. BindSkeletal first
 * registers the component kinds and then the three classes. Armature names EventDispatcher as its
 * base, so listeners are added on the armature itself.
 */
#include "engine/skeletal/BindingsSkeletal.h"

#include <string>
#include <vector>

#include "engine/scene/BindingsRef.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/script/Class.h"
#include "engine/script/LuaDelegate.h"
#include "engine/skeletal/Armature.h"
#include "engine/skeletal/EventDispatcher.h"
#include "engine/skeletal/EventObject.h"

namespace engine::skeletal {

namespace {

using script::Class;
using script::Defaults;
using script::LuaFunctionRef;
using script::LuaTableRef;
using Signature = void(const std::string&, const EventObject&);

// Wraps the function and the optional call object in a delegate. RemoveListener builds a new
// delegate from its own arguments, so the two are matched by equality and not by identity: a
// script must pass the same function and call object to remove what it added.
void AddListener(EventDispatcher& d, const std::string& type, LuaFunctionRef fn, LuaTableRef self) {
    d.AddEventListener(type, script::MakeLuaDelegate<Signature>(std::move(fn), std::move(self)));
}
void RemoveListener(EventDispatcher& d, const std::string& type, LuaFunctionRef fn, LuaTableRef self) {
    d.RemoveEventListener(type, script::MakeLuaDelegate<Signature>(std::move(fn), std::move(self)));
}

std::string EventType(const EventObject& e) { return e.type; }
std::string EventAnimation(const EventObject& e) { return e.animationName; }
// An event without an armature gives an absent handle, so the null pointer is not wrapped.
Ref<Armature> EventArmature(const EventObject& e) { return e.armature ? Ref<Armature>(e.armature) : Ref<Armature>(); }
std::string Start() { return EventObject::kStart; }
std::string LoopComplete() { return EventObject::kLoopComplete; }
std::string Complete() { return EventObject::kComplete; }

// Default arguments of a C++ member are not part of its pointer type, so the binding below
// supplies them through Defaults. Play() in a script thus passes an empty name and -1: the
// armature's default animation, as many times as it says.
bool Play(Armature& a, const std::string& name, int playTimes) { return a.Play(name, playTimes); }
bool FadeIn(Armature& a, const std::string& name, float fadeInTime, int playTimes) { return a.FadeIn(name, fadeInTime, playTimes); }
std::string LastAnimation(const Armature& a) { return a.lastAnimationName(); }
std::string ArmatureName(const Armature& a) { return a.armatureName(); }
std::vector<std::string> AnimationNames(const Armature& a) {
    std::vector<std::string> out;
    // armatureData() may be null, in which case the script gets an empty list. The list is built
    // anew at each read, so a script that loops over it does well to keep it in a local.
    if (const auto* arm = a.armatureData())
        for (const auto& anim : arm->animations) out.push_back(anim.name);
    return out;
}
std::vector<std::string> BoneNames(const Armature& a) {
    std::vector<std::string> out;
    if (const auto* arm = a.armatureData())
        for (const auto& b : arm->bones) out.push_back(b.name);
    return out;
}

}  // namespace

// Stands apart from BindSkeletal so that the kinds can be registered without a Lua state.
void RegisterSkeletalComponentKinds() {
    ComponentKinds::Register<Armature>("Engine.Skeletal.Armature");
    // The armature's base: finds an armature, is never added on its own.
    ComponentKinds::Register<EventDispatcher>("Engine.Skeletal.EventDispatcher", ComponentKinds::FindOnly);
}

void BindSkeletal(script::LuaState& lua) {
    RegisterSkeletalComponentKinds();
    Class<EventDispatcher>(lua, "Engine.Skeletal.EventDispatcher")
        .Base<Component>()
        .Method<&AddListener>("AddEventListener", Defaults(LuaTableRef()))
        .Method<&RemoveListener>("RemoveEventListener", Defaults(LuaTableRef()))
        .Method<&EventDispatcher::HasEventListener>("HasEventListener");
    Class<EventObject>(lua, "Engine.Skeletal.EventObject")
        .ReadOnly<&EventType>("type")
        .ReadOnly<&EventAnimation>("animationName")
        .ReadOnly<&EventArmature>("armature")
        .StaticProperty<&Start>("START")
        .StaticProperty<&LoopComplete>("LOOP_COMPLETE")
        .StaticProperty<&Complete>("COMPLETE");
    // The defaults fill the trailing parameters: Play can be called with no argument, while FadeIn
    // still needs the animation's name. GotoAndStopByTime has none, so both its arguments are
    // required.
    Class<Armature>(lua, "Engine.Skeletal.Armature")
        .Base<EventDispatcher>()
        .Method<&Play>("Play", Defaults(std::string(), -1))
        .Method<&FadeIn>("FadeIn", Defaults(-1.0f, -1))
        .Method<&Armature::GotoAndStopByTime>("GotoAndStopByTime")
        .Method<&Armature::Stop>("Stop")
        .ReadOnly<&Armature::isPlaying>("isPlaying")
        .ReadOnly<&Armature::isCompleted>("isCompleted")
        .ReadOnly<&LastAnimation>("lastAnimationName")
        .ReadOnly<&Armature::currentTime>("currentTime")
        .ReadOnly<&Armature::currentPlayTimes>("currentPlayTimes")
        .ReadOnly<&AnimationNames>("animationNames")
        .ReadOnly<&BoneNames>("boneNames")
        .ReadOnly<&ArmatureName>("armatureName")
        .Property<&Armature::timeScale, &Armature::SetTimeScale>("timeScale")
        .Property<&Armature::flipX, &Armature::SetFlipX>("flipX")
        .Property<&Armature::flipY, &Armature::SetFlipY>("flipY");
}

}  // namespace engine::skeletal
