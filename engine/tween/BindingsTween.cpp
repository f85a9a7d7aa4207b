/*
 * Exposes tweens to Lua: the classes Engine.Tween, Engine.Sequence and Engine.Tweens, and the
 * enums Engine.Ease and Engine.LoopType. BindTweens registers them on one Lua state, and the free
 * functions before it adapt script calls to C++ ones by filling in omitted arguments and turning
 * Lua functions into callbacks. Functions that configure a tween or build a sequence hand the same
 * object back, so scripts can chain calls.
 */
#include "engine/tween/BindingsTween.h"

#include <memory>
#include <optional>

#include "engine/script/Class.h"
#include "engine/script/Enum.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/scene/BindingsRef.h"
#include "engine/tween/Tweens.h"

namespace engine {

namespace {

using TweenPtr = std::shared_ptr<Tween>;
using SequencePtr = std::shared_ptr<Sequence>;
using script::LuaFunctionRef;

// An empty tag: script::Class needs a C++ type to register under, and the functions of
// Engine.Tweens belong to no object.
struct TweensClass {};

// A Lua function as a tween callback (nil clears the callback).
Tween::Callback Wrap(const LuaFunctionRef& f) {
    // Tested before wrapping, since a lambda around an empty reference would itself count as a set
    // callback.
    if (!f) return nullptr;
    // Captured by value because f refers to the caller's parameter, which is gone by the time the
    // tween calls back.
    return [f] { f.Call(); };
}

TweenPtr SetEase(TweenPtr t, Ease e) {
    t->SetEase(e);
    return t;
}
TweenPtr SetDelay(TweenPtr t, float s) {
    t->SetDelay(s);
    return t;
}
// An omitted type is passed on as Restart, so a later SetLoops(3) does not keep a Yoyo given
// earlier.
TweenPtr SetLoops(TweenPtr t, int loops, std::optional<LoopType> type) {
    t->SetLoops(loops, type.value_or(LoopType::Restart));
    return t;
}
// Called without an argument it switches the option on; only an explicit false switches it off.
TweenPtr SetIgnoreTimeScale(TweenPtr t, std::optional<bool> ignore) {
    t->SetIgnoreTimeScale(ignore.value_or(true));
    return t;
}
TweenPtr SetTarget(TweenPtr t, Ref<SceneObject> target) {
    t->SetTarget(target);
    return t;
}
TweenPtr OnStart(TweenPtr t, LuaFunctionRef f) {
    t->OnStart(Wrap(f));
    return t;
}
TweenPtr OnUpdate(TweenPtr t, LuaFunctionRef f) {
    t->OnUpdate(Wrap(f));
    return t;
}
TweenPtr OnComplete(TweenPtr t, LuaFunctionRef f) {
    t->OnComplete(Wrap(f));
    return t;
}
TweenPtr OnKill(TweenPtr t, LuaFunctionRef f) {
    t->OnKill(Wrap(f));
    return t;
}
// Returns nothing, so it ends a chain.
void Kill(Tween& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); }
// Loops count unless the script passes false, as in Elapsed; the flag of Kill defaults the other
// way.
float Duration(const Tween& t, std::optional<bool> loops) { return t.Duration(loops.value_or(true)); }
float Elapsed(const Tween& t, std::optional<bool> loops) { return t.Elapsed(loops.value_or(true)); }

// Returns the sequence type rather than TweenPtr, so that Join, Insert and the like can follow in
// the chain.
SequencePtr Append(SequencePtr s, TweenPtr t) {
    s->Append(t);
    return s;
}
SequencePtr Join(SequencePtr s, TweenPtr t) {
    s->Join(t);
    return s;
}
SequencePtr Insert(SequencePtr s, float at, TweenPtr t) {
    s->Insert(at, t);
    return s;
}
SequencePtr AppendCallback(SequencePtr s, LuaFunctionRef f) {
    s->AppendCallback(Wrap(f));
    return s;
}
SequencePtr InsertCallback(SequencePtr s, float at, LuaFunctionRef f) {
    s->InsertCallback(at, Wrap(f));
    return s;
}
SequencePtr AppendInterval(SequencePtr s, float seconds) {
    s->AppendInterval(seconds);
    return s;
}

// Wrap does not fit here because the setter must pass the current value to Lua. With nil the
// setter stays empty and goes to Tweens::To like that.
TweenPtr To(float from, float to, float duration, LuaFunctionRef f) {
    FloatTween::Setter setter;
    if (f) setter = [f](float v) { f.Call(v); };
    return Tweens::To(from, to, duration, std::move(setter));
}
TweenPtr Move(Transform& t, Vector3 to, float d) { return Tweens::Move(t, to, d); }
TweenPtr LocalMove(Transform& t, Vector3 to, float d) { return Tweens::LocalMove(t, to, d); }
TweenPtr Scale(Transform& t, Vector3 to, float d) { return Tweens::Scale(t, to, d); }
SequencePtr NewSequence() { return Tweens::NewSequence(); }
int KillAll(std::optional<bool> complete) { return Tweens::KillAll(complete.value_or(false)); }
int PlayingCount() { return Tweens::PlayingCount(); }

}  // namespace

