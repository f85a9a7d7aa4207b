#pragma once
// The app's audio: one looping background-music player (BGM), and two pools of players, one
// for sound effects and one for "warn" clips (spoken prompts and instructions), each limited
// to MaxSoundCount players at once. A manager component on the start-up object: attached
// after the Scheduler, it adds the engine's audio listener to its object and ticks every
// frame. Clips load through the resource manager, as assets of the bundles (asset path) or
// from a URL; the callbacks of a played clip run once, at the first tick in which the clip no
// longer plays (it ended, was stopped, was disabled or failed to load). A full pool is not an
// error: the request returns none (or -1) and its callback runs at once.
//
// Volumes and enable flags are per channel; mute and pause apply to every channel. Script
// names are kept letter for letter (SetBGMEnalbe, SetWranEnable). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "shell/audio/AudioPlayer.h"
#include "shell/core/MonoSingleton.h"
#include "shell/core/ObjectPool.h"

namespace Framework {

class AudioManager : public MonoSingleton<AudioManager> {
public:
    static constexpr const char* FullTypeName = "Framework.AudioManager";
    static constexpr std::int32_t MaxSoundCount = 20;

    using PlayerPtr = std::shared_ptr<AudioPlayer>;
    using Callback = AudioPlayer::Callback;
    using LuaFunctionRef = AudioPlayer::LuaFunctionRef;
    using LuaTableRef = AudioPlayer::LuaTableRef;

    // ---- channel settings ----
    // Stops the BGM, stops every sound and warn player and gives it back, without callbacks.
    void Clear();
    void SetIsPause(bool isPause);
    void SetBGMVolume(float volume);
    void SetSoundVolume(float volume);
    void SetWarnVolume(float volume);
    void SetMute(bool mute);
    void SetBGMEnalbe(bool enable);
    void SetSoundEnable(bool enable);
    void SetWranEnable(bool enable);
    // index into the sound (warn) list as the callback forms return it; outside it: nothing.
    void SetSingleSoundVolume(std::int32_t index, float volume);
    void SetSingleWarnVolume(std::int32_t index, float volume);
    void RevertSingleSoundVolume(std::int32_t index);
    void RevertSingleWarnVolume(std::int32_t index);

    // ---- playing ----
    void PlayBGM(const std::string& path);
    void StopBGM(const std::string& path);

    PlayerPtr PlaySound(const std::string& path, bool isLoop);
    std::int32_t PlaySound(const std::string& path, const Callback& callback, bool isLoop);
    std::int32_t PlaySound(const std::string& path, const LuaFunctionRef& luaFunction, const LuaTableRef& callObject,
                           bool isLoop);
    PlayerPtr PlayWWWSound(const std::string& path, bool isLoop);
    std::int32_t PlayWWWSound(const std::string& path, const Callback& callback, bool isLoop);
    std::int32_t PlayWWWSound(const std::string& path, const LuaFunctionRef& luaFunction, const LuaTableRef& callObject,
                              bool isLoop);
    PlayerPtr PlayWarn(const std::string& path, bool isLoop);
    std::int32_t PlayWarn(const std::string& path, const Callback& callback, bool isLoop);
    std::int32_t PlayWarn(const std::string& path, const LuaFunctionRef& luaFunction, const LuaTableRef& callObject,
                          bool isLoop);
    PlayerPtr PlayWWWWarn(const std::string& path, bool isLoop);
    std::int32_t PlayWWWWarn(const std::string& path, const Callback& callback, bool isLoop);
    std::int32_t PlayWWWWarn(const std::string& path, const LuaFunctionRef& luaFunction, const LuaTableRef& callObject,
                             bool isLoop);
    // An already loaded clip as a sound, never looping; none when the clip is absent or the
    // pool is full.
    PlayerPtr PlayLocalSound(const std::shared_ptr<engine::AudioClip>& clip);

    // Stops the players of path that have no callbacks left; the callback forms first remove
    // that callback from each of them (it is not called).
    void StopSound(const std::string& path);
    void StopSound(const std::string& path, const Callback& callback);
    void StopSound(const std::string& path, const LuaFunctionRef& luaFunction, const LuaTableRef& callObject);
    void StopWarn(const std::string& path);
    void StopWarn(const std::string& path, const Callback& callback);
    void StopWarn(const std::string& path, const LuaFunctionRef& luaFunction, const LuaTableRef& callObject);

    // The end of clips, every frame (registered with the Scheduler).
    void OnTick(float deltaTime);

    // Creation hook: registers the singleton, adds the audio listener, makes the BGM player
    // and the pools, registers the tick.
    void Awake() override;
    void OnDestroy() override;

    // ---- state, for the host and tests ----
    bool isPause() const { return _isPause; }
    float bgmVolume() const { return _bgmVolume; }
    float soundVolume() const { return _soundVolume; }
    float warnVolume() const { return _warnVolume; }
    bool mute() const { return _mute; }
    const PlayerPtr& bgm() const { return _audioBGM; }
    const std::vector<PlayerPtr>& playingSounds() const { return _listPlayingAudioSound; }
    const std::vector<PlayerPtr>& playingWarns() const { return _listPlayingAudioWarn; }
    const ObjectPool<AudioPlayer>& soundPool() const { return *_poolAudioSound; }
    const ObjectPool<AudioPlayer>& warnPool() const { return *_poolAudioWarn; }

private:
    enum class Source : std::uint8_t { Asset, Url };
    struct Channel {
        ObjectPool<AudioPlayer>* pool;
        std::vector<PlayerPtr>* list;
        float volume;
    };
    Channel Sounds() { return {_poolAudioSound.get(), &_listPlayingAudioSound, _soundVolume}; }
    Channel Warns() { return {_poolAudioWarn.get(), &_listPlayingAudioWarn, _warnVolume}; }

    PlayerPtr Start(Channel channel, Source source, const std::string& path, bool isLoop);
    std::int32_t StartWith(Channel channel, Source source, const std::string& path, const Callback& callback, bool isLoop);
    std::int32_t StartWith(Channel channel, Source source, const std::string& path, const LuaFunctionRef& luaFunction,
                           const LuaTableRef& callObject, bool isLoop);
    PlayerPtr TakePlayer(Channel channel, bool isLoop);
    static void StopUnheard(std::vector<PlayerPtr>& list, const std::string& path);
    void EndClips(Channel channel);
    void ReturnAll(Channel channel);
    std::vector<engine::Value> PoolArgs();

    bool _isPause = false;
    float _bgmVolume = 0.5f;
    float _soundVolume = 1.0f;
    bool _mute = false;
    PlayerPtr _audioBGM;
    std::unique_ptr<ObjectPool<AudioPlayer>> _poolAudioSound;
    std::vector<PlayerPtr> _listPlayingAudioSound;
    std::unique_ptr<ObjectPool<AudioPlayer>> _poolAudioWarn;
    std::vector<PlayerPtr> _listPlayingAudioWarn;
    float _warnVolume = 1.0f;
    bool _ticking = false;
};

}  // namespace Framework
