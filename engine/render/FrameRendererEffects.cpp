// FrameRenderer: draw items with a material effect or a clip rectangle (FrameRenderer.h).
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/render/EffectTextures.h"
#include "engine/render/FrameRenderer.h"

namespace engine {

namespace {

Color Gray(const Color& c) {
    const float l = MaterialEffect::Luminance(c.r, c.g, c.b);
    return {l, l, l, c.a};
}

// The clip rectangle in SDL's pixels: the draw list's rectangle (lower-left origin) flipped
// over the output's height, edges on whole pixels.
SDL_Rect ToSdlClip(const Rect& r, int outH) {
    const int x0 = static_cast<int>(std::lround(r.xMin())), x1 = static_cast<int>(std::lround(r.xMax()));
    const int y0 = static_cast<int>(std::lround(static_cast<float>(outH) - r.yMax()));
    const int y1 = static_cast<int>(std::lround(static_cast<float>(outH) - r.yMin()));
    return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

void FrameRenderer::RestoreItemClip() {
    if (!itemClipped_) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    const SDL_Rect c{itemClip_[0], itemClip_[1], itemClip_[2], itemClip_[3]};
    SDL_RenderSetClipRect(renderer_, &c);
}

void FrameRenderer::DrawEffectItem(const engine::DrawItem& item) {
    if (item.clipped) {
        const SDL_Rect c = ToSdlClip(item.clip, outH_);
        if (c.w <= 0 || c.h <= 0) return;  // masked away
        itemClip_[0] = c.x;
        itemClip_[1] = c.y;
        itemClip_[2] = c.w;
        itemClip_[3] = c.h;
        itemClipped_ = true;
        SDL_RenderSetClipRect(renderer_, &c);
    }
    const MaterialEffect& e = item.effect;
    if (!e.plain()) ++stats_.effectItems;
    blend_ = e.blend == MaterialEffect::Blend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    const bool gray = e.tone == MaterialEffect::Tone::Gray;

    if (item.kind == DrawItem::Kind::Text) {
        // The glyphs and bands take the effect's colours; inline images its texture.
        TextRun run = item.text;
        if (gray) {
            for (PlacedGlyph& g : run.glyphs) g.color = Gray(g.color);
            for (UIQuad& q : run.bands)
                for (UIVertex& v : q.v) v.color = Gray(v.color);
        }
        std::vector<InlineImage> images;
        images.swap(run.images);
        DrawText(run);
        run.images.swap(images);
        run.bands.clear();
        DrawTextExtras(run, &e);
    } else {
        TextureEntry* tex = nullptr;
        bool drawable = true;
        if (item.texture) {
            if (!Asset::IsLive(item.texture)) {
                drawable = false;
            } else {
                tex = TextureFor(effects_->For(item.texture, e, frame_));
                drawable = tex != nullptr;
            }
        }
        if (drawable) {
            if (gray) {
                // The texture is grey already; grey vertex colours make a grey result (exact
                // for a white texture or a grey colour, the usual cases).
                std::vector<UIQuad> quads = item.quads;
                for (UIQuad& q : quads)
                    for (UIVertex& v : q.v) v.color = Gray(v.color);
                DrawQuads(quads, tex);
            } else {
                DrawQuads(item.quads, tex);
            }
        }
    }

    blend_ = SDL_BLENDMODE_BLEND;
    if (itemClipped_) {
        itemClipped_ = false;
        SDL_RenderSetClipRect(renderer_, nullptr);
    }
}

}  // namespace engine
