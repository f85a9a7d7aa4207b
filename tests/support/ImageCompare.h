#pragma once
// Compares a drawn image with an expected PNG file, within a tolerance: a pixel differs when
// one of its channels is more than `channel` away, and the images match while the share of
// differing pixels is at most `share`. On a mismatch the message names the worst pixel and the
// share, and the drawn image and a difference image (the expected one dimmed, differing pixels
// in red) are written to render-output/ in the working folder of the test.
//
// With QB_UPDATE_GOLDEN=1 in the environment the drawn image replaces the expected file
// instead (review the new files before committing them).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qbtest {

struct ImageTolerance {
    int channel = 24;
    double share = 0.003;
};

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // R, G, B, A rows from the top

    // R, G, B, A of a pixel (x from the left, y from the top).
    std::array<int, 4> At(int x, int y) const;
};

// Reads a PNG file; an empty image when it cannot be read.
RgbaImage ReadPng(const std::string& path);

::testing::AssertionResult MatchesImage(const RgbaImage& actual, const std::string& expectedPng,
                                        ImageTolerance tolerance = {});

}  // namespace qbtest
