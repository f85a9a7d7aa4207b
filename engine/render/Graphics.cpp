/*
 * Resamples one texture's RGBA bytes into another on the CPU, or runs the blur that a material's
 * shader describes in JSON. Both Blit overloads check the pair first; the one with a material asks
 * BlurPassOf for a pass and falls back to the plain Blit when there is none. Descriptions are
 * parsed once and kept in a static map that outlives the calls. The scaling paths build their
 * result in a buffer of their own and load it into the destination as the last step.
 */
#include "engine/render/Graphics.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Errors.h"
#include "engine/core/Json.h"
#include "engine/log/Log.h"
#include "engine/render/BlurPass.h"

namespace engine {

namespace {

// Both overloads call this before they read sizes or pixels.
void CheckPair(const Texture2D& src, const Texture2D& dst) {
    if (&src == &dst) throw ArgumentError("Graphics.Blit: the source and the destination are one texture");
    if (!src.IsAlive() || !dst.IsAlive()) throw ArgumentError("Graphics.Blit: a texture has been destroyed");
}

// A null blur means no pass the renderer can run; direction is then empty, since Describe fills it
// in last.
struct Described {
    std::shared_ptr<const BlurPass> blur;
    std::string direction;
};

// Parsed descriptions by shader name, kept with the source they were parsed from.
std::map<std::string, std::pair<std::string, Described>>& Cache() {
    static std::map<std::string, std::pair<std::string, Described>> c;
    return c;
}

// Each early return gives an empty Described, which the cache keeps as well, so a warning from
// here is not repeated until that shader's source changes.
Described Describe(const Shader& shader) {
    Described d;
    const std::string& source = shader.source();
    const auto first = source.find_first_not_of(" \t\r\n");
    // Source that does not open with a brace is taken as no description, so it skips the parser
    // and its warning.
    if (first == std::string::npos || source[first] != '{') return d;
    Json j;
    try {
        j = ParseJson(source);
    } catch (const std::exception& e) {
        Log::Warning("shader \"" + shader.name() + "\": its description does not parse: " + e.what());
        return d;
    }
    if (!j.is_object() || !j.contains("passes") || !j["passes"].is_array() || j["passes"].empty()) return d;
    // Later passes in the array are ignored.
    const Json& pass = j["passes"][0];
    if (!pass.is_object() || pass.value("program", std::string()) != "SeparableBlur") return d;
    std::vector<float> weights;
    if (pass.contains("weights") && pass["weights"].is_array())
        for (const Json& w : pass["weights"])
            if (w.is_number()) weights.push_back(w.get<float>());
    try {
        d.blur = std::make_shared<BlurPass>(std::move(weights));
    } catch (const std::exception& e) {
        Log::Warning("shader \"" + shader.name() + "\": " + e.what());
        return d;
    }
    d.direction = pass.value("direction", std::string("_Direction"));
    return d;
}

// The average of the source texels each destination texel covers (whole texels: a texel
// that a destination texel only partly covers counts whole in one of them).
// Shrinking by whole factors (a quarter, as the gate's capture is): blocks of fx x fy texels.
void ScaleByWholeFactors(const Texture2D& src, Texture2D& dst, int fx, int fy) {
    const std::size_t sw = static_cast<std::size_t>(src.width()), dw = static_cast<std::size_t>(dst.width());
    const int dh = dst.height();
    const std::uint8_t* in = src.pixels().data();
    Bytes out(dw * static_cast<std::size_t>(dh) * 4);
    // Channel sums for one destination row, cleared for each. 32 bits are enough for blocks up to
    // 4096 x 4096 texels of 255.
    std::vector<std::uint32_t> sum(dw * 4);
    const std::uint32_t n = static_cast<std::uint32_t>(fx * fy);
    const std::size_t step = static_cast<std::size_t>(fx) * 4;
    for (int y = 0; y < dh; ++y) {
        std::fill(sum.begin(), sum.end(), 0u);
        for (int k = 0; k < fy; ++k) {
            const std::uint8_t* row = in + (static_cast<std::size_t>(y) * static_cast<std::size_t>(fy) + static_cast<std::size_t>(k)) * sw * 4;
            for (std::size_t x = 0; x < dw; ++x) {
                const std::uint8_t* p = row + x * step;
                std::uint32_t* s = &sum[x * 4];
                for (int i = 0; i < fx; ++i, p += 4) {
                    s[0] += p[0];
                    s[1] += p[1];
                    s[2] += p[2];
                    s[3] += p[3];
                }
            }
        }
        std::uint8_t* o = out.data() + static_cast<std::size_t>(y) * dw * 4;
        // Adding n / 2 rounds to nearest: a 2 x 2 block summing to 42 gives (42 + 2) / 4 = 11,
        // where plain division would give 10.
        for (std::size_t i = 0; i < dw * 4; ++i) o[i] = static_cast<std::uint8_t>((sum[i] + n / 2) / n);
    }
    dst.LoadRawTextureData(std::move(out));
}

void Scale(const Texture2D& src, Texture2D& dst) {
    const int sw = src.width(), sh = src.height(), dw = dst.width(), dh = dst.height();
    // Both axes must divide evenly: 400 x 200 to 100 x 100 takes blocks of 4 x 2, while 5 x 4 to 2
    // x 2 goes through the general loop.
    if (sw >= dw && sh >= dh && sw % dw == 0 && sh % dh == 0) {
        ScaleByWholeFactors(src, dst, sw / dw, sh / dh);
        return;
    }
    const std::uint8_t* in = src.pixels().data();
    Bytes out(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh) * 4);
    std::vector<int> x0(static_cast<std::size_t>(dw) + 1);
    // Column x covers source columns from x0[x] up to, not including, x0[x + 1]. Shrinking 5 to 2
    // gives 0, 2, 5, so spans of two and three texels. The product is taken in long long so that
    // it cannot overflow int.
    for (int x = 0; x <= dw; ++x) x0[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<long long>(x) * sw / dw);
    std::vector<std::uint32_t> sum(static_cast<std::size_t>(dw) * 4);
    for (int y = 0; y < dh; ++y) {
        int y0 = static_cast<int>(static_cast<long long>(y) * sh / dh);
        int y1 = static_cast<int>(static_cast<long long>(y + 1) * sh / dh);
        // When the height grows, a span can come out empty; one row keeps the divisor above zero.
        // y0 is below sh for each y, so the extra row stays inside the source.
        if (y1 <= y0) y1 = y0 + 1;
        std::fill(sum.begin(), sum.end(), 0u);
        for (int sy = y0; sy < y1; ++sy) {
            const std::uint8_t* row = in + static_cast<std::size_t>(sy) * static_cast<std::size_t>(sw) * 4;
            for (int x = 0; x < dw; ++x) {
                int a = x0[static_cast<std::size_t>(x)], b = x0[static_cast<std::size_t>(x) + 1];
                // Growing 2 columns to 4 gives bounds 0, 0, 1, 1, 2; with empty spans widened, the
                // columns read are 0, 0, 1, 1.
                if (b <= a) b = a + 1;
                std::uint32_t* s = &sum[static_cast<std::size_t>(x) * 4];
                for (int sx = a; sx < b; ++sx) {
                    const std::uint8_t* p = row + static_cast<std::size_t>(sx) * 4;
                    s[0] += p[0];
                    s[1] += p[1];
                    s[2] += p[2];
                    s[3] += p[3];
                }
            }
        }
        std::uint8_t* o = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(dw) * 4;
        for (int x = 0; x < dw; ++x) {
            int a = x0[static_cast<std::size_t>(x)], b = x0[static_cast<std::size_t>(x) + 1];
            // Must widen exactly as the summing loop does, or n would not match the number of
            // texels added.
            if (b <= a) b = a + 1;
            const std::uint32_t n = static_cast<std::uint32_t>((b - a) * (y1 - y0));
            for (int c = 0; c < 4; ++c)
                o[x * 4 + c] = static_cast<std::uint8_t>((sum[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)] + n / 2) / n);
        }
    }
    dst.LoadRawTextureData(std::move(out));
}

}  // namespace