void BindTweens(script::LuaState& lua) {
    script::Enum<Ease> ease(lua, "Engine.Ease");
    // Relies on the Ease values running from 0 to kEaseCount - 1 without gaps; script names come
    // from EaseName.
    for (int i = 0; i < kEaseCount; ++i) ease.Value(EaseName(static_cast<Ease>(i)), static_cast<Ease>(i));
    script::Enum<LoopType>(lua, "Engine.LoopType").Value("Restart", LoopType::Restart).Value("Yoyo", LoopType::Yoyo);

    // Entries qualified with Tween:: bind the member directly; the others go through the wrappers,
    // which supply defaults, callbacks or the chained return.
    script::Class<Tween>(lua, "Engine.Tween")
        .Method<&SetEase>("SetEase")
        .Method<&SetDelay>("SetDelay")
        .Method<&SetLoops>("SetLoops")
        .Method<&SetIgnoreTimeScale>("SetIgnoreTimeScale")
        .Method<&SetTarget>("SetTarget")
        .Method<&OnStart>("OnStart")
        .Method<&OnUpdate>("OnUpdate")
        .Method<&OnComplete>("OnComplete")
        .Method<&OnKill>("OnKill")
        .Method<&Kill>("Kill")
        .Method<&Tween::Complete>("Complete")
        .Method<&Tween::Pause>("Pause")
        .Method<&Tween::Play>("Play")
        .Method<&Tween::IsActive>("IsActive")
        .Method<&Tween::IsPlaying>("IsPlaying")
        .Method<&Tween::IsComplete>("IsComplete")
        .Method<&Tween::CompletedLoops>("CompletedLoops")
        .Method<&Duration>("Duration")
        .Method<&Elapsed>("Elapsed");
    // Base<Tween> brings in the tween methods, so just the building calls are listed.
    script::Class<Sequence>(lua, "Engine.Sequence")
        .Base<Tween>()
        .Method<&Append>("Append")
        .Method<&Join>("Join")
        .Method<&Insert>("Insert")
        .Method<&AppendCallback>("AppendCallback")
        .Method<&InsertCallback>("InsertCallback")
        .Method<&AppendInterval>("AppendInterval");
    // NewSequence appears to scripts as Engine.Tweens.Sequence.
    script::Class<TweensClass>(lua, "Engine.Tweens")
        .StaticMethod<&To>("To")
        .StaticMethod<&Move>("Move")
        .StaticMethod<&LocalMove>("LocalMove")
        .StaticMethod<&Scale>("Scale")
        .StaticMethod<&NewSequence>("Sequence")
        .StaticMethod<&KillAll>("KillAll")
        .StaticMethod<&PlayingCount>("PlayingCount");
}

}  // namespace engine
