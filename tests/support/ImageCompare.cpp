/*
 * Judges a drawn image against a stored PNG, or stores the drawn one when the environment asks for
 * it. Both images are held as RGBA bytes, so the comparison walks them pixel by pixel with the
 * same coordinates. The walk builds the difference image and finds the worst pixel as it goes, but
 * files are written just when the match fails.
 */
#include "tests/support/ImageCompare.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace qbtest {

std::array<int, 4> RgbaImage::At(int x, int y) const {
    // Rows follow each other without padding: in an image 10 wide, pixel (3, 2) starts at byte (2
    // * 10 + 3) * 4 = 92. The coordinates must lie inside the image.
    std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {pixels[o], pixels[o + 1], pixels[o + 2], pixels[o + 3]};
}

RgbaImage ReadPng(const std::string& path) {
    RgbaImage img;
    int w = 0, h = 0, n = 0;
    // The final 4 makes stb_image expand each file to RGBA, whatever channels it holds.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) return img;
    img.width = w;
    img.height = h;
    img.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    return img;
}

namespace {

bool Write(const std::string& path, const RgbaImage& img) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return stbi_write_png(path.c_str(), img.width, img.height, 4, img.pixels.data(), img.width * 4) != 0;
}

std::string Rgba(const std::array<int, 4>& c) {
    std::ostringstream s;
    s << "(" << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3] << ")";
    return s.str();
}

}  // namespace

::testing::AssertionResult MatchesImage(const RgbaImage& actual, const std::string& expectedPng, ImageTolerance tol) {
    const char* update = std::getenv("QB_UPDATE_GOLDEN");
    // Just the exact value "1" switches to writing, and then nothing is compared.
    if (update && std::string(update) == "1") {
        if (!Write(expectedPng, actual)) return ::testing::AssertionFailure() << "cannot write " << expectedPng;
        return ::testing::AssertionSuccess() << "wrote " << expectedPng;
    }
    const std::string stem = std::filesystem::path(expectedPng).stem().string();
    const std::string outDir = (std::filesystem::current_path() / "render-output").string();
    RgbaImage expected = ReadPng(expectedPng);
    if (expected.pixels.empty()) {
        Write(outDir + "/" + stem + ".actual.png", actual);
        return ::testing::AssertionFailure() << "cannot read the expected image " << expectedPng
                                             << " (QB_UPDATE_GOLDEN=1 writes it; the drawn image is in " << outDir << ")";
    }
    // Sizes must agree before the loop, which reads both images at the same coordinates.
    if (expected.width != actual.width || expected.height != actual.height) {
        Write(outDir + "/" + stem + ".actual.png", actual);
        return ::testing::AssertionFailure() << "the drawn image is " << actual.width << " x " << actual.height
                                             << ", the expected " << expected.width << " x " << expected.height;
    }
    RgbaImage diff = expected;
    std::size_t differing = 0;
    // Starting at -1 lets even a pixel with no difference become the first worst one.
    int worst = -1, wx = 0, wy = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            auto a = actual.At(x, y), e = expected.At(x, y);
            int d = 0;
            // The largest channel difference counts, not the sum: (10, 20, 30, 255) against (10,
            // 50, 30, 255) gives 30, over the default limit of 24.
            for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(a[c] - e[c]));
            std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(actual.width) + static_cast<std::size_t>(x)) * 4;
            if (d > tol.channel) {
                ++differing;
                diff.pixels[o] = 255;
                diff.pixels[o + 1] = 0;
                diff.pixels[o + 2] = 0;
            } else {
                // Squeezes 0..255 into 96..159, a pale, flat picture on which the red pixels stand
                // out.
                for (int c = 0; c < 3; ++c) diff.pixels[o + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(e[c] / 4 + 96);
            }
            diff.pixels[o + 3] = 255;
            if (d > worst) worst = d, wx = x, wy = y;
        }
    const double share = static_cast<double>(differing) / (static_cast<double>(actual.width) * actual.height);
    // With the default share, 30 differing pixels in a 100 x 100 image still pass and 31 fail.
    if (share <= tol.share) return ::testing::AssertionSuccess();
    Write(outDir + "/" + stem + ".actual.png", actual);
    Write(outDir + "/" + stem + ".diff.png", diff);
    return ::testing::AssertionFailure() << stem << ": " << differing << " pixels (" << share * 100.0
                                         << " %) differ by more than " << tol.channel << " (allowed " << tol.share * 100.0
                                         << " %); the worst at (" << wx << ", " << wy << ") from the top left: expected "
                                         << Rgba(expected.At(wx, wy)) << ", drawn " << Rgba(actual.At(wx, wy))
                                         << "; drawn and difference images in " << outDir;
}

}  // namespace qbtest
