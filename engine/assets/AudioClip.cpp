/*
 * Moves decoded samples into an asset and gives their memory back when it is destroyed.
 */
#include "engine/assets/AudioClip.h"

#include <utility>

namespace engine {

// Members initialise in declaration order, so audio.frames() is read before the samples are moved
// out.
AudioClip::AudioClip(DecodedAudio audio, std::string name)
    : Asset(std::move(name)),
      format_(audio.format),
      channels_(audio.channels),
      sampleRate_(audio.sampleRate),
      frames_(audio.frames()),
      data_(std::move(audio.samples)) {}

std::shared_ptr<AudioClip> AudioClip::Decode(const Bytes& bytes, const std::string& name) {
    return std::make_shared<AudioClip>(AudioDecoder::Decode(bytes, name), name);
}

void AudioClip::OnDestroy() {
    // Swapping with an empty vector releases the storage; clear() would keep the capacity.
    std::vector<std::int16_t>().swap(data_);
    frames_ = 0;
}

}  // namespace engine
