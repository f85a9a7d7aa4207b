// Audio:
//  - the audio manager's tick with 20 looping sounds and the music playing (the demo's real
//    clips, loaded from a real bundle through ResManager), and a whole frame of the shell with
//    them on the null output (the manager's tick, the Scheduler, the sources moving on);
//  - mixing 21 sources into 48 kHz stereo: one second of audio per iteration, so the time per
//    iteration is the share of one core the mix takes (the counter "cpu_share"); clips that
//    need resampling (the demo's 22.05 and 24 kHz clips) and 48 kHz clips that do not;
//  - decoding an MP3 with the engine's decoder (libmpg123 from memory) beside libsndfile's
//    MPEG reading of the same bytes, in one run; QB_BENCH_MP3 names the file (see
//    decoders.sh, which makes three minutes of music), else the demo's tune.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/assets/BundleWriter.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "shell/audio/AudioManager.h"
#include "shell/core/Scheduler.h"
#include "shell/res/FileConfig.h"
#include "shell/res/ResManager.h"
#include "shell/res/ResManagerUtil.h"
#include "shell/res/TovikResource.h"

namespace {

namespace fs = std::filesystem;

engine::Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return engine::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string DemoAudio(const std::string& name) {
    return std::string(QB_BENCH_SOURCE_DIR) + "/demo/content/Assets/Tovik/Res/Audio/Common/" + name;
}

// Keeps nothing, but wants the mix (so that it is made).
struct DiscardOutput final : engine::AudioOutput {
    float sink = 0.0f;
    void Write(const float* s, std::size_t frames) override { sink += s[frames]; }
};

// A shell with the Scheduler and the AudioManager on its start-up object, the demo's clips in a
// bundle of a temporary app package, 20 looping sounds and the music playing.
struct Shell {
    std::string dir;
    engine::Scene scene;
    engine::Player player{scene};
    engine::Ref<Framework::AudioManager> audio;
    int ended = 0;
    void OnEnded() { ++ended; }

