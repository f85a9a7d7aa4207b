#pragma once
// The renderer's textures for material effects that change a texture's pixels: grey, flat
// (a silhouette: white with the texture's alpha), un-premultiplied (so that premultiplied
// pictures blend with the straight-alpha blending every SDL renderer has) and rounded
// corners. One texture per source texture and effect, made on first use and again when the
// source's pixels change; the renderer then draws it like any texture (and caches it as one).
// Entries whose source is gone, or that no frame used for a while, are dropped by Evict.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/assets/MaterialEffect.h"
#include "engine/core/Bytes.h"

namespace engine {

class Texture2D;

class EffectTextures {
public:
    // Whether drawing with effect changes a texture's pixels.
    static bool ChangesPixels(const MaterialEffect& effect);
    // The pixels of a texture drawn with effect, changed in place (RGBA rows from the top).
    static void Apply(const MaterialEffect& effect, Bytes& rgba, int width, int height);

    // The texture to draw for source with effect: source itself when the effect leaves the
    // pixels alone.
    std::shared_ptr<Texture2D> For(const std::shared_ptr<Texture2D>& source, const MaterialEffect& effect, std::uint32_t frame);
    void Evict(std::uint32_t frame, std::uint32_t maxAge);
    std::size_t size() const { return entries_.size(); }
    // Textures made or remade since construction.
    std::uint64_t made() const { return made_; }

private:
    struct Entry {
        std::weak_ptr<Texture2D> source;
        const Texture2D* key = nullptr;
        MaterialEffect effect;
        std::uint64_t revision = 0;
        std::shared_ptr<Texture2D> texture;
        std::uint32_t usedFrame = 0;
    };
    std::vector<Entry> entries_;
    std::uint64_t made_ = 0;
};

}  // namespace engine
