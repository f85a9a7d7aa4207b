// Texture2D: PNG and JPEG decoding, PNG encoding, and the refusal of data that is not an
// image of an accepted kind or size.
#include <stb_image_write.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"

using engine::Bytes;
using engine::Texture2D;

namespace {

// Makes images in memory and checks what Texture2D does with them: JPEG and BMP data come from the
// stb writers, PNG data from the texture's own encoder. The stb writers may deliver a file in
// several pieces, and this callback adds each to the Bytes object passed as context, which must
// therefore start empty and outlive the write.
void Append(void* ctx, void* data, int size) {
    auto* out = static_cast<Bytes*>(ctx);
    out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

Bytes Jpeg(int w, int h, std::uint8_t grey) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3), grey);
    Bytes out;
    stbi_write_jpg_to_func(Append, &out, w, h, 3, rgb.data(), 95);
    return out;
}

// Gives pixels distinct values so that swapped rows, columns or channels show up. Pixel (4, 2)
// becomes 0xA0647FF9: 4 * 40, 2 * 50, the constant 0x7F and 255 - 4 - 2. Keep x at 6 or less and y
// at 5 or less, or the products no longer fit their bytes.
std::shared_ptr<Texture2D> Pattern(int w, int h) {
    auto t = std::make_shared<Texture2D>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t->SetPixel(x, y, (std::uint32_t(x * 40) << 24) | (std::uint32_t(y * 50) << 16) | 0x7F00u | std::uint32_t(255 - x - y));
    return t;
}

TEST(Texture2DTest, NewTextureIsTransparentBlackOfItsSize) {
    Texture2D t(3, 2);
    EXPECT_EQ(t.width(), 3);
    EXPECT_EQ(t.height(), 2);
    ASSERT_EQ(t.pixels().size(), 3u * 2u * 4u);
    for (auto b : t.pixels()) EXPECT_EQ(b, 0);
    EXPECT_STREQ(t.TypeName(), "Texture2D");
}

TEST(Texture2DTest, BadSizesAndPixelsAreRefused) {
    EXPECT_THROW(Texture2D(0, 2), engine::ArgumentOutOfRangeError);
    EXPECT_THROW(Texture2D(2, -1), engine::ArgumentOutOfRangeError);
    EXPECT_THROW(Texture2D(Texture2D::kMaxSize + 1, 1), engine::ArgumentOutOfRangeError);
    Texture2D t(2, 2);
    EXPECT_THROW(t.GetPixel(2, 0), engine::ArgumentOutOfRangeError);
    EXPECT_THROW(t.SetPixel(0, -1, 0), engine::ArgumentOutOfRangeError);
}

TEST(Texture2DTest, PngRoundTripKeepsEveryPixelAndTakesTheImageSize) {
    const auto source = Pattern(5, 3);
    const Bytes png = source->EncodeToPNG();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[0], 0x89);
    EXPECT_EQ(png[1], 'P');

    // Starts at a size other than 5 x 3, so the dimensions checked below must come from the image.
    Texture2D loaded(2, 2);
    ASSERT_TRUE(loaded.LoadImage(png));
    EXPECT_EQ(loaded.width(), 5);
    EXPECT_EQ(loaded.height(), 3);
    EXPECT_EQ(loaded.pixels(), source->pixels());
}

TEST(Texture2DTest, JpegDecodesToOpaquePixels) {
    Texture2D t(2, 2);
    ASSERT_TRUE(t.LoadImage(Jpeg(16, 8, 200)));
    EXPECT_EQ(t.width(), 16);
    EXPECT_EQ(t.height(), 8);
    // JPEG is lossy, so the grey level is compared with a tolerance, while the low byte, alpha,
    // must be exactly 255.
    const std::uint32_t p = t.GetPixel(7, 4);
    EXPECT_NEAR(double(p >> 24), 200.0, 3.0);
    EXPECT_EQ(p & 0xFF, 0xFFu);
}