// The shared pointer keeps a pass alive for its caller even if the cache entry is replaced later.
// Without a pass, directionProperty is set to an empty string.
std::shared_ptr<const BlurPass> Graphics::BlurPassOf(const Shader& shader, std::string* directionProperty) {
    auto& entry = Cache()[shader.name()];
    // Entries are keyed by name but checked against the source, so a shader whose text changed is
    // parsed again. Two shaders of one name with different sources keep replacing each other's
    // entry.
    if (entry.first != shader.source() || (!entry.second.blur && entry.first.empty())) {
        entry.first = shader.source();
        entry.second = Describe(shader);
    }
    if (directionProperty) *directionProperty = entry.second.direction;
    return entry.second.blur;
}

void Graphics::Blit(const Texture2D& src, Texture2D& dst) {
    CheckPair(src, dst);
    if (src.width() == dst.width() && src.height() == dst.height()) {
        // Equal sizes need no averaging, so the bytes go over unchanged.
        dst.LoadRawTextureData(src.pixels());
        return;
    }
    Scale(src, dst);
}

void Graphics::Blit(const Texture2D& src, Texture2D& dst, const Material& material) {
    CheckPair(src, dst);
    const std::shared_ptr<Shader>& shader = material.shader();
    std::string direction;
    std::shared_ptr<const BlurPass> blur = shader ? BlurPassOf(*shader, &direction) : nullptr;
    if (!blur) {
        // Shared by all calls, so a shader used every frame is reported once per name, not once
        // per Blit.
        static std::unordered_set<std::string> warned;
        const std::string name = shader ? shader->name() : material.shaderName();
        if (warned.insert(name).second)
            Log::Warning("Graphics.Blit: the renderer knows no pass of shader \"" + name + "\"; it copies instead");
        Blit(src, dst);
        return;
    }
    // The vector property is read as a colour: x arrives in r and y in g.
    const Color v = material.GetColor(direction);
    blur->Run(src, dst, v.r, v.g);
}

}  // namespace engine
