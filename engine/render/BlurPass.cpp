/*
 * Blurs an RGBA image along one axis with a symmetric row of weights. The constructor checks the
 * weights, which list the centre first and then one side; Taps spreads them over whole texels and
 * turns them into integers that sum to 256. Run then builds each output row by adding the weighted
 * taps into a 16-bit accumulator with AddTap and scaling it back to bytes with Finish. Pixels
 * beyond an edge repeat the border pixel on both axes. A two-dimensional blur takes two runs, one
 * per axis.
 */
#include "engine/render/BlurPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"

namespace engine {

namespace {

// Sums of weight x channel in 16 bits: a channel sums at most 255 x 256 over the taps, and
// (sum + 128) >> 8 is the rounded result. With SSE2, sixteen channels (four pixels) a step.
void AddTap(const std::uint8_t* from, std::uint16_t* acc, std::size_t n, std::uint16_t weight) {
    // Shared by both loops: the plain loop continues where the SSE2 one stops, or does all the
    // work without SSE2, with the same result.
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
    for (; i + 16 <= n; i += 16) {
        // Unaligned loads are required, since a tap's offset moves the start by multiples of 4
        // bytes.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i* a = reinterpret_cast<__m128i*>(acc + i);
        // Interleaving with zero widens bytes to 16 bits. The low half of the product is the whole
        // product, because 255 x 256 = 65280 still fits.
        const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), w);
        const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), w);
        _mm_storeu_si128(a, _mm_add_epi16(_mm_loadu_si128(a), lo));
        _mm_storeu_si128(a + 1, _mm_add_epi16(_mm_loadu_si128(a + 1), hi));
    }
#endif
    for (; i < n; ++i) acc[i] = static_cast<std::uint16_t>(acc[i] + from[i] * weight);
}

void Finish(const std::uint16_t* acc, std::uint8_t* out, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Adding the half cannot overflow while the weights sum to 256: 65280 + 128 = 65408, which
    // shifts down to 255.
    const __m128i half = _mm_set1_epi16(128);
    for (; i + 16 <= n; i += 16) {
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i)), half), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 8)), half), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) out[i] = static_cast<std::uint8_t>((acc[i] + 128u) >> 8);
}

}  // namespace

BlurPass::BlurPass(std::vector<float> weights) : weights_(std::move(weights)) {
    if (weights_.empty()) throw ArgumentError("a blur pass needs at least the centre weight");
    double sum = 0.0;
    for (std::size_t i = 0; i < weights_.size(); ++i) {
        // The negated comparison also rejects NaN; isfinite is there for infinity.
        if (!(weights_[i] >= 0.0f) || !std::isfinite(weights_[i]))
            throw ArgumentError("blur weight " + std::to_string(i) + " is not a number of 0 or more");
        // Side weights count twice because Taps places each on both sides of the centre. The sum
        // need not be 1, as Taps divides by it, but it must not be 0.
        sum += i == 0 ? weights_[i] : 2.0 * weights_[i];
    }
    if (!(sum > 0.0)) throw ArgumentError("the blur weights sum to 0");
}

std::vector<BlurPass::Tap> BlurPass::Taps(float length) const {
    // Spread each tap over the texels it falls between.
    std::map<int, double> share;
    double sum = 0.0;
    // A length that is not finite becomes 0, which piles all the weight on offset 0 and leaves the
    // image unchanged.
    const double len = std::isfinite(length) ? static_cast<double>(length) : 0.0;
    for (std::size_t i = 0; i < weights_.size(); ++i) {
        for (int side : {1, -1}) {
            if (i == 0 && side == -1) break;
            const double at = side * static_cast<double>(i) * len;
            // floor, not truncation, keeps the fraction positive on the negative side: at -1.5
            // gives texel -2 and fraction 0.5, so texels -2 and -1 get half the weight each.
            const double fl = std::floor(at);
            const double frac = at - fl;
            const int texel = static_cast<int>(fl);
            const double w = weights_[i];
            share[texel] += w * (1.0 - frac);
            if (frac > 0.0) share[texel + 1] += w * frac;
            sum += w;
        }
    }
    // Whole 256ths that sum to exactly 256: the largest remainders get the rest.
    std::vector<Tap> taps;
    std::vector<std::pair<double, std::size_t>> rest;
    std::uint32_t given = 0;
    // The map yields offsets in ascending order, and Run relies on it when it takes the first and
    // last taps as the reach to each side.
    for (const auto& [offset, w] : share) {
        const double exact = w / sum * 256.0;
        const auto whole = static_cast<std::uint32_t>(std::floor(exact));
        rest.emplace_back(exact - whole, taps.size());
        taps.push_back({offset, whole});
        given += whole;
    }
    // Being stable, the sort gives ties to the lower offset. Weights {1, 1} at length 1 make three
    // shares of 85.33: each gets 85, and the one left over makes offset -1 weigh 86.
    std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; given < 256 && k < rest.size(); ++k, ++given) ++taps[rest[k].second].weight;
    // Has to wait until the remainders are handed out, because rest refers to taps by index.
    std::erase_if(taps, [](const Tap& t) { return t.weight == 0; });
    return taps;
}