    Shell() {
        engine::Log::SetEcho(false);
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        char tmpl[] = "/tmp/qb-bench-audio-XXXXXX";
        dir = mkdtemp(tmpl);
        for (const char* sub : {"/persist", "/package", "/data"}) fs::create_directories(dir + sub);
        engine::AppFolders::Set(dir + "/persist", dir + "/package", dir + "/data");
        Framework::FileConfig::ResetFromFolders();
        auto paths = std::make_shared<Framework::ResPathData>();
        engine::BundleWriter w;
        for (const char* name : {"m-count-0001.mp3", "bgm-letters.mp3"}) {
            const std::string path = std::string("Assets/Audio/") + name;
            w.Add(path, ReadFile(DemoAudio(name)));
            paths->AddBundleName(path, "audio.ab");
        }
        w.Write(Framework::FileConfig::AppResPath + "/audio.ab");
        Framework::ResManager::instance()->Dispose();
        Core::ResManagerUtil::ResetBundleSetting(paths, std::make_shared<Framework::ResDependData>(),
                                                 std::make_shared<Framework::AddonPackData>());
        auto starter = scene.CreateObject("Starter");
        starter->AddComponent<Framework::Scheduler>();
        audio = starter->AddComponent<Framework::AudioManager>();
        audio->PlayBGM("Assets/Audio/bgm-letters.mp3");
        for (int i = 0; i < 20; ++i)
            audio->PlaySound("Assets/Audio/m-count-0001.mp3", Framework::AudioPlayer::Callback::Bind<&Shell::OnEnded>(this), true);
        // The clips load on the engine's file workers; frames hand their results in.
        for (int i = 0; i < 100000 && !AllPlaying(); ++i) {
            std::this_thread::yield();
            player.RunFrame();
        }
    }
    ~Shell() {
        audio->Clear();
        scene.Clear();
        Framework::TovikResource::ClearAll();
        Framework::ResManager::instance()->Dispose();
        engine::AudioSystem::SetOutput(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    bool AllPlaying() const {
        if (!audio->bgm()->audioSource()->isPlaying() || audio->playingSounds().size() != 20) return false;
        for (const auto& p : audio->playingSounds())
            if (!p->audioSource()->isPlaying()) return false;
        return true;
    }
};

void BM_AudioManagerTick(benchmark::State& state) {
    Shell shell;
    if (!shell.AllPlaying()) state.SkipWithError("the sounds did not start");
    for (auto _ : state) shell.audio->OnTick(1.0f / 30.0f);
    if (!shell.AllPlaying() || shell.ended != 0) state.SkipWithError("a sound ended");
}
BENCHMARK(BM_AudioManagerTick)->Unit(benchmark::kMicrosecond);

// A whole frame of the shell: the clock, the audio system moving the 21 sources on (null
// output), the Scheduler with the manager's tick.
void BM_ShellFrameWith21Sources(benchmark::State& state) {
    Shell shell;
    if (!shell.AllPlaying()) state.SkipWithError("the sounds did not start");
    for (auto _ : state) shell.player.RunFrame();
    if (!shell.AllPlaying() || shell.ended != 0) state.SkipWithError("a sound ended");
}
BENCHMARK(BM_ShellFrameWith21Sources)->Unit(benchmark::kMicrosecond);

// Mixing: 21 looping sources on a listener, one second of 48 kHz stereo per iteration.
void Mix21(benchmark::State& state, const std::vector<std::shared_ptr<engine::AudioClip>>& clips) {
    engine::Time::Reset();
    engine::Scene scene;
    auto object = scene.CreateObject("Mixer");
    object->AddComponent<engine::AudioListener>();
    for (int i = 0; i < 21; ++i) {
        auto s = object->AddComponent<engine::AudioSource>();
        s->SetClip(clips[static_cast<std::size_t>(i) % clips.size()]);
        s->SetVolume(0.3f);
        s->SetLoop(true);
        s->Play();
    }
    auto out = std::make_shared<DiscardOutput>();
    engine::AudioSystem::SetOutput(out);
    for (auto _ : state) engine::AudioSystem::Advance(1.0);
    benchmark::DoNotOptimize(out->sink);
    engine::AudioSystem::SetOutput(nullptr);
    // Seconds of CPU per second of audio.
    state.counters["cpu_share"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    scene.Clear();
}

void BM_Mix21SourcesResampled(benchmark::State& state) {
    // The demo's prompt (22.05 kHz mono) and tune (24 kHz stereo).
    Mix21(state, {engine::AudioClip::Decode(ReadFile(DemoAudio("m-count-0001.mp3")), "prompt"),
                  engine::AudioClip::Decode(ReadFile(DemoAudio("bgm-letters.mp3")), "tune")});
}
BENCHMARK(BM_Mix21SourcesResampled)->Unit(benchmark::kMillisecond);

void BM_Mix21Sources48k(benchmark::State& state) {
    engine::DecodedAudio mono{engine::AudioFormat::Wav, 1, 48000, std::vector<std::int16_t>(48000 * 3, 1000)};
    engine::DecodedAudio stereo{engine::AudioFormat::Wav, 2, 48000, std::vector<std::int16_t>(48000 * 2 * 3, -1000)};
    Mix21(state, {std::make_shared<engine::AudioClip>(mono, "mono"), std::make_shared<engine::AudioClip>(stereo, "stereo")});
}
BENCHMARK(BM_Mix21Sources48k)->Unit(benchmark::kMillisecond);

// ---- decoders ----

const engine::Bytes& Mp3() {
    static engine::Bytes bytes = [] {
        const char* path = std::getenv("QB_BENCH_MP3");
        return ReadFile(path && *path ? path : DemoAudio("bgm-letters.mp3"));
    }();
    return bytes;
}

void BM_DecodeMp3_Engine(benchmark::State& state) {
    const engine::Bytes& mp3 = Mp3();
    double seconds = 0.0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        engine::DecodedAudio audio = engine::AudioDecoder::Decode(mp3, "bench.mp3");
        seconds = audio.length();
        bytes = audio.samples.size() * sizeof(std::int16_t);
        benchmark::DoNotOptimize(audio.samples.data());
    }
    state.counters["audio_s"] = seconds;
    state.counters["pcm_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeMp3_Engine)->Unit(benchmark::kMillisecond);

// The same bytes through libsndfile (which reads MPEG audio with libmpg123 as float samples),
// from memory, into 16-bit samples in a buffer sized by its frame count.
struct Memory {
    const engine::Bytes* bytes;
    sf_count_t pos = 0;
    static sf_count_t Length(void* m) { return static_cast<sf_count_t>(static_cast<Memory*>(m)->bytes->size()); }
    static sf_count_t Seek(sf_count_t off, int whence, void* m) {
        auto* f = static_cast<Memory*>(m);
        const sf_count_t size = Length(m);
        const sf_count_t to = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : size) + off;
        if (to < 0 || to > size) return -1;
        return f->pos = to;
    }
    static sf_count_t Read(void* out, sf_count_t n, void* m) {
        auto* f = static_cast<Memory*>(m);
        const sf_count_t k = std::min(n, Length(m) - f->pos);
        std::memcpy(out, f->bytes->data() + f->pos, static_cast<std::size_t>(k));
        f->pos += k;
        return k;
    }
    static sf_count_t Tell(void* m) { return static_cast<Memory*>(m)->pos; }
};

void BM_DecodeMp3_Sndfile(benchmark::State& state) {
    const engine::Bytes& mp3 = Mp3();
    double seconds = 0.0;
    for (auto _ : state) {
        Memory m{&mp3};
        SF_VIRTUAL_IO io{&Memory::Length, &Memory::Seek, &Memory::Read, nullptr, &Memory::Tell};
        SF_INFO info{};
        SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &m);
        if (!sf) {
            state.SkipWithError("libsndfile cannot open the MP3");
            return;
        }
        std::vector<std::int16_t> pcm;
        pcm.reserve(static_cast<std::size_t>(info.frames * info.channels));
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(4096 * info.channels));
        sf_count_t got;
        while ((got = sf_readf_short(sf, chunk.data(), 4096)) > 0) pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + got * info.channels);
        sf_close(sf);
        seconds = static_cast<double>(pcm.size()) / info.channels / info.samplerate;
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["audio_s"] = seconds;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeMp3_Sndfile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
