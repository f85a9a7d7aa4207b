#pragma once
// One pass of a separable blur: every pixel becomes a weighted sum of taps taken along one
// direction in texels, the centre and n taps on each side at 1 .. n times the direction
// (symmetric weights: weights[0] for the centre, weights[i] for both taps at +-i). Two passes,
// one along x and one along y, make a two-dimensional blur; repeating them widens it.
//
// The direction runs along x or along y, of any length; a tap that falls between two texels
// takes both in proportion (as a linear filter would). A diagonal direction is taken as its
// longer axis. Edges are clamped: taps beyond the border read the border texel. All four
// channels are blurred alike.
//
// The arithmetic is fixed point: the weights are scaled to whole 256ths (they must sum to more
// than 0; the scaled weights sum to exactly 256, so a flat area stays exactly as it is), and
// each channel is summed in 16 bits, tap by tap over whole rows, sixteen channels a step
// where the processor has SSE2.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Texture2D;

class BlurPass {
public:
    // weights: centre first, then one per tap distance; engine::ArgumentError when empty, when
    // one is negative or when they sum to 0.
    explicit BlurPass(std::vector<float> weights);

    const std::vector<float>& weights() const { return weights_; }

    // src and dst of the same size (engine::ArgumentError otherwise) and not the same texture.
    void Run(const Texture2D& src, Texture2D& dst, float directionX, float directionY) const;
    // The same over R, G, B, A buffers of width x height pixels (rows from the top).
    void Run(const std::uint8_t* src, std::uint8_t* dst, int width, int height, float directionX, float directionY) const;

    // The taps of a pass along one axis: texel offsets and their weights in 256ths.
    struct Tap {
        int offset = 0;
        std::uint32_t weight = 0;
    };
    std::vector<Tap> Taps(float length) const;

private:
    std::vector<float> weights_;
};

}  // namespace engine