void BlurPass::Run(const Texture2D& src, Texture2D& dst, float directionX, float directionY) const {
    if (&src == &dst) throw ArgumentError("a blur pass cannot draw a texture into itself");
    if (src.width() != dst.width() || src.height() != dst.height())
        throw ArgumentError("a blur pass needs textures of one size (" + std::to_string(src.width()) + "x" +
                            std::to_string(src.height()) + " into " + std::to_string(dst.width()) + "x" +
                            std::to_string(dst.height()) + ")");
    if (!src.IsAlive() || !dst.IsAlive()) throw InvalidOperationError("a blur pass over a destroyed texture");
    // The blur goes into a separate buffer, so dst keeps its old pixels until the whole result is
    // ready.
    Bytes out(src.pixels().size());
    Run(src.pixels().data(), out.data(), src.width(), src.height(), directionX, directionY);
    dst.LoadRawTextureData(std::move(out));
}

// Both buffers hold width x height x 4 bytes with no gap between rows. They must not overlap: the
// pass along y reads source rows above the one it has just written.
void BlurPass::Run(const std::uint8_t* src, std::uint8_t* dst, int width, int height, float directionX,
                   float directionY) const {
    if (width < 1 || height < 1) return;
    // Only the longer component counts, with ties going to x: (1.5, 0.5) blurs along x with
    // weights 1.5 pixels apart. The sign is dropped, since the taps are symmetric.
    const bool alongX = std::fabs(directionX) >= std::fabs(directionY);
    const std::vector<Tap> taps = Taps(std::fabs(alongX ? directionX : directionY));
    const std::size_t W = static_cast<std::size_t>(width);
    const std::size_t rowBytes = W * 4;
    if (taps.empty()) {
        std::memcpy(dst, src, rowBytes * static_cast<std::size_t>(height));
        return;
    }
    std::vector<std::uint16_t> acc(rowBytes);
    if (alongX) {
        // Each row padded with its border pixels, so that no tap needs a bounds check.
        const std::size_t left = static_cast<std::size_t>(-std::min(0, taps.front().offset));
        const std::size_t right = static_cast<std::size_t>(std::max(0, taps.back().offset));
        // Taps from -2 to 2 over a row of 10 pixels need 14: two copies of the first pixel, the
        // row, two copies of the last.
        std::vector<std::uint8_t> row((left + W + right) * 4);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = src + static_cast<std::size_t>(y) * rowBytes;
            std::memcpy(row.data() + left * 4, in, rowBytes);
            for (std::size_t i = 0; i < left; ++i) std::memcpy(row.data() + i * 4, in, 4);
            for (std::size_t i = 0; i < right; ++i) std::memcpy(row.data() + (left + W + i) * 4, in + rowBytes - 4, 4);
            std::fill(acc.begin(), acc.end(), std::uint16_t{0});
            // Offset -2 with a left padding of 2 starts at the first padded pixel, and each tap
            // reads exactly one row's length from its start.
            for (const Tap& t : taps)
                AddTap(row.data() + (static_cast<std::ptrdiff_t>(left) + t.offset) * 4, acc.data(), rowBytes,
                       static_cast<std::uint16_t>(t.weight));
            Finish(acc.data(), dst + static_cast<std::size_t>(y) * rowBytes, rowBytes);
        }
        return;
    }
    // Along y: whole rows at a time, in the order they lie in memory.
    for (int y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), std::uint16_t{0});
        for (const Tap& t : taps) {
            // Clamping repeats the border row, matching the padding along x: row 0 with offset -2
            // reads row 0.
            const int sy = std::clamp(y + t.offset, 0, height - 1);
            AddTap(src + static_cast<std::size_t>(sy) * rowBytes, acc.data(), rowBytes, static_cast<std::uint16_t>(t.weight));
        }
        Finish(acc.data(), dst + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    }
}

}  // namespace engine
