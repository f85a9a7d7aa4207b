#pragma once
// Draws one frame of the scene into any SDL_Renderer: the window's, or a software renderer over
// a surface (OffscreenTarget). The frame is, in order: the cameras' clears, the sprites and text
// meshes (TextMeshDrawer) the main camera sees (by sorting layer, order in layer, distance, then
// hierarchy order), the armatures outside canvases, and the draw list of every canvas in
// Canvas::DrawOrder() (images, raw images, texts, with their colours, tints and canvas group
// alpha already in the list).
//
// The renderer's output is the screen: draw-list positions (pixels, origin at the lower-left
// corner) are flipped to SDL's top-left origin over the output's height. Keep Screen's size
// equal to the output size so layouts fit what is drawn.
//
// Caches: one SDL texture per Texture2D (rebuilt when its pixels change, dropped when it goes
// away), one per glyph (font, pixel size, style, code point). Entries a frame did not use are
// dropped after kEvictFrames frames. With SDL's software renderer, which stretches on every
// copy, a texture part drawn at the same size in two frames running is stretched once into a
// texture of that size (at most a few sizes per texture), which later frames copy as it is.
// Textures belong to the SDL_Renderer: make a new FrameRenderer for a new SDL_Renderer, and
// destroy it before the renderer.
//
// Draw items with a material effect (MaterialEffect.h) are drawn by DrawEffectItem
// (FrameRendererEffects.cpp): their texture through EffectTextures, their colours and their
// blending as the effect says. A clipped item is drawn with its clip rectangle set.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/assets/Color.h"
#include "engine/render/ArmatureDrawer.h"
#include "engine/scene/Vector3.h"
#include "engine/ui/DrawList.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_FRect;
struct SDL_Rect;
struct SDL_Color;

namespace engine {

class Camera;
class Canvas;
class Font;
class Texture2D;
class EffectTextures;
namespace skeletal {
class Armature;
}

class FrameRenderer {
public:
    static constexpr std::uint32_t kEvictFrames = 120;

    explicit FrameRenderer(SDL_Renderer* renderer);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    // SDL's software renderer (else a GPU one).
    bool software() const { return software_; }

    // Clears and draws the whole frame (does not present).
    void DrawFrame();

    // The parts of a frame, for callers that compose their own.
    void Clear(Color color);
    void DrawSprites(const Camera& camera);
    void DrawCanvases();
    // A canvas's draw list, with the armatures below the canvas at their place in it.
    void DrawCanvas(Canvas& canvas);
    void DrawList(const engine::DrawList& list);
    void DrawItem(const engine::DrawItem& item);
    // An armature in its current pose (ArmatureDrawer): each slot's image, placed by its bones
    // (skeleton units times unitsPerPixel in the object's space), with alpha; toScreen maps
    // world points.
    void DrawArmature(const skeletal::Armature& armature, float unitsPerPixel, float alpha,
                      const std::function<Vector2(Vector3)>& toScreen);

    struct Stats {
        std::uint64_t items = 0;          // draw-list items drawn in the last frame
        std::uint64_t sprites = 0;        // sprites drawn in the last frame
        std::uint64_t glyphs = 0;         // glyphs drawn in the last frame
        std::uint64_t armatureSlots = 0;  // armature images drawn in the last frame
        std::uint64_t textMeshes = 0;     // text meshes drawn in the last frame
        std::size_t textures = 0;         // textures in the cache
        std::size_t glyphTextures = 0;    // glyphs in the cache
        std::uint64_t textureUploads = 0; // textures made or refreshed since construction
        std::uint64_t glyphRenders = 0;   // glyphs rasterised since construction
        std::uint64_t scaledCopies = 0;   // stretched copies made since construction (software)
        std::uint64_t effectItems = 0;    // draw-list items drawn with an effect in the last frame
        std::size_t effectTextures = 0;   // effect textures in the cache
        std::uint64_t inlineImages = 0;   // images inline with texts drawn in the last frame
    };
    Stats stats() const;

    // Drops every cached texture.
    void ClearCaches();

private:
    struct TextureEntry;
    struct GlyphEntry;
    struct GlyphKey {
        const Font* font;
        int size;
        int style;
        std::uint32_t codepoint;
        bool operator==(const GlyphKey&) const = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& k) const;
    };

    int OutputHeight() const { return outH_; }
    TextureEntry* TextureFor(const std::shared_ptr<Texture2D>& texture);
    GlyphEntry* GlyphFor(const PlacedGlyph& glyph, const std::shared_ptr<Font>& runFont);
    void DrawQuads(const std::vector<UIQuad>& quads, TextureEntry* texture);
    void CopyPart(TextureEntry& texture, float u0, float v0, float u1, float v1, const SDL_FRect& dst, const SDL_Color& color);
    // The part stretched to width x height, once drawn at that size in the frame before; null
    // otherwise. opaque: every pixel of it has alpha 255.
    SDL_Texture* ScaledCopy(TextureEntry& texture, const SDL_Rect& src, int width, int height, bool& opaque);
    // The glyphs, then the bands and inline images of a rich text.
    void DrawText(const TextRun& run);
    // The bands and inline images alone; the images' textures through the effect when given.
    void DrawTextExtras(const TextRun& run, const MaterialEffect* effect);
    void DrawEffectItem(const engine::DrawItem& item);
    // Sets the clip rectangle back to the item's (none when it is not clipped).
    void RestoreItemClip();
    void BeginFrame();
    void EndFrame();

    SDL_Renderer* renderer_;
    bool software_ = false;
    int outW_ = 0;
    int outH_ = 0;
    std::uint32_t frame_ = 0;
    std::unordered_map<const Texture2D*, std::unique_ptr<TextureEntry>> textures_;
    std::unordered_map<GlyphKey, std::unique_ptr<GlyphEntry>, GlyphKeyHash> glyphs_;
    Stats stats_;
    std::unique_ptr<EffectTextures> effects_;
    // The blend mode of the item being drawn (an SDL_BlendMode): SDL_BLENDMODE_BLEND but for
    // additive effects.
    int blend_ = 1;
    // The clip rectangle of the item being drawn, in SDL's pixels (top-left origin).
    bool itemClipped_ = false;
    int itemClip_[4] = {0, 0, 0, 0};
    // Scratch for armatures and geometry batches.
    std::vector<ArmatureDrawer::Part> armatureParts_;
    std::vector<UIQuad> armatureBatch_;
    TextRun textMeshRun_;
    std::vector<float> xy_;
    std::vector<std::uint8_t> colors_;  // R, G, B, A per vertex
    std::vector<float> uv_;
};

}  // namespace engine
