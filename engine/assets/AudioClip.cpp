#include "engine/assets/AudioClip.h"

#include <cctype>
#include <utility>

namespace engine {

AudioClip::AudioClip(Bytes bytes, AudioFormat format, std::string name)
    : Asset(std::move(name)), bytes_(std::move(bytes)), format_(format) {}

AudioFormat AudioClip::FormatFromPath(const std::string& path) {
    auto dot = path.find_last_of('.');
    auto slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return AudioFormat::Unknown;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".mp3") return AudioFormat::Mpeg;
    if (ext == ".wav") return AudioFormat::Wav;
    if (ext == ".ogg") return AudioFormat::Ogg;
    return AudioFormat::Unknown;
}

void AudioClip::OnDestroy() {
    Bytes().swap(bytes_);
    length_ = 0.0f;
}

}  // namespace engine
