#pragma once
// One pooled player of the audio manager: an audio source component on the manager's scene
// object, the clip it plays (loaded through the resource manager by asset path or URL, or
// given already loaded) and the completion callbacks that the manager calls once when the
// clip has ended, was stopped, was disabled or failed to load. The source component is added
// at the first hand-out and reused by every later one.
//
// A player counts as playing while its clip is loading or its source is playing. It holds one
// reference on the handle of the clip it plays, from the load until Stop.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Delegate.h"
#include "engine/core/Value.h"
#include "engine/scene/Ref.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "shell/core/IPoolable.h"
#include "shell/lua/LuaListener.h"
#include "shell/res/ResStorageType.h"
#include "shell/res/TovikResource.h"

namespace Framework {

class AudioPlayer : public IPoolable, public std::enable_shared_from_this<AudioPlayer> {
public:
    using Callback = engine::Delegate<void()>;
    using LuaFunctionRef = engine::script::LuaFunctionRef;
    using LuaTableRef = engine::script::LuaTableRef;

    AudioPlayer() = default;
    ~AudioPlayer() override = default;
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Pool hand-out: enables the player; args[0] is the scene object that carries the source
    // (added on first use, re-enabled afterwards). engine::ArgumentError without one.
    void Retain(const std::vector<engine::Value>& args) override;
    // Pool give-back: drops every callback, disables the player and its source.
    void Release() override;
    // Destroys the source component.
    void Dispose() override;

    void SetMute(bool mute);
    void SetLoop(bool loop);
    void SetVolume(float volume);
    // When it changes: starts the clip from its beginning (enabled, not playing) or stops it.
    void SetEnable(bool enable);
    bool GetEnable() const { return _enable; }

    // Loads path (an asset path) and plays it once loaded; the same path again while it plays
    // or loads does nothing.
    void Play(const std::string& path);
    // The same for a URL.
    void PlayWWW(const std::string& path);
    void PlayLocalClip(const std::shared_ptr<engine::AudioClip>& clip);
    // Stops the source, withdraws a pending load's callback and releases the clip's handle.
    void Stop();
    bool IsPlaying() const;
    const std::string& GetAudioPath() const { return _pathAudio; }

    void AddListener(const Callback& callback);
    void RemoveListener(const Callback& callback);
    void AddListener(const LuaFunctionRef& luaFunction, const LuaTableRef& callObject);
    void RemoveListener(const LuaFunctionRef& luaFunction, const LuaTableRef& callObject);
    // The index of the first Lua callback with that function and call object, or -1.
    std::int32_t ContainsListener(const LuaFunctionRef& luaFunction, const LuaTableRef& callObject) const;
    bool HasListener() const;
    void RemoveAllListener();
    // Calls every host callback, then every Lua callback (call object first), each once, in
    // the order they were added; the lists are emptied first, so each is called once even when
    // one raises (what a callback raises is logged and the others still run).
    void InvokeCallback();

    const engine::Ref<engine::AudioSource>& audioSource() const { return _audioSource; }
    const TovikResource::Ptr& resource() const { return _resource; }

private:
    void Load(const std::string& path, ResStorageType storage);
    void OnAudioLoaded(const TovikResource::Ptr& resource);
    void UpdateSourceEnable();
    TovikResource::Callback LoadedCallback();

    engine::Ref<engine::AudioSource> _audioSource;
    std::string _pathAudio;
    TovikResource::Ptr _resource;
    bool _enable = false;
    bool _isLoading = false;
    std::vector<Callback> _listHostListener;
    std::vector<std::shared_ptr<LuaListener>> _listLuaListener;
};

}  // namespace Framework
