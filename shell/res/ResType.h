#pragma once
// What a resource handle delivers, derived from the extension of its address (ResTypeUtil).
#include <cstdint>

namespace Framework {

enum class ResType : std::int32_t {
    Bundle = 0,     // an opened bundle
    Texture = 1,    // a texture
    Text = 2,       // text, or (for a local asset) the text asset
    Template = 3,   // an object template
    Material = 4,   // a material
    Bytes = 5,      // raw bytes, or (for a local asset) the data asset
    AudioClip = 6,  // an audio clip
    VideoClip = 7,  // a video clip
};

}  // namespace Framework
