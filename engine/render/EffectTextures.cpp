/*
 * Rewrites RGBA pixels on the CPU for material effects and keeps each result, so that a texture
 * can be drawn as its altered copy. For reduces the effect to the fields that decide pixels, looks
 * up an entry by source address and reduced effect, and runs Apply on a copy of the source's
 * pixels when the kept texture is absent or out of date. Evict has to be given the same frame
 * counter as For, since ages are the difference between the two.
 */
#include "engine/render/EffectTextures.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/Texture2D.h"

namespace engine {

namespace {

// The negated test also sends NaN to 0, so lround only sees values between 0 and 255.
std::uint8_t Byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(v));
}

// The texture-space part of an effect: what decides its pixels.
MaterialEffect PixelPart(const MaterialEffect& e) {
    // Starting from a default effect makes materials that differ only in other fields compare
    // equal in For and share one texture.
    MaterialEffect p;
    p.tone = e.tone;
    if (e.blend == MaterialEffect::Blend::Premultiplied) p.blend = e.blend;
    if (e.rounded()) {
        p.cornerRadius = e.cornerRadius;
        p.clipWidth = e.clipWidth;
        p.clipHeight = e.clipHeight;
    }
    return p;
}

}  // namespace

bool EffectTextures::ChangesPixels(const MaterialEffect& e) {
    return e.tone != MaterialEffect::Tone::Normal || e.blend == MaterialEffect::Blend::Premultiplied || e.rounded();
}

void EffectTextures::Apply(const MaterialEffect& e, Bytes& px, int width, int height) {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A buffer too short for the size is left as it is, which keeps the loops below inside it.
    if (px.size() < n * 4) return;
    std::uint8_t* p = px.data();
    if (e.blend == MaterialEffect::Blend::Premultiplied) {
        for (std::size_t i = 0; i < n; ++i, p += 4) {
            const unsigned a = p[3];
            if (a == 255) continue;
            if (a == 0) {
                // At alpha 0 no colour can be recovered, and the division below would be by zero.
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            // Adding a / 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
            // channel above its alpha would pass 255, hence the min.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
        }
        p = px.data();
    }
    // Comes after the division, so the luminance is that of the straight colour and not of one
    // darkened by alpha.
    if (e.tone == MaterialEffect::Tone::Gray) {
        for (std::size_t i = 0; i < n; ++i, p += 4) {
            const std::uint8_t g = Byte(MaterialEffect::Luminance(p[0], p[1], p[2]));
            p[0] = p[1] = p[2] = g;
        }
        p = px.data();
    } else if (e.tone == MaterialEffect::Tone::Flat) {
        for (std::size_t i = 0; i < n; ++i, p += 4) p[0] = p[1] = p[2] = 255;
        p = px.data();
    }
    if (e.rounded()) {
        // The texture spans clipWidth x clipHeight units; outside the rounded rectangle the
        // alpha goes to 0, over about one texel at the edge.
        const float cw = e.clipWidth, ch = e.clipHeight;
        // Held to half the shorter side, so that opposite corners cannot overlap.
        const float r = std::min(e.cornerRadius, std::min(cw, ch) * 0.5f);
        const float unitsPerTexel = std::max(cw / static_cast<float>(width), ch / static_cast<float>(height));
        for (int y = 0; y < height; ++y) {
            const float py = (static_cast<float>(y) + 0.5f) * ch / static_cast<float>(height);
            const float dy = std::max({r - py, py - (ch - r), 0.0f});
            if (dy <= 0.0f) continue;  // a row between the corners keeps its alpha
            for (int x = 0; x < width; ++x) {
                const float pxu = (static_cast<float>(x) + 0.5f) * cw / static_cast<float>(width);
                const float dx = std::max({r - pxu, pxu - (cw - r), 0.0f});
                if (dx <= 0.0f) continue;
                const float outside = std::sqrt(dx * dx + dy * dy) - r;  // < 0 inside the corner's arc
                // Half cover on the arc itself, full cover half a texel inside it and none half a
                // texel outside.
                const float cover = std::clamp(0.5f - outside / unitsPerTexel, 0.0f, 1.0f);
                std::uint8_t& a = px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4 + 3];
                a = Byte(static_cast<float>(a) * cover);
            }
        }
    }
}

std::shared_ptr<Texture2D> EffectTextures::For(const std::shared_ptr<Texture2D>& source, const MaterialEffect& effect,
                                               std::uint32_t frame) {
    if (!source || !source->IsAlive() || !ChangesPixels(effect)) return source;
    const MaterialEffect key = PixelPart(effect);
    Entry* entry = nullptr;
    for (Entry& e : entries_)
        if (e.key == source.get() && e.effect == key) {
            entry = &e;
            break;
        }
    if (entry && entry->source.lock() != source) entry->texture.reset();  // another texture at a freed address
    if (!entry) {
        // The null texture forces the build below whatever the revision; the pointer is taken
        // after push_back because growth moves the entries.
        entries_.push_back({source, source.get(), key, 0, nullptr, frame});
        entry = &entries_.back();
    }
    entry->usedFrame = frame;
    if (entry->texture && entry->revision == source->revision() && entry->texture->width() == source->width() &&
        entry->texture->height() == source->height())
        return entry->texture;
    Bytes px = source->pixels();
    Apply(key, px, source->width(), source->height());
    // While the size holds, the same object is refilled, so a cache that goes by its address keeps
    // its entry.
    if (!entry->texture || entry->texture->width() != source->width() || entry->texture->height() != source->height())
        entry->texture = std::make_shared<Texture2D>(source->width(), source->height(), source->name());
    entry->texture->LoadRawTextureData(std::move(px));
    entry->source = source;
    entry->revision = source->revision();
    ++made_;
    return entry->texture;
}

void EffectTextures::Evict(std::uint32_t frame, std::uint32_t maxAge) {
    // With maxAge 5, an entry used at frame 10 stays at 15 and goes at 16; unsigned subtraction
    // keeps this right when the counter wraps.
    std::erase_if(entries_, [&](const Entry& e) { return e.source.expired() || frame - e.usedFrame > maxAge; });
}

}  // namespace engine
