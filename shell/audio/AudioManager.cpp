/*
 * Plays background music on one dedicated player, and sounds and warns on pooled players that
 * share their code through a Channel value: pool, list of running players and volume. A request
 * passes through Start and TakePlayer, which take a player, apply the channel's settings and list
 * it before its clip loads. Once a frame OnTick walks both lists, runs the callbacks of players
 * that no longer play and gives those players back. Stopping by path leaves a player listed until
 * that walk, while Clear empties the lists at once. Awake has to run first, as it makes the
 * players' pools.
 */
#include "shell/audio/AudioManager.h"

#include <algorithm>
#include <optional>

#include "engine/audio/AudioListener.h"
#include "engine/log/Log.h"
#include "engine/scene/SceneObject.h"
#include "shell/core/Scheduler.h"
#include "shell/util/SceneObjectUtil.h"

namespace Framework {

namespace {

using TickListener = Scheduler::Listener;

// Tests the sign before the cast, since a negative index would turn into a huge unsigned one. The
// -1 of a refused request therefore fails here, and the single-volume setters do nothing with it.
bool ValidIndex(std::int32_t index, const std::vector<AudioManager::PlayerPtr>& list) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

}  // namespace

void AudioManager::Awake() {
    MonoSingleton<AudioManager>::Awake();
    SceneObjectUtil::AddComponent<engine::AudioListener>(gameObject());
    _isPause = false;
    _bgmVolume = 0.5f;
    _soundVolume = 1.0f;
    _warnVolume = 1.0f;
    _mute = false;
    _audioBGM = std::make_shared<AudioPlayer>();
    // Has to come before the three setters below: without a source on the player they do nothing
    // and the settings would be lost.
    _audioBGM->Retain(PoolArgs());
    _audioBGM->SetMute(_mute);
    _audioBGM->SetLoop(true);
    _audioBGM->SetVolume(_bgmVolume);
    _poolAudioSound = std::make_unique<ObjectPool<AudioPlayer>>(MaxSoundCount);
    _poolAudioWarn = std::make_unique<ObjectPool<AudioPlayer>>(MaxSoundCount);
    _listPlayingAudioSound.reserve(MaxSoundCount);
    _listPlayingAudioWarn.reserve(MaxSoundCount);
    if (Scheduler* scheduler = Scheduler::instance.Get()) {
        scheduler->AddFrameListener(1, TickListener::Bind<&AudioManager::OnTick>(this), 0);
        _ticking = true;
    } else {
        // Without the tick EndClips does not run, so finished players stay in their lists and keep
        // their pool places until Clear.
        engine::Log::Error("AudioManager: no Scheduler is attached before it; clips will not be reported as ended");
    }
}

// The tick is removed before the players go back, and the listener is bound to the same method and
// object as in Awake so that it matches the one added there. The Scheduler may already be gone,
// hence the second look-up. Clear needs both pools, which are null if Awake did not get as far as
// making them.
void AudioManager::OnDestroy() {
    if (_ticking) {
        if (Scheduler* scheduler = Scheduler::instance.Get())
            scheduler->RemoveFrameListener(TickListener::Bind<&AudioManager::OnTick>(this));
        _ticking = false;
    }
    // The clips' handles are given back; the source components go with the object.
    if (_poolAudioSound && _poolAudioWarn) Clear();
    MonoSingleton<AudioManager>::OnDestroy();
}

// The one argument is the manager's own scene object, which AudioPlayer::Retain reads as args[0]
// when it has to add a source. The sources of the BGM, sound and warn players thus sit on the same
// object.
std::vector<engine::Value> AudioManager::PoolArgs() {
    return {engine::Value(gameObject().shared_from_this())};
}

// ---- channel settings ----

void AudioManager::ReturnAll(Channel channel) {
    // The list is emptied before the players are stopped, so code that looks at it meanwhile finds
    // no player that is on its way back to the pool.
    std::vector<PlayerPtr> players = std::move(*channel.list);
    channel.list->clear();
    for (const PlayerPtr& player : players) {
        player->Stop();
        channel.pool->Release(player);
    }
}

// The BGM player is stopped but kept, as it belongs to no pool. A callback may call this during
// EndClips, which then sees that its player has left the list and does not release it again.
void AudioManager::Clear() {
    if (_audioBGM) _audioBGM->Stop();
    ReturnAll(Sounds());
    ReturnAll(Warns());
}

void AudioManager::SetIsPause(bool isPause) {
    if (isPause == _isPause) return;
    _isPause = isPause;
    engine::AudioListener::SetPause(isPause);
}

void AudioManager::SetBGMVolume(float volume) {
    if (volume == _bgmVolume) return;
    _bgmVolume = volume;
    _audioBGM->SetVolume(volume);
}

void AudioManager::SetSoundVolume(float volume) {
    if (volume == _soundVolume) return;
    _soundVolume = volume;
    for (const PlayerPtr& p : _listPlayingAudioSound) p->SetVolume(volume);
}

void AudioManager::SetWarnVolume(float volume) {
    if (volume == _warnVolume) return;
    _warnVolume = volume;
    for (const PlayerPtr& p : _listPlayingAudioWarn) p->SetVolume(volume);
}

void AudioManager::SetMute(bool mute) {
    if (mute == _mute) return;
    _mute = mute;
    _audioBGM->SetMute(mute);
    for (const PlayerPtr& p : _listPlayingAudioSound) p->SetMute(mute);
    for (const PlayerPtr& p : _listPlayingAudioWarn) p->SetMute(mute);
}

// The BGM player is in neither list, so disabling it does not end it: clip and path stay, and
// enabling it starts the source again.
void AudioManager::SetBGMEnalbe(bool enable) { _audioBGM->SetEnable(enable); }

// Reaches the players listed now and stores nothing for later ones. A disabled player that has
// finished loading counts as ended at the next tick and is given back, so enabling the channel
// after that does not bring it back.
void AudioManager::SetSoundEnable(bool enable) {
    // A copy: a player that stops is given back only at the next tick, but be safe anyway.
    std::vector<PlayerPtr> players = _listPlayingAudioSound;
    for (const PlayerPtr& p : players) p->SetEnable(enable);
}

void AudioManager::SetWranEnable(bool enable) {
    std::vector<PlayerPtr> players = _listPlayingAudioWarn;
    for (const PlayerPtr& p : players) p->SetEnable(enable);
}

// The index is a position in the current list, so it moves down when an earlier player is erased:
// after the player at 0 ends, the one at 2 is found at 1.
void AudioManager::SetSingleSoundVolume(std::int32_t index, float volume) {
    if (ValidIndex(index, _listPlayingAudioSound)) _listPlayingAudioSound[static_cast<std::size_t>(index)]->SetVolume(volume);
}

void AudioManager::SetSingleWarnVolume(std::int32_t index, float volume) {
    if (ValidIndex(index, _listPlayingAudioWarn)) _listPlayingAudioWarn[static_cast<std::size_t>(index)]->SetVolume(volume);
}

void AudioManager::RevertSingleSoundVolume(std::int32_t index) {
    if (ValidIndex(index, _listPlayingAudioSound))
        _listPlayingAudioSound[static_cast<std::size_t>(index)]->SetVolume(_soundVolume);
}

void AudioManager::RevertSingleWarnVolume(std::int32_t index) {
    if (ValidIndex(index, _listPlayingAudioWarn))
        _listPlayingAudioWarn[static_cast<std::size_t>(index)]->SetVolume(_warnVolume);
}

// ---- playing ----

void AudioManager::PlayBGM(const std::string& path) { _audioBGM->Play(path); }

// The path check keeps a late stop for an earlier track from silencing the track that replaced it.
void AudioManager::StopBGM(const std::string& path) {
    if (_audioBGM->GetAudioPath() == path) _audioBGM->Stop();
}

// Pooled players carry the settings of their last use, so mute, volume and loop are set afresh
// each time. Returns null, without touching the pool, when it is at its limit.
AudioManager::PlayerPtr AudioManager::TakePlayer(Channel channel, bool isLoop) {
    if (channel.pool->IsUpToMax()) return nullptr;
    PlayerPtr player = channel.pool->Retain(PoolArgs());
    player->SetMute(_mute);
    player->SetVolume(channel.volume);
    player->SetLoop(isLoop);
    return player;
}

AudioManager::PlayerPtr AudioManager::Start(Channel channel, Source source, const std::string& path, bool isLoop) {
    PlayerPtr player = TakePlayer(channel, isLoop);
    if (!player) return nullptr;
    // Listed before the load starts, so that a load that fails within the request still
    // ends the player at the next tick.
    channel.list->push_back(player);
    if (source == Source::Asset) player->Play(path);
    else player->PlayWWW(path);
    return player;
}

std::int32_t AudioManager::StartWith(Channel channel, Source source, const std::string& path, const Callback& callback,
                                     bool isLoop) {
    PlayerPtr player = Start(channel, source, path, isLoop);
    if (!player) {
        // A refused request runs its callback inside this call, before -1 is returned, so the
        // caller must be ready for it that early. An exception from it reaches the caller, unlike
        // one thrown at the end of a clip.
        if (callback) callback();
        return -1;
    }
    auto it = std::find(channel.list->begin(), channel.list->end(), player);
    // Adding the callback after the start is early enough even if the load has already failed,
    // because ended players are looked at in the tick and not during the request.
    player->AddListener(callback);
    return static_cast<std::int32_t>(it - channel.list->begin());
}

std::int32_t AudioManager::StartWith(Channel channel, Source source, const std::string& path,
                                     const LuaFunctionRef& luaFunction, const LuaTableRef& callObject, bool isLoop) {
    PlayerPtr player = Start(channel, source, path, isLoop);
    if (!player) {
        // A temporary listener stands in for the one a player would have held, so the script hears
        // of the refusal at once.
        LuaListener(luaFunction, callObject, std::nullopt).Invoke();
        return -1;
    }
    auto it = std::find(channel.list->begin(), channel.list->end(), player);
    player->AddListener(luaFunction, callObject);
    return static_cast<std::int32_t>(it - channel.list->begin());
}

AudioManager::PlayerPtr AudioManager::PlaySound(const std::string& path, bool isLoop) {
    return Start(Sounds(), Source::Asset, path, isLoop);
}
std::int32_t AudioManager::PlaySound(const std::string& path, const Callback& callback, bool isLoop) {
    return StartWith(Sounds(), Source::Asset, path, callback, isLoop);
}
std::int32_t AudioManager::PlaySound(const std::string& path, const LuaFunctionRef& luaFunction,
                                     const LuaTableRef& callObject, bool isLoop) {
    return StartWith(Sounds(), Source::Asset, path, luaFunction, callObject, isLoop);
}

AudioManager::PlayerPtr AudioManager::PlayWWWSound(const std::string& path, bool isLoop) {
    return Start(Sounds(), Source::Url, path, isLoop);
}
std::int32_t AudioManager::PlayWWWSound(const std::string& path, const Callback& callback, bool isLoop) {
    return StartWith(Sounds(), Source::Url, path, callback, isLoop);
}
std::int32_t AudioManager::PlayWWWSound(const std::string& path, const LuaFunctionRef& luaFunction,
                                        const LuaTableRef& callObject, bool isLoop) {
    return StartWith(Sounds(), Source::Url, path, luaFunction, callObject, isLoop);
}

AudioManager::PlayerPtr AudioManager::PlayWarn(const std::string& path, bool isLoop) {
    return Start(Warns(), Source::Asset, path, isLoop);
}
std::int32_t AudioManager::PlayWarn(const std::string& path, const Callback& callback, bool isLoop) {
    return StartWith(Warns(), Source::Asset, path, callback, isLoop);
}
std::int32_t AudioManager::PlayWarn(const std::string& path, const LuaFunctionRef& luaFunction,
                                    const LuaTableRef& callObject, bool isLoop) {
    return StartWith(Warns(), Source::Asset, path, luaFunction, callObject, isLoop);
}

AudioManager::PlayerPtr AudioManager::PlayWWWWarn(const std::string& path, bool isLoop) {
    return Start(Warns(), Source::Url, path, isLoop);
}
std::int32_t AudioManager::PlayWWWWarn(const std::string& path, const Callback& callback, bool isLoop) {
    return StartWith(Warns(), Source::Url, path, callback, isLoop);
}
std::int32_t AudioManager::PlayWWWWarn(const std::string& path, const LuaFunctionRef& luaFunction,
                                       const LuaTableRef& callObject, bool isLoop) {
    return StartWith(Warns(), Source::Url, path, luaFunction, callObject, isLoop);
}

AudioManager::PlayerPtr AudioManager::PlayLocalSound(const std::shared_ptr<engine::AudioClip>& clip) {
    // Checked before a player is taken, so a dead clip uses up no pool place.
    if (!engine::Asset::IsLive(clip)) return nullptr;
    Channel channel = Sounds();
    PlayerPtr player = TakePlayer(channel, false);
    if (!player) return nullptr;
    // Listed like a loaded clip, so the tick gives it back when it ends. Its path stays empty, and
    // StopSound with a real path passes it by.
    channel.list->push_back(player);
    player->PlayLocalClip(clip);
    return player;
}

// Works on a copy of the list, and leaves stopped players for the tick to give back. Since
// IsPlaying is also true during a load, a clip that has not arrived yet is stopped too.
void AudioManager::StopUnheard(std::vector<PlayerPtr>& list, const std::string& path) {
    std::vector<PlayerPtr> players = list;
    for (const PlayerPtr& p : players)
        if (p->GetAudioPath() == path && !p->HasListener() && p->IsPlaying()) p->Stop();
}

void AudioManager::StopSound(const std::string& path) { StopUnheard(_listPlayingAudioSound, path); }

// If A and B each play the same path with their own callback, there are two players. Stopping with
// A's callback leaves the first without listeners, so it stops, while the second still has B's and
// plays on. Players of that path started without a callback stop as well.
void AudioManager::StopSound(const std::string& path, const Callback& callback) {
    for (const PlayerPtr& p : _listPlayingAudioSound)
        if (p->GetAudioPath() == path) p->RemoveListener(callback);
    StopUnheard(_listPlayingAudioSound, path);
}

void AudioManager::StopSound(const std::string& path, const LuaFunctionRef& luaFunction, const LuaTableRef& callObject) {
    for (const PlayerPtr& p : _listPlayingAudioSound)
        if (p->GetAudioPath() == path) p->RemoveListener(luaFunction, callObject);
    StopUnheard(_listPlayingAudioSound, path);
}

void AudioManager::StopWarn(const std::string& path) { StopUnheard(_listPlayingAudioWarn, path); }

void AudioManager::StopWarn(const std::string& path, const Callback& callback) {
    for (const PlayerPtr& p : _listPlayingAudioWarn)
        if (p->GetAudioPath() == path) p->RemoveListener(callback);
    StopUnheard(_listPlayingAudioWarn, path);
}

void AudioManager::StopWarn(const std::string& path, const LuaFunctionRef& luaFunction, const LuaTableRef& callObject) {
    for (const PlayerPtr& p : _listPlayingAudioWarn)
        if (p->GetAudioPath() == path) p->RemoveListener(luaFunction, callObject);
    StopUnheard(_listPlayingAudioWarn, path);
}

// ---- the end of clips ----

void AudioManager::EndClips(Channel channel) {
    std::vector<PlayerPtr>& list = *channel.list;
    // Walks from the back so that erasing shifts only entries already seen. With A, B, C and B
    // ended, i is 1; C moves to 1, i stays 1, and the next step goes to A at 0.
    std::size_t i = list.size();
    while (i > 0) {
        --i;
        if (i >= list.size()) {  // a callback emptied part of the list
            i = list.size();
            continue;
        }
        // This copy keeps the player alive even if its callback clears the list.
        PlayerPtr player = list[i];
        if (player->IsPlaying()) continue;
        // The player still holds its pool place here, so a clip started by the callback gets
        // another player.
        player->InvokeCallback();
        // A callback may have cleared the list or played more; find the player again.
        auto it = std::find(list.begin(), list.end(), player);
        // Gone from the list means it was already given back, and releasing it here would return
        // it twice.
        if (it == list.end()) {
            i = std::min(i, list.size());
            continue;
        }
        const auto at = static_cast<std::size_t>(it - list.begin());
        // Stop comes before Release because it clears the path and drops the resource. With the
        // old path left in place, a reused player asked for the same clip would take it as already
        // under way and load nothing.
        player->Stop();
        channel.pool->Release(player);
        list.erase(it);
        i = std::min(at, list.size());
    }
}

// Sounds go first, so a warn started by a sound's callback is already looked at in the same tick.
void AudioManager::OnTick(float) {
    EndClips(Sounds());
    EndClips(Warns());
}

}  // namespace Framework
