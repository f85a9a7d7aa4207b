/*
 * Makes the audio manager, its players and the engine's clips usable from Lua by describing each
 * class to one script state. BindAudio works from the base up: the asset, the clip that names it
 * as its base, the player, then the manager, whose plain play calls return players. The small
 * functions before it adapt C++ members to the shapes those descriptions take, and hold no state
 * of their own.
 */
#include "shell/audio/BindingsAudio.h"

#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/AudioClip.h"
#include "engine/script/Class.h"
#include "engine/scene/BindingsRef.h"
#include "engine/script/detail/Core.h"
#include "shell/audio/AudioManager.h"
#include "shell/audio/AudioPlayer.h"

namespace Framework {

namespace {

namespace script = engine::script;
using script::Class;
using script::LuaFunctionRef;
using script::LuaTableRef;
using PlayerPtr = AudioManager::PlayerPtr;
using M = AudioManager;

// Looks up T's type key in the script core that belongs to lua, so the answer is about that one
// Lua state and not about the process.
template <class T>
bool Registered(script::LuaState& lua) {
    return script::detail::CoreOf(lua.L())->Find(script::detail::KeyOf<T>()) != nullptr;
}

// Reads the singleton at the time of the call, so registration may run before the manager exists
// and keeps no reference to it.
engine::Ref<AudioManager> Instance() { return AudioManager::instance; }

// The plain form, and the Lua forms with and without a call object.
using Plain = PlayerPtr (M::*)(const std::string&, bool);
using WithLua = std::int32_t (M::*)(const std::string&, const LuaFunctionRef&, const LuaTableRef&, bool);
using StopPlain = void (M::*)(const std::string&);
using StopLua = void (M::*)(const std::string&, const LuaFunctionRef&, const LuaTableRef&);

// F is a template argument, so each member function gets its own plain function that Class can
// take by address. A script's (path, f, true) becomes (path, f, empty table reference, true), and
// the index comes back unchanged.
template <WithLua F>
std::int32_t NoCallObject(M& m, const std::string& path, const LuaFunctionRef& f, bool isLoop) {
    return (m.*F)(path, f, LuaTableRef(), isLoop);
}
template <StopLua F>
void StopNoCallObject(M& m, const std::string& path, const LuaFunctionRef& f) {
    (m.*F)(path, f, LuaTableRef());
}

using PlayerLua = void (AudioPlayer::*)(const LuaFunctionRef&, const LuaTableRef&);

// Each getter takes the clip or asset as its first parameter and asks it anew, so a script sees
// the object's present value.
float ClipLength(const engine::AudioClip& c) { return c.length(); }
std::int32_t ClipChannels(const engine::AudioClip& c) { return c.channels(); }
std::int32_t ClipFrequency(const engine::AudioClip& c) { return c.frequency(); }
std::int64_t ClipSamples(const engine::AudioClip& c) { return c.samples(); }
std::string AssetName(const engine::Asset& a) { return a.name(); }
bool AssetAlive(const engine::Asset& a) { return a.IsAlive(); }

}  // namespace

void BindAudio(script::LuaState& lua) {
    // The asset and clip classes belong to the engine, so each is registered here only if this
    // state does not have it yet. The asset goes first because the clip refers to it as its base.
    if (!Registered<engine::Asset>(lua))
        Class<engine::Asset>(lua, "Engine.Asset").ReadOnly<&AssetName>("name").Method<&AssetAlive>("IsAlive");
    if (!Registered<engine::AudioClip>(lua))
        Class<engine::AudioClip>(lua, "Engine.AudioClip")
            .Base<engine::Asset>()
            .ReadOnly<&ClipLength>("length")
            .ReadOnly<&ClipChannels>("channels")
            .ReadOnly<&ClipFrequency>("frequency")
            .ReadOnly<&ClipSamples>("samples");

    // Pool hand-out and give-back (Retain, Release, Dispose) and InvokeCallback are left out, so
    // scripts cannot call them by name on a player. The casts pick the Lua overloads of
    // AddListener and RemoveListener, since the host overloads share those names.
    Class<AudioPlayer>(lua, "Framework.AudioPlayer")
        .Method<&AudioPlayer::SetMute>("SetMute")
        .Method<&AudioPlayer::SetLoop>("SetLoop")
        .Method<&AudioPlayer::SetVolume>("SetVolume")
        .Method<&AudioPlayer::SetEnable>("SetEnable")
        .Method<&AudioPlayer::Play>("Play")
        .Method<&AudioPlayer::PlayWWW>("PlayWWW")
        .Method<&AudioPlayer::Stop>("Stop")
        .Method<&AudioPlayer::IsPlaying>("IsPlaying")
        .Method<&AudioPlayer::GetAudioPath>("GetAudioPath")
        .Method<static_cast<PlayerLua>(&AudioPlayer::AddListener)>("AddListener")
        .Method<static_cast<PlayerLua>(&AudioPlayer::RemoveListener)>("RemoveListener")
        .Method<&AudioPlayer::ContainsListener>("ContainsListener")
        .Method<&AudioPlayer::HasListener>("HasListener")
        .Method<&AudioPlayer::RemoveAllListener>("RemoveAllListener");

    // Names that appear three times are overloads told apart by their arguments: PlaySound(path,
    // loop) returns the player, while (path, f, loop) and (path, f, table, loop) return an index
    // for SetSingleSoundVolume. The casts are needed because the bare member name stands for
    // several functions. The forms taking a host Callback are not bound.
    Class<AudioManager>(lua, "Framework.AudioManager")
        .Base<engine::Component>()
        .StaticProperty<&Instance>("instance")
        .StaticField<&AudioManager::MaxSoundCount>("MaxSoundCount")
        .Method<&M::Clear>("Clear")
        .Method<&M::SetIsPause>("SetIsPause")
        .Method<&M::SetBGMVolume>("SetBGMVolume")
        .Method<&M::SetSoundVolume>("SetSoundVolume")
        .Method<&M::SetWarnVolume>("SetWarnVolume")
        .Method<&M::SetMute>("SetMute")
        .Method<&M::SetBGMEnalbe>("SetBGMEnalbe")
        .Method<&M::SetSoundEnable>("SetSoundEnable")
        .Method<&M::SetWranEnable>("SetWranEnable")
        .Method<&M::SetSingleSoundVolume>("SetSingleSoundVolume")
        .Method<&M::SetSingleWarnVolume>("SetSingleWarnVolume")
        .Method<&M::RevertSingleSoundVolume>("RevertSingleSoundVolume")
        .Method<&M::RevertSingleWarnVolume>("RevertSingleWarnVolume")
        .Method<&M::PlayBGM>("PlayBGM")
        .Method<&M::StopBGM>("StopBGM")
        .Method<static_cast<Plain>(&M::PlaySound)>("PlaySound")
        .Method<&NoCallObject<static_cast<WithLua>(&M::PlaySound)>>("PlaySound")
        .Method<static_cast<WithLua>(&M::PlaySound)>("PlaySound")
        .Method<static_cast<Plain>(&M::PlayWWWSound)>("PlayWWWSound")
        .Method<&NoCallObject<static_cast<WithLua>(&M::PlayWWWSound)>>("PlayWWWSound")
        .Method<static_cast<WithLua>(&M::PlayWWWSound)>("PlayWWWSound")
        .Method<static_cast<Plain>(&M::PlayWarn)>("PlayWarn")
        .Method<&NoCallObject<static_cast<WithLua>(&M::PlayWarn)>>("PlayWarn")
        .Method<static_cast<WithLua>(&M::PlayWarn)>("PlayWarn")
        .Method<static_cast<Plain>(&M::PlayWWWWarn)>("PlayWWWWarn")
        .Method<&NoCallObject<static_cast<WithLua>(&M::PlayWWWWarn)>>("PlayWWWWarn")
        .Method<static_cast<WithLua>(&M::PlayWWWWarn)>("PlayWWWWarn")
        .Method<static_cast<StopPlain>(&M::StopSound)>("StopSound")
        .Method<&StopNoCallObject<static_cast<StopLua>(&M::StopSound)>>("StopSound")
        .Method<static_cast<StopLua>(&M::StopSound)>("StopSound")
        .Method<static_cast<StopPlain>(&M::StopWarn)>("StopWarn")
        .Method<&StopNoCallObject<static_cast<StopLua>(&M::StopWarn)>>("StopWarn")
        .Method<static_cast<StopLua>(&M::StopWarn)>("StopWarn");
}

}  // namespace Framework
