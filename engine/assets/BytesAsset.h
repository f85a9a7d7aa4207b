#pragma once
// A data asset: bytes the content reads itself (catalogues, level data).
#include <string>

#include "engine/assets/Asset.h"
#include "engine/core/Bytes.h"

namespace engine {

class BytesAsset : public Asset {
public:
    BytesAsset() = default;
    explicit BytesAsset(Bytes bytes, std::string name = {});

    const Bytes& bytes() const { return bytes_; }
    const char* TypeName() const override { return "BytesAsset"; }

protected:
    void OnDestroy() override;

private:
    Bytes bytes_;
};

}  // namespace engine
