#include "engine/render/BlurPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>

#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"

namespace engine {

namespace {

constexpr std::uint32_t kLow = 0x00FF00FFu;   // R and B of a little-endian RGBA word
constexpr std::uint32_t kHigh = 0xFF00FF00u;  // G and A
constexpr std::uint32_t kHalf = 0x00800080u;  // rounding, one half in each 16-bit lane

inline std::uint32_t Load(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Two lanes of 16 bits per word: each lane sums at most 255 x 256 (+ 128 for rounding).
inline std::uint32_t Pack(std::uint32_t rb, std::uint32_t ag) {
    return (((rb + kHalf) >> 8) & kLow) | ((ag + kHalf) & kHigh);
}

}  // namespace

BlurPass::BlurPass(std::vector<float> weights) : weights_(std::move(weights)) {
    if (weights_.empty()) throw ArgumentError("a blur pass needs at least the centre weight");
    double sum = 0.0;
    for (std::size_t i = 0; i < weights_.size(); ++i) {
        if (!(weights_[i] >= 0.0f) || !std::isfinite(weights_[i]))
            throw ArgumentError("blur weight " + std::to_string(i) + " is not a number of 0 or more");
        sum += i == 0 ? weights_[i] : 2.0 * weights_[i];
    }
    if (!(sum > 0.0)) throw ArgumentError("the blur weights sum to 0");
}

std::vector<BlurPass::Tap> BlurPass::Taps(float length) const {
    // Spread each tap over the texels it falls between.
    std::map<int, double> share;
    double sum = 0.0;
    const double len = std::isfinite(length) ? static_cast<double>(length) : 0.0;
    for (std::size_t i = 0; i < weights_.size(); ++i) {
        for (int side : {1, -1}) {
            if (i == 0 && side == -1) break;
            const double at = side * static_cast<double>(i) * len;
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
    for (const auto& [offset, w] : share) {
        const double exact = w / sum * 256.0;
        const auto whole = static_cast<std::uint32_t>(std::floor(exact));
        rest.emplace_back(exact - whole, taps.size());
        taps.push_back({offset, whole});
        given += whole;
    }
    std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; given < 256 && k < rest.size(); ++k, ++given) ++taps[rest[k].second].weight;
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
    Bytes out(src.pixels().size());
    Run(src.pixels().data(), out.data(), src.width(), src.height(), directionX, directionY);
    dst.LoadRawTextureData(std::move(out));
}

void BlurPass::Run(const std::uint8_t* src, std::uint8_t* dst, int width, int height, float directionX,
                   float directionY) const {
    if (width < 1 || height < 1) return;
    const bool alongX = std::fabs(directionX) >= std::fabs(directionY);
    const std::vector<Tap> taps = Taps(std::fabs(alongX ? directionX : directionY));
    const std::size_t W = static_cast<std::size_t>(width);
    if (taps.empty()) {
        std::memcpy(dst, src, W * static_cast<std::size_t>(height) * 4);
        return;
    }
    const int minOff = std::min(0, taps.front().offset);
    const int maxOff = std::max(0, taps.back().offset);

    if (alongX) {
        // Each row padded with its border pixels, so that no tap needs a bounds check.
        const std::size_t left = static_cast<std::size_t>(-minOff), right = static_cast<std::size_t>(maxOff);
        std::vector<std::uint32_t> row(left + W + right);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = src + static_cast<std::size_t>(y) * W * 4;
            std::uint8_t* out = dst + static_cast<std::size_t>(y) * W * 4;
            std::memcpy(row.data() + left, in, W * 4);
            std::fill(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(left), row[left]);
            std::fill(row.end() - static_cast<std::ptrdiff_t>(right), row.end(), row[left + W - 1]);
            const std::uint32_t* base = row.data() + left;
            for (std::size_t x = 0; x < W; ++x) {
                std::uint32_t rb = 0, ag = 0;
                for (const Tap& t : taps) {
                    const std::uint32_t p = base[static_cast<std::ptrdiff_t>(x) + t.offset];
                    rb += (p & kLow) * t.weight;
                    ag += ((p >> 8) & kLow) * t.weight;
                }
                Store(out + x * 4, Pack(rb, ag));
            }
        }
        return;
    }
    // Along y: whole rows at a time, in the order they lie in memory.
    std::vector<std::uint32_t> rb(W), ag(W);
    for (int y = 0; y < height; ++y) {
        std::fill(rb.begin(), rb.end(), 0u);
        std::fill(ag.begin(), ag.end(), 0u);
        for (const Tap& t : taps) {
            const int sy = std::clamp(y + t.offset, 0, height - 1);
            const std::uint8_t* in = src + static_cast<std::size_t>(sy) * W * 4;
            const std::uint32_t w = t.weight;
            for (std::size_t x = 0; x < W; ++x) {
                const std::uint32_t p = Load(in + x * 4);
                rb[x] += (p & kLow) * w;
                ag[x] += ((p >> 8) & kLow) * w;
            }
        }
        std::uint8_t* out = dst + static_cast<std::size_t>(y) * W * 4;
        for (std::size_t x = 0; x < W; ++x) Store(out + x * 4, Pack(rb[x], ag[x]));
    }
}

}  // namespace engine
