#pragma once
// An audio clip as stored: the encoded bytes and their format. The audio module decodes it
// and fills in the length; until then the length reads 0.
#include <cstdint>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/core/Bytes.h"

namespace engine {

enum class AudioFormat : std::uint8_t { Unknown = 0, Mpeg = 1, Wav = 2, Ogg = 3 };

class AudioClip : public Asset {
public:
    AudioClip() = default;
    AudioClip(Bytes bytes, AudioFormat format, std::string name = {});

    const Bytes& bytes() const { return bytes_; }
    AudioFormat format() const { return format_; }
    // Seconds; 0 until the clip has been decoded.
    float length() const { return length_; }
    void SetLength(float seconds) { length_ = seconds; }
    const char* TypeName() const override { return "AudioClip"; }

    // The format named by a file's extension (".mp3", ".wav", ".ogg"; case ignored).
    static AudioFormat FormatFromPath(const std::string& path);

protected:
    void OnDestroy() override;

private:
    Bytes bytes_;
    AudioFormat format_ = AudioFormat::Unknown;
    float length_ = 0.0f;
};

}  // namespace engine
