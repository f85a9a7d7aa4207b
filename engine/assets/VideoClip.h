#pragma once
// A video clip: the encoded file kept as it is; playing it is the host's work.
#include <string>

#include "engine/assets/Asset.h"
#include "engine/core/Bytes.h"

namespace engine {

class VideoClip : public Asset {
public:
    VideoClip() = default;
    explicit VideoClip(Bytes bytes, std::string name = {});

    const Bytes& bytes() const { return bytes_; }
    const char* TypeName() const override { return "VideoClip"; }

protected:
    void OnDestroy() override;

private:
    Bytes bytes_;
};

}  // namespace engine