TEST(Texture2DTest, DataThatIsNotAnAcceptedImageLeavesTheTextureAsItWas) {
    Bytes bmp;
    {
        std::vector<std::uint8_t> rgb(4 * 4 * 3, 9);
        stbi_write_bmp_to_func(Append, &bmp, 4, 4, 3, rgb.data());
    }
    Bytes png = Pattern(4, 4)->EncodeToPNG();
    Bytes truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    // A PNG header that claims a 100000 x 100000 image.
    Bytes huge = png;
    // A PNG stores its width in bytes 16 to 19 and its height in bytes 20 to 23, high byte first;
    // 0x000186A0 is 100000.
    huge[16] = 0x00; huge[17] = 0x01; huge[18] = 0x86; huge[19] = 0xA0;
    huge[20] = 0x00; huge[21] = 0x01; huge[22] = 0x86; huge[23] = 0xA0;

    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"text", engine::ToBytes("not an image")},
        {"bmp", bmp},
        {"truncated png", truncated},
        {"oversized png", huge},
        {"jpeg signature only", Bytes{0xFF, 0xD8, 0xFF, 0x00}},
    };
    for (const auto& [name, data] : cases) {
        Texture2D t(2, 2);
        // A marker in a fresh texture for each case: a decoder that cleared or resized the texture
        // before failing would lose it.
        t.SetPixel(1, 1, 0x11223344);
        EXPECT_FALSE(t.LoadImage(data)) << name;
        EXPECT_EQ(t.width(), 2) << name;
        EXPECT_EQ(t.height(), 2) << name;
        EXPECT_EQ(t.GetPixel(1, 1), 0x11223344u) << name;
    }
}

// The peak resident memory of this process so far, in bytes.
std::uint64_t PeakMemory() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<std::uint64_t>(u.ru_maxrss) * 1024;
}

TEST(Texture2DTest, APngWithDataPastItsStreamLoadsInNoMoreMemoryThanItsSize) {
    // A 5 x 3 grey PNG (found by the image fuzz target): its first IDAT chunk holds the whole
    // image, a second one a copy of its start. stb_image inflated the two on into a buffer it
    // doubled up to 2 GB (how far depended on what its fresh buffers held); the image is the
    // first stream's 15 pixels.
    const std::string base64 =
        "iVBORw0KGgoAAAANSUhEUgAAAAUAAAADCAAAAAB+XZokAAAAEklEQVR4XmNkEAACxgAQyQImAQuoAWd7eTXvTwAAEklEQVR4XmNkEAACxgAQyQAAAElFTkSu";
    Bytes png;
    {
        static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::uint32_t acc = 0;
        int bits = 0;
        for (char c : base64) {
            acc = (acc << 6) | static_cast<std::uint32_t>(digits.find(c));
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                png.push_back(static_cast<std::uint8_t>(acc >> bits));
            }
        }
    }
    const std::uint64_t before = PeakMemory();
    Texture2D t(2, 2);
    // Fresh buffers filled as AddressSanitizer fills them (0xBE), with which stb_image ran away.
    ::mallopt(M_PERTURB, 0xBE ^ 0xFF);
    const bool loaded = t.LoadImage(png);
    ::mallopt(M_PERTURB, 0);
    EXPECT_LT(PeakMemory() - before, std::uint64_t{64} << 20) << "memory grew while loading a 94-byte image";
    ASSERT_TRUE(loaded);
    EXPECT_EQ(t.width(), 5);
    EXPECT_EQ(t.height(), 3);
    EXPECT_EQ(t.GetPixel(0, 0) & 0xFF, 0xFFu) << "grey is opaque";
    // A header that claims 16384 x 16384 pixels (1 GB of RGBA) in a file of 70 bytes.
    Bytes claims = Pattern(2, 2)->EncodeToPNG();
    claims[16] = 0x00; claims[17] = 0x00; claims[18] = 0x40; claims[19] = 0x00;
    claims[20] = 0x00; claims[21] = 0x00; claims[22] = 0x40; claims[23] = 0x00;
    {
        // The IHDR chunk's CRC over its type and data, so that the header reads as sound.
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = 12; i < 29; ++i) {
            crc ^= claims[i];
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        for (int k = 0; k < 4; ++k) claims[29 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    }
    const std::uint64_t beforeClaim = PeakMemory();
    EXPECT_FALSE(t.LoadImage(claims));
    EXPECT_LT(PeakMemory() - beforeClaim, std::uint64_t{64} << 20) << "a buffer was made for what the header claims";
    EXPECT_EQ(t.width(), 5);
}

TEST(Texture2DTest, DestroyedTextureHasNoPixels) {
    Texture2D t(2, 2);
    t.Destroy();
    EXPECT_FALSE(t.IsAlive());
    EXPECT_TRUE(t.pixels().empty());
    // The image itself is valid, so the refusal comes from the destroyed state. LoadImage reports
    // it by returning false, whereas the calls below throw.
    EXPECT_FALSE(t.LoadImage(Pattern(2, 2)->EncodeToPNG()));
    EXPECT_THROW(t.EncodeToPNG(), engine::InvalidOperationError);
    EXPECT_THROW(t.GetPixel(0, 0), engine::InvalidOperationError);
}

}  // namespace
