#include "engine/audio/AudioMixer.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"

namespace engine {

namespace {

constexpr float kScale = 1.0f / 32768.0f;
constexpr std::int64_t kRate = AudioMixer::SampleRate;

struct Cursor {
    std::int64_t index;  // clip frame
    std::int64_t phase;  // 1/kRate of a clip frame
};

// Adds frames output frames of one clip into out, from the cursor on, moving it by step /
// kRate clip frames per output frame (exactly: no rounding builds up). A clip that does not
// loop stops adding at its end (the cursor is then at or past it).
template <int Channels, bool Resample>
void MixRun(const std::int16_t* data, std::int64_t end, bool loop, Cursor& c, std::int64_t step, float gain,
            float* out, std::size_t frames) {
    const std::int64_t stepWhole = step / kRate;
    const std::int64_t stepPart = step % kRate;
    const float g = gain * kScale;
    constexpr float kPhase = 1.0f / static_cast<float>(kRate);
    std::size_t i = 0;
    while (i < frames) {
        if (c.index >= end) {
            if (!loop) return;
            c.index %= end;
        }
        // Output frames before the cursor leaves the clip: the clip distance left, in
        // 1/kRate frames, over the step, rounded up.
        const std::int64_t left = ((end - c.index) * kRate - c.phase + step - 1) / step;
        std::size_t run = frames - i;
        if (left < static_cast<std::int64_t>(run)) run = static_cast<std::size_t>(left);
        float* o = out + i * 2;
        if constexpr (!Resample) {
            const std::int16_t* p = data + c.index * Channels;
            for (std::size_t k = 0; k < run; ++k, p += Channels, o += 2) {
                const float l = static_cast<float>(p[0]) * g;
                o[0] += l;
                if constexpr (Channels == 1) o[1] += l;
                else o[1] += static_cast<float>(p[1]) * g;
            }
            c.index += static_cast<std::int64_t>(run);
        } else {
            for (std::size_t k = 0; k < run; ++k, o += 2) {
                const std::int64_t idx = c.index;
                std::int64_t next = idx + 1;
                if (next >= end) next = loop ? 0 : idx;
                const float frac = static_cast<float>(c.phase) * kPhase;
                const std::int16_t* a = data + idx * Channels;
                const std::int16_t* b = data + next * Channels;
                const float l0 = a[0], l1 = b[0];
                const float l = (l0 + (l1 - l0) * frac) * g;
                o[0] += l;
                if constexpr (Channels == 1) {
                    o[1] += l;
                } else {
                    const float r0 = a[1], r1 = b[1];
                    o[1] += (r0 + (r1 - r0) * frac) * g;
                }
                c.index += stepWhole;
                c.phase += stepPart;
                if (c.phase >= kRate) {
                    c.phase -= kRate;
                    ++c.index;
                }
            }
        }
        i += run;
    }
}

}  // namespace

void AudioMixer::Add(AudioSource* source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void AudioMixer::Remove(AudioSource* source) {
    auto it = std::find(sources_.begin(), sources_.end(), source);
    if (it != sources_.end()) sources_.erase(it);
}

bool AudioMixer::Playable(AudioSource& s) {
    if (s.state_ != AudioSource::State::Playing) return false;
    if (!Asset::IsLive(s.clip_) || s.clip_->samples() <= 0) {
        s.Stop();
        return false;
    }
    // At pitch 0 the source holds where it is: nothing to add, nothing to move.
    return s.step_ > 0;
}

void AudioMixer::MixSource(AudioSource& s, float* out, std::size_t frames) {
    const AudioClip& clip = *s.clip_;
    const std::int16_t* data = clip.data().data();
    const std::int64_t end = clip.samples();
    const bool resample = s.step_ != kRate;
    Cursor c{s.index_, s.phase_};
    switch (clip.channels()) {
        case 1:
            if (resample) MixRun<1, true>(data, end, s.loop_, c, s.step_, s.volume_, out, frames);
            else MixRun<1, false>(data, end, s.loop_, c, s.step_, s.volume_, out, frames);
            break;
        case 2:
            if (resample) MixRun<2, true>(data, end, s.loop_, c, s.step_, s.volume_, out, frames);
            else MixRun<2, false>(data, end, s.loop_, c, s.step_, s.volume_, out, frames);
            break;
        // More channels: the first two, read with the clip's own stride.
        case 4: MixRun<4, true>(data, end, s.loop_, c, s.step_, s.volume_, out, frames); break;
        case 6: MixRun<6, true>(data, end, s.loop_, c, s.step_, s.volume_, out, frames); break;
        case 8: MixRun<8, true>(data, end, s.loop_, c, s.step_, s.volume_, out, frames); break;
        default:
            // Other layouts are not mixed; they still play for their length.
            AdvanceSource(s, frames);
            return;
    }
    s.index_ = c.index;
    s.phase_ = c.phase;
    if (s.index_ >= end) {
        if (s.loop_) s.index_ %= end;
        else s.Stop();
    }
}

void AudioMixer::AdvanceSource(AudioSource& s, std::size_t frames) {
    const std::int64_t end = s.clip_->samples();
    const std::int64_t total = s.phase_ + static_cast<std::int64_t>(frames) * s.step_;
    s.index_ += total / kRate;
    s.phase_ = total % kRate;
    if (s.index_ >= end) {
        if (s.loop_) s.index_ %= end;
        else s.Stop();
    }
}

void AudioMixer::Render(float* out, std::size_t frames, float masterVolume) {
    std::fill(out, out + frames * 2, 0.0f);
    // A source may stop during the walk; none is added or removed.
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        AudioSource& s = *sources_[i];
        if (!Playable(s)) continue;
        if (listeners_ == 0 || s.mute_ || s.volume_ <= 0.0f) AdvanceSource(s, frames);
        else MixSource(s, out, frames);
    }
    const float master = std::clamp(masterVolume, 0.0f, 1.0f);
    for (std::size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);
}

void AudioMixer::Advance(std::size_t frames) {
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        AudioSource& s = *sources_[i];
        if (Playable(s)) AdvanceSource(s, frames);
    }
}

}  // namespace engine
