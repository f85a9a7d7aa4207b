#include "engine/assets/Texture2D.h"

#include <png.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "engine/core/Errors.h"

namespace engine {

namespace {

// The signature tests limit LoadImage to two formats, although stb_image itself can recognise
// more.
bool IsPng(const Bytes& d) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return d.size() >= 8 && std::memcmp(d.data(), sig, 8) == 0;
}

bool IsJpeg(const Bytes& d) { return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// The PNG writer may deliver its output in several pieces, so each call appends to the buffer
// passed as context.
void AppendToBytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

Texture2D::Texture2D(int width, int height, std::string name) : Asset(std::move(name)), width_(width), height_(height) {
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize)
        throw ArgumentOutOfRangeError("texture size " + std::to_string(width) + "x" + std::to_string(height) +
                                      " is outside 1.." + std::to_string(kMaxSize));
    // All bytes start at zero, which is transparent black. Widening before the multiplication
    // keeps the byte count from being computed in int.
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

void Texture2D::OnDestroy() {
    Bytes().swap(pixels_);
    // Destruction counts as a change too, since the pixels are gone.
    ++revision_;
}

// GetPixel and SetPixel both go through this check before touching the buffer. In a texture 4
// wide, pixel (2, 1) is at (1 * 4 + 2) * 4 = 24.
std::size_t Texture2D::Offset(int x, int y) const {
    if (!IsAlive()) throw InvalidOperationError("the texture has been destroyed");
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw ArgumentOutOfRangeError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the texture");
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
}

std::uint32_t Texture2D::GetPixel(int x, int y) const {
    const std::size_t o = Offset(x, y);
    // Red goes into the highest byte and alpha into the lowest, so 255, 128, 0, 255 reads as
    // 0xFF8000FF. SetPixel unpacks in the same order.
    return (std::uint32_t{pixels_[o]} << 24) | (std::uint32_t{pixels_[o + 1]} << 16) |
           (std::uint32_t{pixels_[o + 2]} << 8) | std::uint32_t{pixels_[o + 3]};
}

void Texture2D::SetPixel(int x, int y, std::uint32_t rgba) {
    const std::size_t o = Offset(x, y);
    pixels_[o] = static_cast<std::uint8_t>(rgba >> 24);
    pixels_[o + 1] = static_cast<std::uint8_t>(rgba >> 16);
    pixels_[o + 2] = static_cast<std::uint8_t>(rgba >> 8);
    pixels_[o + 3] = static_cast<std::uint8_t>(rgba);
    ++revision_;
}

void Texture2D::LoadRawTextureData(Bytes data) {
    if (!IsAlive()) throw InvalidOperationError("the texture has been destroyed");
    if (data.size() != pixels_.size())
        throw ArgumentError("raw texture data of " + std::to_string(data.size()) + " bytes for a " + std::to_string(width_) +
                            "x" + std::to_string(height_) + " texture (" + std::to_string(pixels_.size()) + " bytes)");
    pixels_ = std::move(data);
    ++revision_;
}

// PNG through libpng's simplified reader: the size comes from the header, the pixels go row by
// row into a buffer of exactly that size, and a damaged stream ends the read. (stb_image
// inflated a damaged 94-byte PNG into a buffer it doubled up to 2 GB.) 16-bit, palette, grey
// and interlaced images all arrive as 8-bit RGBA.
static bool DecodePng(const Bytes& data, int& width, int& height, Bytes& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    if (image.width < 1 || image.height < 1 || image.width > static_cast<png_uint_32>(Texture2D::kMaxSize) ||
        image.height > static_cast<png_uint_32>(Texture2D::kMaxSize)) {
        png_image_free(&image);
        return false;
    }
    // Deflate packs at most 1032 bytes into one, and a byte of a 1-bit image holds 8 pixels: a
    // header that claims more pixels than that is refused before their buffer is made (a
    // 100-byte file could otherwise have 1 GB zeroed).
    const std::uint64_t claimed = std::uint64_t{image.width} * image.height;
    if (claimed > static_cast<std::uint64_t>(data.size()) * 1032 * 8) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    Bytes out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels = std::move(out);
    png_image_free(&image);
    return true;
}

bool Texture2D::LoadImage(const Bytes& data) {
    if (!IsAlive()) return false;
    if (!(IsPng(data) || IsJpeg(data)) || data.size() > static_cast<std::size_t>(INT_MAX)) return false;
    if (IsPng(data)) {
        int w = 0, h = 0;
        Bytes pixels;
        if (!DecodePng(data, w, h, pixels)) return false;
        width_ = w;
        height_ = h;
        pixels_ = std::move(pixels);
        ++revision_;
        return true;
    }
    const auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
    const int len = static_cast<int>(data.size());
    int w = 0, h = 0, channels = 0;
    // The header is checked first so that a forged size never reaches the allocation.
    if (!stbi_info_from_memory(bytes, len, &w, &h, &channels)) return false;
    if (w < 1 || h < 1 || w > kMaxSize || h > kMaxSize) return false;
    stbi_uc* decoded = stbi_load_from_memory(bytes, len, &w, &h, &channels, 4);
    if (!decoded) return false;
    if (w < 1 || h < 1 || w > kMaxSize || h > kMaxSize) {
        stbi_image_free(decoded);
        return false;
    }
    width_ = w;
    height_ = h;
    pixels_.assign(decoded, decoded + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(decoded);
    ++revision_;
    return true;
}

Bytes Texture2D::EncodeToPNG() const {
    if (!IsAlive()) throw InvalidOperationError("the texture has been destroyed");
    Bytes out;
    // The last argument is the row stride in bytes, equal to the row length because rows are
    // packed.
    if (!stbi_write_png_to_func(AppendToBytes, &out, width_, height_, 4, pixels_.data(), width_ * 4))
        throw InvalidOperationError("PNG encoding failed");
    return out;
}

}  // namespace engine
