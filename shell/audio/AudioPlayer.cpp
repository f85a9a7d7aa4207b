/*
 * Drives one engine audio source: it loads a clip by path or takes a ready one, plays it while
 * enabled, and keeps the listeners to call when it is over. Load asks the ResManager, whose answer
 * arrives in OnAudioLoaded, and Stop undoes both a pending load and a finished one. The player
 * does not notice the end of a clip itself; its owner polls IsPlaying and then calls
 * InvokeCallback, Stop and Release in turn. Retain must come first, since the setters do nothing
 * without a source.
 */
#include "shell/audio/AudioPlayer.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/LuaError.h"
#include "shell/res/ResManager.h"

namespace Framework {

// The first use adds the source and needs a live scene object in args[0], else it throws. Later
// uses only switch the existing source on again and ignore the arguments.
void AudioPlayer::Retain(const std::vector<engine::Value>& args) {
    std::shared_ptr<engine::SceneObject> host;
    if (!args.empty() && args[0].IsObject()) host = args[0].AsObject().As<engine::SceneObject>();
    if (!_audioSource) {
        if (!host || host->IsDestroyed())
            throw engine::ArgumentError("AudioPlayer.Retain: args[0] must be the scene object that carries the source");
        _audioSource = host->AddComponent<engine::AudioSource>();
    } else {
        _audioSource->SetEnabled(true);
    }
    _enable = true;
}

// Neither stops the clip nor gives up the resource, so Stop has to be called before it.
void AudioPlayer::Release() {
    RemoveAllListener();
    _enable = false;
    if (engine::AudioSource* source = _audioSource.Get()) source->SetEnabled(false);
}

void AudioPlayer::Dispose() {
    if (_audioSource) engine::Scene::DestroyImmediate(engine::Ref<engine::Component>(_audioSource));
    _audioSource = {};
}

void AudioPlayer::SetMute(bool mute) {
    if (engine::AudioSource* source = _audioSource.Get()) source->SetMute(mute);
}

void AudioPlayer::SetLoop(bool loop) {
    if (engine::AudioSource* source = _audioSource.Get()) source->SetLoop(loop);
}

void AudioPlayer::SetVolume(float volume) {
    if (engine::AudioSource* source = _audioSource.Get()) source->SetVolume(volume);
}

void AudioPlayer::SetEnable(bool enable) {
    if (enable == _enable) return;
    _enable = enable;
    UpdateSourceEnable();
}

// Acts only when the source's state differs from the flag, so a clip already playing is not
// started over.
void AudioPlayer::UpdateSourceEnable() {
    engine::AudioSource* source = _audioSource.Get();
    if (!source) return;
    if (_enable && !source->isPlaying()) source->Play();
    else if (!_enable && source->isPlaying()) source->Stop();
}

void AudioPlayer::Play(const std::string& path) { Load(path, ResStorageType::Local); }

void AudioPlayer::PlayWWW(const std::string& path) { Load(path, ResStorageType::Remote); }

// The weak binding keeps a pending load from holding the player alive. Load and Cancel both build
// their callback here, so that the two refer to the same method and object.
TovikResource::Callback AudioPlayer::LoadedCallback() {
    return TovikResource::Callback::BindWeak<&AudioPlayer::OnAudioLoaded>(shared_from_this());
}

void AudioPlayer::Load(const std::string& path, ResStorageType storage) {
    // Asking again for the current path changes nothing, whether it is loading, playing or
    // finished; only Stop clears the path and allows a replay.
    if (path == _pathAudio) return;
    Stop();
    // Set after Stop, which resets both fields, and before the request, which may complete at
    // once. Setting the flag later would leave it true after the load, and IsPlaying would report
    // a clip that never ends.
    _isLoading = true;
    _pathAudio = path;
    // A load that completes within the request calls OnAudioLoaded before Load returns.
    auto keep = shared_from_this();
    ResManager::instance()->Load(path, storage, LoadedCallback());
}

void AudioPlayer::OnAudioLoaded(const TovikResource::Ptr& resource) {
    _isLoading = false;
    if (!resource || resource->HasError()) {
        // A failed load ends in Stop, which leaves IsPlaying false, so the owner's next poll
        // treats it like a finished clip and the listeners still hear of it.
        Stop();
        return;
    }
    std::shared_ptr<engine::AudioClip> clip;
    try {
        clip = resource->GetAsset<engine::AudioClip>();
    } catch (const engine::InvalidCastError&) {
    }
    if (!clip) {
        engine::Log::Warning("AudioPlayer: " + resource->url + " is not an audio clip");
        Stop();
        return;
    }
    _resource = resource;
    // Holds the resource while its clip is in use; Stop makes the matching Release.
    _resource->Retain();
    if (engine::AudioSource* source = _audioSource.Get()) source->SetClip(std::move(clip));
    UpdateSourceEnable();
}

void AudioPlayer::PlayLocalClip(const std::shared_ptr<engine::AudioClip>& clip) {
    Stop();
    if (engine::AudioSource* source = _audioSource.Get()) source->SetClip(clip);
    UpdateSourceEnable();
}

// Leaves the listeners in place, so they can still be called afterwards. Path and resource are
// moved into locals before the outside calls, so a nested Stop finds nothing left to cancel or
// release twice.
void AudioPlayer::Stop() {
    if (engine::AudioSource* source = _audioSource.Get()) {
        source->Stop();
        source->SetClip(nullptr);
    }
    if (!_pathAudio.empty()) {
        const std::string path = std::move(_pathAudio);
        _pathAudio.clear();
        ResManager::instance()->Cancel(path, LoadedCallback());
    }
    _isLoading = false;
    if (_resource) {
        TovikResource::Ptr resource = std::move(_resource);
        _resource.reset();
        resource->Release();
    }
}

// Loading counts as playing, otherwise the owner would end the player before its clip arrived.
bool AudioPlayer::IsPlaying() const {
    if (_isLoading) return true;
    const engine::AudioSource* source = _audioSource.Get();
    return source && source->isPlaying();
}

// Empty callbacks and repeats are dropped, so a callback added twice runs once and one
// RemoveListener is enough to remove it.
void AudioPlayer::AddListener(const Callback& callback) {
    if (!callback) return;
    if (std::find(_listHostListener.begin(), _listHostListener.end(), callback) != _listHostListener.end()) return;
    _listHostListener.push_back(callback);
}

void AudioPlayer::RemoveListener(const Callback& callback) {
    auto it = std::find(_listHostListener.begin(), _listHostListener.end(), callback);
    if (it != _listHostListener.end()) _listHostListener.erase(it);
}

void AudioPlayer::AddListener(const LuaFunctionRef& luaFunction, const LuaTableRef& callObject) {
    if (ContainsListener(luaFunction, callObject) >= 0) return;
    _listLuaListener.push_back(std::make_shared<LuaListener>(luaFunction, callObject, engine::ValueList{}));
}

void AudioPlayer::RemoveListener(const LuaFunctionRef& luaFunction, const LuaTableRef& callObject) {
    const std::int32_t index = ContainsListener(luaFunction, callObject);
    if (index >= 0) _listLuaListener.erase(_listLuaListener.begin() + index);
}

// Gives the position or -1; adding uses it to refuse a repeat, removing to find the entry to
// erase.
std::int32_t AudioPlayer::ContainsListener(const LuaFunctionRef& luaFunction, const LuaTableRef& callObject) const {
    for (std::size_t i = 0; i < _listLuaListener.size(); ++i)
        if (_listLuaListener[i]->Equals(luaFunction, callObject)) return static_cast<std::int32_t>(i);
    return -1;
}

bool AudioPlayer::HasListener() const { return !_listHostListener.empty() || !_listLuaListener.empty(); }

void AudioPlayer::RemoveAllListener() {
    _listHostListener.clear();
    _listLuaListener.clear();
}

void AudioPlayer::InvokeCallback() {
    // The lists are moved out first, so each listener runs once and may add or remove listeners
    // without disturbing these loops. Host callbacks run before the Lua ones.
    std::vector<Callback> hosts = std::move(_listHostListener);
    std::vector<std::shared_ptr<LuaListener>> luas = std::move(_listLuaListener);
    _listHostListener.clear();
    _listLuaListener.clear();
    for (const Callback& callback : hosts) {
        // Caught for each callback separately, so one that throws does not keep the rest from
        // running.
        try {
            callback();
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("AudioPlayer callback: ") + e.what());
        }
    }
    for (const auto& listener : luas) {
        try {
            listener->Invoke();
        } catch (const engine::script::LuaError& e) {
            engine::Log::Exception(e.what(), e.Traceback());
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("AudioPlayer callback: ") + e.what());
        }
    }
}

}  // namespace Framework
