#pragma once
// A texture in main memory: width by height pixels of 8-bit RGBA, rows from the top. Images
// are decoded from PNG (libpng) or JPEG (stb_image) data and encoded to PNG. Held by std::shared_ptr; destroying
// a destroyed texture keeps its size but has no pixels; it reads, loads and encodes nothing.
#include <cstdint>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/core/Bytes.h"

namespace engine {

class Texture2D : public Asset {
public:
    // Largest width or height an image may have to be loaded.
    static constexpr int kMaxSize = 16384;

    // A texture of width by height transparent black pixels; both must be in 1..kMaxSize
    // (engine::ArgumentOutOfRangeError otherwise).
    Texture2D(int width, int height, std::string name = {});

    const char* TypeName() const override { return "Texture2D"; }

    int width() const { return width_; }
    int height() const { return height_; }

    // Four bytes (R, G, B, A) per pixel, row after row from the top.
    const Bytes& pixels() const { return pixels_; }
    std::uint32_t GetPixel(int x, int y) const;             // 0xRRGGBBAA
    void SetPixel(int x, int y, std::uint32_t rgba);        // 0xRRGGBBAA
    // Replaces every pixel at once: data holds width x height x 4 bytes (R, G, B, A, rows from
    // the top); engine::ArgumentError for another size, InvalidOperationError once destroyed.
    void LoadRawTextureData(Bytes data);

    // Replaces size and pixels by the PNG or JPEG image in data. Returns false, leaving the
    // texture as it was, when data is not such an image, cannot be decoded, or is larger
    // than kMaxSize in either direction.
    bool LoadImage(const Bytes& data);

    // The texture as a PNG file image (RGBA, 8 bits per channel).
    Bytes EncodeToPNG() const;

    // Grows whenever the pixels change (SetPixel, LoadImage, Destroy), so that copies of the
    // texture elsewhere (the renderer's) know when to refresh.
    std::uint64_t revision() const { return revision_; }

protected:
    void OnDestroy() override;

private:
    std::size_t Offset(int x, int y) const;

    int width_;
    int height_;
    Bytes pixels_;
    std::uint64_t revision_ = 1;
};

}  // namespace engine
