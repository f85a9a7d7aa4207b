/*
 * Draws frames through SDL's 2D renderer: camera backgrounds, sprites, text meshes, armatures and
 * the draw lists of canvases. Quads end in DrawQuads, which chooses between a plain fill, a
 * texture copy through CopyPart and triangles, while DrawText copies glyphs itself. TextureFor and
 * GlyphFor fill caches stamped with frame_, and EndFrame drops what has gone unused, so drawing
 * belongs between BeginFrame and EndFrame. blend_ and the item clip are shared state that the
 * lower drawing methods read. Positions have y up and are flipped with outH_ just before they
 * reach SDL.
 */
#include "engine/render/FrameRenderer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>

#include "engine/assets/Texture2D.h"
#include "engine/log/Log.h"
#include "engine/render/ArmatureDrawer.h"
#include "engine/render/TextMesh.h"
#include "engine/render/TextMeshDrawer.h"
#include "engine/render/EffectTextures.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/skeletal/Armature.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Font.h"

namespace engine {

// The SDL side of one engine texture, with the size and revision last uploaded so that TextureFor
// can tell when it is stale. The destructor frees the SDL objects, so entries have to go before
// the SDL renderer does.
struct FrameRenderer::TextureEntry {
    // The software renderer stretches on every copy; a part drawn at the same size frame after
    // frame is stretched once into a texture of that size, which later frames copy unscaled.
    struct Scaled {
        SDL_Rect src{};
        int width = 0;
        int height = 0;
        // Scaled has no destructor: code that removes one destroys this first, as DropScaled,
        // EndFrame and ScaledCopy do.
        SDL_Texture* texture = nullptr;  // null: seen once, not yet worth making
        // Serves eviction, and tells ScaledCopy whether a size repeats from one frame to the next.
        std::uint32_t usedFrame = 0;
        bool opaque = false;  // every pixel of the part has alpha 255
    };
    // Bounds both the memory and the linear search in ScaledCopy; at the limit the least recently
    // used size makes room.
    static constexpr std::size_t kMaxScaled = 32;  // a sliced image alone draws nine parts

    ~TextureEntry() { Drop(); }
    void DropScaled() {
        for (Scaled& s : scaled)
            if (s.texture) SDL_DestroyTexture(s.texture);
        scaled.clear();
    }
    // The pointers are nulled because TextureFor refills a dropped entry when the texture's size
    // changes.
    void Drop() {
        DropScaled();
        if (surface) SDL_FreeSurface(surface);
        surface = nullptr;
        if (texture) SDL_DestroyTexture(texture);
        texture = nullptr;
    }

    // Weak, so the cache does not keep the asset alive. TextureFor locks it to notice a new
    // texture at an old address, and EndFrame to find entries whose asset is gone.
    std::weak_ptr<Texture2D> owner;
    SDL_Texture* texture = nullptr;
    SDL_Surface* surface = nullptr;  // the pixels, kept for stretching (software renderer)
    std::vector<Scaled> scaled;
    int width = 0;
    int height = 0;
    std::uint64_t revision = 0;
    bool opaque = false;  // every pixel has alpha 255
    std::uint32_t usedFrame = 0;
};

// A rendered glyph in white, tinted when drawn. There is no destructor to free the texture, so
// EndFrame and ClearCaches destroy it before they erase the entry, and new code that removes
// entries must do the same.
struct FrameRenderer::GlyphEntry {
    std::shared_ptr<const Font> font;  // keeps the key's font alive while the entry is
    SDL_Texture* texture = nullptr;    // null: nothing to draw (an empty glyph)
    int width = 0;
    int height = 0;
    int left = 0;  // the bitmap's top-left corner relative to the pen, x right
    int top = 0;   // and y up
    std::uint32_t usedFrame = 0;
};

// The font counts by address, which stays unambiguous because the cached entry holds that font
// alive. Multiplying before each xor makes a value's position count as well as the value.
std::size_t FrameRenderer::GlyphKeyHash::operator()(const GlyphKey& k) const {
    std::size_t h = std::hash<const void*>()(k.font);
    h = h * 1000003u ^ static_cast<std::size_t>(k.size);
    h = h * 1000003u ^ static_cast<std::size_t>(k.style);
    h = h * 1000003u ^ static_cast<std::size_t>(k.codepoint);
    return h;
}

namespace {

// NaN and negatives give 0 through the negated test; 0.5 gives 127.5, which rounds to 128.
Uint8 Channel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<Uint8>(std::lround(v * 255.0f));
}

SDL_Color ToSdl(const Color& c) { return SDL_Color{Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

// Compares after rounding to 8 bits, so float colours that would draw alike count as equal.
bool SameColor(const SDL_Color& a, const SDL_Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// One tolerance serves pixels and texture coordinates alike; as a coordinate, 0.001 is a whole
// texel on a texture 1000 wide. NaN is near nothing.
bool Near(float a, float b) { return std::fabs(a - b) < 1e-3f; }

float Length(Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

static_assert(SDL_BLENDMODE_BLEND == 1, "blend_ starts as SDL_BLENDMODE_BLEND");

FrameRenderer::FrameRenderer(SDL_Renderer* renderer) : renderer_(renderer), effects_(std::make_unique<EffectTextures>()) {
    SDL_RendererInfo info{};
    // Turns on the kept surfaces and scaled copies. If the query fails it is false, and stretching
    // is left to SDL.
    software_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// The SDL renderer is not destroyed here and has to outlive this object, since the caches hold
// textures made from it.
FrameRenderer::~FrameRenderer() { ClearCaches(); }

void FrameRenderer::ClearCaches() {
    textures_.clear();
    effects_ = std::make_unique<EffectTextures>();
    // Entries of textures_ free their SDL objects themselves; glyph entries do not, hence the loop
    // before clear.
    for (auto& [key, g] : glyphs_)
        if (g->texture) SDL_DestroyTexture(g->texture);
    glyphs_.clear();
}

// The cache sizes are read at the time of the call. Of the counters, BeginFrame zeroes those of
// one frame, while textureUploads, scaledCopies and glyphRenders run on across frames.
FrameRenderer::Stats FrameRenderer::stats() const {
    Stats s = stats_;
    s.textures = textures_.size();
    s.glyphTextures = glyphs_.size();
    s.effectTextures = effects_->size();
    return s;
}

void FrameRenderer::BeginFrame() {
    // Advanced before drawing, because the caches stamp each use with this number and ScaledCopy
    // compares it with the last use.
    ++frame_;
    // Each flip from y up to y down needs this height. After a failed query it is 0, and DrawItem
    // and DrawSprites ask again while it is.
    if (SDL_GetRendererOutputSize(renderer_, &outW_, &outH_) != 0) {
        outW_ = 0;
        outH_ = 0;
    }
    // A viewport or clip left from earlier drawing would shift or cut the new frame; null means
    // the whole target.
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    stats_.items = 0;
    stats_.sprites = 0;
    stats_.glyphs = 0;
    stats_.armatureSlots = 0;
    stats_.textMeshes = 0;
    stats_.effectItems = 0;
    stats_.inlineImages = 0;
}

void FrameRenderer::EndFrame() {
    // Drop what has not been drawn for a while, and textures whose asset is gone.
    if (frame_ % 30 != 0) return;
    // This point is reached on one frame in 30, so an unused entry can outlast kEvictFrames by up
    // to 29 frames.
    effects_->Evict(frame_, kEvictFrames);
    for (auto it = textures_.begin(); it != textures_.end();) {
        TextureEntry& e = *it->second;
        if (e.owner.expired() || frame_ - e.usedFrame > kEvictFrames) {
            // Destroying the entry frees its SDL texture, surface and scaled copies; erase hands
            // back the next position.
            it = textures_.erase(it);
        } else {
            // The texture itself is still in use, but some of its sizes may not be. The predicate
            // destroys the SDL texture because erasing a Scaled would lose the pointer.
            std::erase_if(e.scaled, [this](TextureEntry::Scaled& sc) {
                if (frame_ - sc.usedFrame <= kEvictFrames) return false;
                if (sc.texture) SDL_DestroyTexture(sc.texture);
                return true;
            });
            ++it;
        }
    }
    for (auto it = glyphs_.begin(); it != glyphs_.end();) {
        if (frame_ - it->second->usedFrame > kEvictFrames) {
            if (it->second->texture) SDL_DestroyTexture(it->second->texture);
            it = glyphs_.erase(it);
        } else {
            ++it;
        }
    }
}

// The colour's own alpha is ignored: the target is cleared opaque.
void FrameRenderer::Clear(Color color) {
    SDL_Color c = ToSdl(color);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    SDL_RenderClear(renderer_);
}

// Paints back to front: black, then for each camera its background, the world if it is the main
// camera, and its canvases, then the canvases left over. Each step covers the ones before, so the
// order decides what is seen.
void FrameRenderer::DrawFrame() {
    BeginFrame();
    Clear(Color{0.0f, 0.0f, 0.0f, 1.0f});
    std::vector<Canvas*> canvases = Canvas::DrawOrder();
    // Marks canvases drawn with their camera, so the last loop takes up just the rest and no
    // canvas is drawn twice.
    std::vector<bool> drawn(canvases.size(), false);
    Camera* mainCamera = Camera::main();
    for (Camera* cam : Camera::allCameras()) {
        if (cam->clearFlags() == Camera::ClearFlags::SolidColor || cam->clearFlags() == Camera::ClearFlags::Skybox) {
            Rect pr = cam->pixelRect();
            SDL_Color c = ToSdl(cam->backgroundColor());
            // Without blending the background replaces what earlier cameras drew in this
            // rectangle.
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
            // The rectangle has y up and SDL wants its top edge from above: with an output 600
            // high, y 100 and height 200 give yMax 300 and a top of 600 - 300 = 300.
            SDL_FRect fr{pr.x, static_cast<float>(outH_) - pr.yMax(), pr.width, pr.height};
            SDL_RenderFillRectF(renderer_, &fr);
        }
        // The world is drawn once, for the main camera, above its background and below its
        // canvases.
        if (cam == mainCamera) DrawSprites(*cam);
        for (std::size_t i = 0; i < canvases.size(); ++i) {
            if (drawn[i] || canvases[i]->eventCamera() != cam) continue;
            DrawCanvas(*canvases[i]);
            drawn[i] = true;
        }
    }
    // Overlays, and canvases whose camera does not draw.
    for (std::size_t i = 0; i < canvases.size(); ++i)
        if (!drawn[i]) DrawCanvas(*canvases[i]);
    EndFrame();
}

// Opens no frame itself: unless the caller runs BeginFrame, frame_ stands still and nothing in the
// caches ages.
void FrameRenderer::DrawCanvases() {
    for (Canvas* c : Canvas::DrawOrder()) DrawCanvas(*c);
}

// Draws the canvas's list with its armatures woven in. A walk of the hierarchy notes which
// graphics come before each armature, this is turned into the index of a list item, and the
// armature is drawn right after that item.
void FrameRenderer::DrawCanvas(Canvas& canvas) {
    const engine::DrawList& list = canvas.drawList();
    // Armatures in the canvas draw where they stand in the hierarchy: after the last graphic
    // before them that the list draws.
    struct Placed {
        const skeletal::Armature* armature;
        std::size_t seenBefore;  // graphics met before it
        // Index of the list item this armature follows; -1 puts it before the first item.
        std::ptrdiff_t after = -1;
    };
    std::vector<Placed> armatures;
    std::vector<const Graphic*> seen;
    // Depth first, parent before children. An object's graphic is noted before its armatures, so
    // an armature draws over the graphic on its own object.
    std::function<void(SceneObject&, bool)> walk = [&](SceneObject& o, bool root) {
        if (!o.activeInHierarchy() || o.IsDestroyed()) return;
        if (!root) {
            // A nested canvas ends the walk of its branch; the root is exempt, as it is the canvas
            // being drawn.
            Ref<Canvas> own = o.GetComponent<Canvas>();
            if (own && own->enabled() && own->hasOwnDrawList()) return;  // drawn with its own list
        }
        if (Ref<Graphic> g = o.GetComponent<Graphic>()) seen.push_back(g.Get());
        for (const Ref<skeletal::Armature>& arm : o.GetComponents<skeletal::Armature>())
            if (arm && arm->enabled() && arm->armatureData() && !arm->armatureData()->slots.empty())
                armatures.push_back({arm.Get(), seen.size()});
        for (SceneObject* child : o.childObjects()) walk(*child, false);
    };
    walk(canvas.gameObject(), true);
    // Without armatures the list needs no weaving, and the map and sort below are spared.
    if (armatures.empty()) {
        DrawList(list);
        return;
    }
    // If a graphic has several items the last index wins, so an armature follows the whole
    // graphic.
    std::unordered_map<const Graphic*, std::ptrdiff_t> itemOf;
    for (std::size_t i = 0; i < list.items.size(); ++i) itemOf[list.items[i].graphic] = static_cast<std::ptrdiff_t>(i);
    // Searches back from the nearest earlier graphic to one that has an item. With graphics A and
    // B before the armature, A as item 0 and B not in the list, B is passed over and after becomes
    // 0; if none is found it stays -1.
    for (Placed& p : armatures)
        for (std::size_t k = p.seenBefore; k-- > 0;)
            if (auto it = itemOf.find(seen[k]); it != itemOf.end()) {
                p.after = it->second;
                break;
            }
    Camera* cam = canvas.eventCamera();
    // Without an event camera the world coordinates are taken as pixels already.
    auto toScreen = [cam](Vector3 world) {
        if (!cam) return Vector2{world.x, world.y};
        Vector3 sc = cam->WorldToScreenPoint(world);
        return Vector2{sc.x, sc.y};
    };
    std::size_t next = 0;
    // next only moves forward, so this needs the armatures sorted by after and the calls made with
    // rising indices; an armature whose index was passed over would not be drawn.
    auto drawArmaturesAfter = [&](std::ptrdiff_t index) {
        while (next < armatures.size() && armatures[next].after == index) {
            const skeletal::Armature& arm = *armatures[next].armature;
            DrawArmature(arm, 1.0f, CanvasGroup::For(arm.gameObject()).alpha, toScreen);
            ++next;
        }
    };
    // Armatures keep hierarchy order, so their insertion points only grow.
    std::stable_sort(armatures.begin(), armatures.end(), [](const Placed& x, const Placed& y) { return x.after < y.after; });
    drawArmaturesAfter(-1);
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        DrawItem(list.items[i]);
        drawArmaturesAfter(static_cast<std::ptrdiff_t>(i));
    }
}

// Builds the armature's parts into a reused buffer and draws them in order. Just neighbours of
// equal texture are joined, which keeps the layering: textures A, A, B, A make three batches.
void FrameRenderer::DrawArmature(const skeletal::Armature& arm, float unitsPerPixel, float alpha,
                                 const std::function<Vector2(Vector3)>& toScreen) {
    armatureParts_.clear();
    ArmatureDrawer::Build(arm, unitsPerPixel, alpha, toScreen, armatureParts_);
    // Parts of one texture running on draw in one batch.
    std::vector<UIQuad>& batch = armatureBatch_;
    for (std::size_t i = 0; i < armatureParts_.size();) {
        const std::shared_ptr<Texture2D>& texture = armatureParts_[i].texture;
        batch.clear();
        std::size_t j = i;
        for (; j < armatureParts_.size() && armatureParts_[j].texture == texture; ++j) batch.push_back(armatureParts_[j].quad);
        // Parts whose texture is missing or dead are skipped and not counted.
        if (TextureEntry* tex = TextureFor(texture)) {
            DrawQuads(batch, tex);
            stats_.armatureSlots += j - i;
        }
        i = j;
    }
}

// ---- sprites ----

void FrameRenderer::DrawSprites(const Camera& camera) {
    // Covers a call without BeginFrame, or one after its size query failed.
    if (outH_ == 0) SDL_GetRendererOutputSize(renderer_, &outW_, &outH_);
    Scene* scene = Scene::Active();
    if (!scene) return;
    struct Item {
        // Null for a text mesh, in which case text is set; the drawing loop tests text first.
        SpriteRenderer* sprite;  // or a text mesh
        float distance;
        std::size_t order;
        const TextMesh* text = nullptr;
        std::int32_t layer = 0, orderInLayer = 0;
    };
    std::vector<Item> items;
    const int mask = camera.cullingMask();
    const Vector3 camPos = camera.transform().position();
    // Collects what the camera can see. An object on a masked layer adds nothing itself, but its
    // children are still visited, since each has its own layer.
    std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
        if (!o.activeInHierarchy() || o.IsDestroyed()) return;
        // The & 31 keeps the shift within the 32 bits of the mask; layer 5 tests the bit of value
        // 32.
        if ((mask & (1 << (o.layer() & 31))) != 0) {
            for (const Ref<SpriteRenderer>& s : o.GetComponents<SpriteRenderer>()) {
                if (!s || !s->enabled() || !s->sprite() || !Asset::IsLive(s->sprite()->texture())) continue;
                // Depth is the difference in z alone; the camera's rotation plays no part in this
                // test or in the sorting.
                float z = s->transform().position().z - camPos.z;
                if (camera.orthographic() ? (z < camera.nearClipPlane() || z > camera.farClipPlane()) : z <= 0.0f) continue;
                items.push_back({s.Get(), z, items.size(), nullptr, s->sortingLayerID(), s->sortingOrder()});
            }
            // Text meshes sort by the renderer of their object.
            for (const Ref<TextMesh>& t : o.GetComponents<TextMesh>()) {
                if (!t || !t->enabled() || t->text().empty()) continue;
                float z = t->transform().position().z - camPos.z;
                if (camera.orthographic() ? (z < camera.nearClipPlane() || z > camera.farClipPlane()) : z <= 0.0f) continue;
                Ref<Renderer> r = o.GetComponent<Renderer>();
                // With no renderer on the object, the text sorts at layer 0, order 0.
                items.push_back({nullptr, z, items.size(), t.Get(), r ? r->sortingLayerID() : 0, r ? r->sortingOrder() : 0});
            }
        }
        for (SceneObject* child : o.childObjects()) walk(*child);
    };
    for (const Ref<SceneObject>& root : scene->RootObjects())
        if (root) walk(*root);
    // Layer comes first, then order in layer, then distance with the farther drawn earlier so that
    // nearer ones cover it. Walk order settles ties and keeps the result steady from frame to
    // frame.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.orderInLayer != b.orderInLayer) return a.orderInLayer < b.orderInLayer;
        if (a.distance != b.distance) return a.distance > b.distance;  // farther first
        return a.order < b.order;
    });

    std::vector<UIQuad> quad(1);
    auto camToScreen = [&camera](Vector3 world) {
        Vector3 sc = camera.WorldToScreenPoint(world);
        return Vector2{sc.x, sc.y};
    };
    for (const Item& it : items) {
        if (it.text) {
            if (TextMeshDrawer::Build(*it.text, camToScreen, textMeshRun_)) {
                DrawText(textMeshRun_);
                ++stats_.textMeshes;
            }
            continue;
        }
        const SpriteRenderer& s = *it.sprite;
        const Sprite& sp = *s.sprite();
        Rect r = sp.rect();
        // A value of 0 or less falls back to 100, which also avoids dividing by zero below.
        float ppu = sp.pixelsPerUnit() > 0 ? sp.pixelsPerUnit() : 100.0f;
        float w = r.width / ppu, h = r.height / ppu;
        // The pivot is a fraction of the size: 200 pixels at 100 a unit with pivot 0.5 give w = 2
        // and x from -1 to 1.
        float x0 = -sp.pivot().x * w, y0 = -sp.pivot().y * h;
        float x1 = x0 + w, y1 = y0 + h;
        // Mirrored about the pivot: the corners swap sides, their texture coordinates stay.
        if (s.flipX()) x0 = -x0, x1 = -x1;
        // A mirrored quad has its corners in reverse, so unless a transform turns it back
        // DrawQuads finds it not axis-aligned and draws it as triangles.
        if (s.flipY()) y0 = -y0, y1 = -y1;
        Transform::Matrix m = s.transform().LocalToWorld();
        const float z = s.transform().position().z;
        auto toScreen = [&](float x, float y) {
            Vector3 wp = m.Apply(Vector3{x, y, 0.0f});
            // The object's own z replaces the transformed one, so all four corners share one depth
            // even when a rotation tilts the sprite.
            wp.z = z;
            Vector3 sc = camera.WorldToScreenPoint(wp);
            return Vector2{sc.x, sc.y};
        };
        Vector4 uv = sp.uv();
        UIQuad& q = quad[0];
        const Color c = ui::Multiply(s.color(), s.tintColor());
        // Corners run bottom left, top left, top right, bottom right in the sprite's own space,
        // the order that DrawQuads tests for.
        q.v[0] = {toScreen(x0, y0), {uv.x, uv.y}, c};
        q.v[1] = {toScreen(x0, y1), {uv.x, uv.w}, c};
        q.v[2] = {toScreen(x1, y1), {uv.z, uv.w}, c};
        q.v[3] = {toScreen(x1, y0), {uv.z, uv.y}, c};
        TextureEntry* tex = TextureFor(sp.texture());
        if (!tex) continue;
        DrawQuads(quad, tex);
        ++stats_.sprites;
    }

    // Armatures outside the canvases, over the sprites, in hierarchy order; a skeleton unit is
    // a pixel at 100 pixels a world unit.
    auto toScreen = [&camera](Vector3 world) {
        Vector3 sc = camera.WorldToScreenPoint(world);
        return Vector2{sc.x, sc.y};
    };
    // A second walk after the sorted sprites, so these armatures lie over every sprite and text
    // mesh whatever their layer or depth. Whole branches under an enabled canvas are left out.
    std::function<void(SceneObject&)> armatures = [&](SceneObject& o) {
        if (!o.activeInHierarchy() || o.IsDestroyed()) return;
        if (Ref<Canvas> c = o.GetComponent<Canvas>(); c && c->enabled()) return;  // the canvas draws those
        if ((mask & (1 << (o.layer() & 31))) != 0)
            for (const Ref<skeletal::Armature>& a : o.GetComponents<skeletal::Armature>())
                if (a && a->enabled() && a->armatureData()) DrawArmature(*a, 0.01f, 1.0f, toScreen);
        for (SceneObject* child : o.childObjects()) armatures(*child);
    };
    for (const Ref<SceneObject>& root : scene->RootObjects())
        if (root) armatures(*root);
}

// ---- draw lists ----

void FrameRenderer::DrawList(const engine::DrawList& list) {
    for (const engine::DrawItem& item : list.items) DrawItem(item);
}

void FrameRenderer::DrawItem(const engine::DrawItem& item) {
    if (outH_ == 0) SDL_GetRendererOutputSize(renderer_, &outW_, &outH_);
    ++stats_.items;
    // Clipped items and those with an effect take another path; the rest of this method assumes
    // neither.
    if (item.clipped || !item.effect.plain()) {
        DrawEffectItem(item);
        return;
    }
    if (item.kind == DrawItem::Kind::Text) {
        DrawText(item.text);
        return;
    }
    // Stays null for an item without a texture, which DrawQuads fills with plain colour; an item
    // whose texture cannot be used returns before that, so it does not turn into a solid
    // rectangle.
    TextureEntry* tex = nullptr;
    if (item.texture) {
        if (!Asset::IsLive(item.texture)) return;  // a destroyed texture draws nothing
        tex = TextureFor(item.texture);
        if (!tex) return;
    }
    DrawQuads(item.quads, tex);
}

// Finds or makes the SDL copy of a texture and uploads its pixels again when the size or revision
// has changed. The result belongs to textures_ and lasts until its entry is dropped, so callers
// use it at once; null means there is nothing to draw.
FrameRenderer::TextureEntry* FrameRenderer::TextureFor(const std::shared_ptr<Texture2D>& texture) {
    if (!texture || !texture->IsAlive()) return nullptr;
    // The key is a bare address, which is why the owner is checked next.
    auto& slot = textures_[texture.get()];
    if (slot) {
        // Same address, another texture (the first was freed): start again.
        std::shared_ptr<Texture2D> owner = slot->owner.lock();
        if (owner != texture) slot.reset();
    }
    if (!slot) slot = std::make_unique<TextureEntry>();
    TextureEntry& e = *slot;
    // Stamped before the early return, or a texture that never changes would be evicted while in
    // use.
    e.usedFrame = frame_;
    if (e.texture && e.revision == texture->revision() && e.width == texture->width() && e.height == texture->height())
        return &e;

    const int w = texture->width(), h = texture->height();
    // The scaled copies were stretched from the old pixels and are stale even when the size is the
    // same.
    e.DropScaled();
    // A texture of the same size is kept and just refilled; SDL cannot resize one.
    if (e.texture && (e.width != w || e.height != h)) e.Drop();
    if (!e.texture) {
        e.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!e.texture) {
            Log::Error(std::string("the renderer could not make a texture of ") + std::to_string(w) + " x " +
                       std::to_string(h) + " for \"" + texture->name() + "\": " + SDL_GetError());
            // Takes the empty entry out, so the next use tries again. slot and e are dangling from
            // here on.
            textures_.erase(texture.get());
            return nullptr;
        }
        SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeLinear);
    }
    const Bytes& px = texture->pixels();
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    // RGBA32 means the bytes R, G, B, A in memory on any byte order, while ARGB8888 is a packed
    // 32-bit value, so SDL does the reordering. Rows are w * 4 bytes on both sides.
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4, SDL_PIXELFORMAT_ARGB8888, argb.data(), w * 4);
    SDL_UpdateTexture(e.texture, nullptr, argb.data(), w * 4);
    if (software_) {
        // ScaledCopy stretches from this surface. If it cannot be made, CopyPart lets SDL stretch
        // on each copy. Rows are copied one by one because the surface's pitch may exceed w * 4.
        if (!e.surface) e.surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (e.surface)
            for (int y = 0; y < h; ++y)
                std::memcpy(static_cast<std::uint8_t*>(e.surface->pixels) + static_cast<std::ptrdiff_t>(y) * e.surface->pitch,
                            argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4,
                            static_cast<std::size_t>(w) * 4);
    }
    // One pixel with alpha below 255 is enough to make CopyPart blend the texture.
    bool opaque = true;
    for (std::size_t i = 3; i < px.size(); i += 4)
        if (px[i] != 255) {
            opaque = false;
            break;
        }
    e.opaque = opaque;
    e.owner = texture;
    e.width = w;
    e.height = h;
    e.revision = texture->revision();
    ++stats_.textureUploads;
    return &e;
}

// Draws the quads in order by the cheapest route that fits: aligned quads of one colour become a
// fill or a copy, the others are gathered as triangles. Gathered quads are flushed before each
// fill or copy, or they would end up on top of later ones.
void FrameRenderer::DrawQuads(const std::vector<UIQuad>& quads, TextureEntry* tex) {
    const float H = static_cast<float>(outH_);
    std::size_t pending = 0;  // quads gathered for one geometry call
    xy_.clear();
    uv_.clear();
    colors_.clear();
    auto flush = [&] {
        if (pending == 0) return;
        static thread_local std::vector<int> indices;
        indices.clear();
        // Four corners make two triangles that share the diagonal from first to third: the second
        // quad gives 4, 5, 6 and 4, 6, 7.
        for (std::size_t q = 0; q < pending; ++q) {
            int b = static_cast<int>(q * 4);
            indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
        SDL_Texture* t = tex ? tex->texture : nullptr;
        if (t) {
            // Vertex colours carry the tint (a modulation left from a copy must not add to it).
            SDL_SetTextureColorMod(t, 255, 255, 255);
            SDL_SetTextureAlphaMod(t, 255);
            SDL_SetTextureBlendMode(t, static_cast<SDL_BlendMode>(blend_));
        } else {
            SDL_SetRenderDrawBlendMode(renderer_, static_cast<SDL_BlendMode>(blend_));
        }
        // colors_ holds bytes in the order r, g, b, a, the layout of SDL_Color, so it can be read
        // as such with a stride of 4.
        const auto* colors = reinterpret_cast<const SDL_Color*>(colors_.data());
        SDL_RenderGeometryRaw(renderer_, t, xy_.data(), 2 * sizeof(float), colors, 4, t ? uv_.data() : nullptr, 2 * sizeof(float),
                              static_cast<int>(pending * 4), indices.data(), static_cast<int>(indices.size()), sizeof(int));
        pending = 0;
        xy_.clear();
        uv_.clear();
        colors_.clear();
    };

    for (const UIQuad& q : quads) {
        SDL_Color c0 = ToSdl(q.v[0].color);
        bool oneColor = true;
        for (int i = 1; i < 4; ++i)
            if (!SameColor(c0, ToSdl(q.v[i].color))) oneColor = false;
        // Wholly transparent quads draw nothing; one with mixed corner colours goes on, as part of
        // it may show.
        if (oneColor && c0.a == 0) continue;
        const Vector2 p0 = q.v[0].position, p1 = q.v[1].position, p2 = q.v[2].position, p3 = q.v[3].position;
        // The last two tests turn away mirrored and empty quads, whose width or height would not
        // be positive.
        bool axisAligned = Near(p0.x, p1.x) && Near(p2.x, p3.x) && Near(p0.y, p3.y) && Near(p1.y, p2.y) && p2.x > p0.x &&
                           p1.y > p0.y;
        if (oneColor && axisAligned) {
            // The top edge is the larger y: with H 600, a quad from y 100 to 150 starts at 450 and
            // is 50 high.
            SDL_FRect dst{p0.x, H - p1.y, p2.x - p0.x, p1.y - p0.y};
            if (!tex) {
                flush();
                // A special blend mode is kept; otherwise an opaque colour skips blending, which
                // would change nothing.
                SDL_SetRenderDrawBlendMode(renderer_, blend_ != SDL_BLENDMODE_BLEND  ? static_cast<SDL_BlendMode>(blend_)
                                                      : c0.a == 255 ? SDL_BLENDMODE_NONE
                                                                    : SDL_BLENDMODE_BLEND);
                SDL_SetRenderDrawColor(renderer_, c0.r, c0.g, c0.b, c0.a);
                // Edges snap to whole pixels as textured parts do, so a rectangle narrower than
                // half a pixel (a bar of almost no width) covers no pixel.
                const int x0 = static_cast<int>(std::lround(dst.x)), x1 = static_cast<int>(std::lround(dst.x + dst.w));
                // Edges are rounded rather than sizes, so two rectangles that meet at 10.4 both
                // use 10 and leave neither gap nor overlap.
                const int y0 = static_cast<int>(std::lround(dst.y)), y1 = static_cast<int>(std::lround(dst.y + dst.h));
                if (x1 > x0 && y1 > y0) {
                    const SDL_Rect snapped{x0, y0, x1 - x0, y1 - y0};
                    SDL_RenderFillRect(renderer_, &snapped);
                }
                continue;
            }
            const Vector2 t0 = q.v[0].uv, t1 = q.v[1].uv, t2 = q.v[2].uv, t3 = q.v[3].uv;
            // Mirrored or turned texture coordinates fail here and go to the triangles, since
            // CopyPart takes an upright part.
            const bool texAligned = Near(t0.x, t1.x) && Near(t2.x, t3.x) && Near(t0.y, t3.y) && Near(t1.y, t2.y) &&
                                    t2.x > t0.x && t1.y > t0.y;
            if (texAligned) {
                flush();
                // Coordinates have v up and CopyPart counts from the top, so v from 0 to 0.25
                // becomes 0.75 to 1.
                CopyPart(*tex, t0.x, 1.0f - t1.y, t2.x, 1.0f - t0.y, dst, c0);
                continue;
            }
        }
        for (int i = 0; i < 4; ++i) {
            const UIVertex& v = q.v[i];
            xy_.push_back(v.position.x);
            xy_.push_back(H - v.position.y);
            uv_.push_back(v.uv.x);
            uv_.push_back(1.0f - v.uv.y);
            SDL_Color c = ToSdl(v.color);
            colors_.insert(colors_.end(), {c.r, c.g, c.b, c.a});
        }
        ++pending;
    }
    // Quads gathered since the last fill or copy are still waiting here.
    flush();
}

void FrameRenderer::CopyPart(TextureEntry& tex, float u0, float v0, float u1, float v1, const SDL_FRect& dst,
                             const SDL_Color& color) {
    // u0..u1, v0..v1: the part of the texture, from its top left. Copies take whole texels, so
    // a part that ends inside a texel is copied with those texels whole, stretched as the part
    // is, and clipped to the destination.
    const float W = static_cast<float>(tex.width), H = static_cast<float>(tex.height);
    const float fx0 = u0 * W, fx1 = u1 * W, fy0 = v0 * H, fy1 = v1 * H;
    // The 0.001 absorbs float error: a start of 31.9995 counts as texel 32 and not 31, and an end
    // of 64.0004 as 64 and not 65.
    const float ix0 = std::floor(fx0 + 1e-3f), ix1 = std::ceil(fx1 - 1e-3f);
    const float iy0 = std::floor(fy0 + 1e-3f), iy1 = std::ceil(fy1 - 1e-3f);
    const float sx = dst.w / (fx1 - fx0), sy = dst.h / (fy1 - fy0);
    // The destination grows with the whole texels. Texels 10.5 to 20.5 drawn 20 wide give sx 2;
    // the copy takes 10 to 21, starts 1 pixel to the left and is 22 wide, and the clip cuts it
    // back to 20.
    SDL_FRect out{dst.x - (fx0 - ix0) * sx, dst.y - (fy0 - iy0) * sy, (ix1 - ix0) * sx, (iy1 - iy0) * sy};
    SDL_Rect src{static_cast<int>(ix0), static_cast<int>(iy0), static_cast<int>(ix1 - ix0), static_cast<int>(iy1 - iy0)};
    const bool clip = !Near(out.x, dst.x) || !Near(out.y, dst.y) || !Near(out.w, dst.w) || !Near(out.h, dst.h);
    if (clip) {
        SDL_Rect c{static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)),
                   static_cast<int>(std::lround(dst.x + dst.w)) - static_cast<int>(std::lround(dst.x)),
                   static_cast<int>(std::lround(dst.y + dst.h)) - static_cast<int>(std::lround(dst.y))};
        // SDL holds one clip rectangle, so the item's own has to be worked into this one;
        // RestoreItemClip puts it back after the copy.
        if (itemClipped_) {
            const SDL_Rect item{itemClip_[0], itemClip_[1], itemClip_[2], itemClip_[3]};
            if (!SDL_IntersectRect(&c, &item, &c)) return;
        }
        if (c.w <= 0 || c.h <= 0) return;
        SDL_RenderSetClipRect(renderer_, &c);
    }
    SDL_Texture* t = tex.texture;
    const SDL_Rect* from = &src;
    // Both edges are rounded and then subtracted, so neighbouring parts of a sliced image meet on
    // the same pixel.
    SDL_Rect to{static_cast<int>(std::lround(out.x)), static_cast<int>(std::lround(out.y)), 0, 0};
    to.w = static_cast<int>(std::lround(out.x + out.w)) - to.x;
    to.h = static_cast<int>(std::lround(out.y + out.h)) - to.y;
    if (to.w <= 0 || to.h <= 0) {
        // The clip is already set at this point, so this way out has to undo it too.
        if (clip) RestoreItemClip();
        return;
    }
    bool opaque = tex.opaque;
    // Unscaled copies gain nothing from a stretched texture, and only the software renderer keeps
    // a surface.
    if (software_ && tex.surface && (to.w != src.w || to.h != src.h)) {
        bool partOpaque = false;
        if (SDL_Texture* scaled = ScaledCopy(tex, src, to.w, to.h, partOpaque)) {
            t = scaled;
            // The scaled texture holds just this part, so the whole of it is copied.
            from = nullptr;
            opaque = partOpaque;
        }
    }
    // Set on each copy, because the texture is shared between items and keeps the last tint it was
    // given.
    SDL_SetTextureColorMod(t, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(t, color.a);
    // Opaque pixels are copied; blending them would give the same result, slower.
    SDL_SetTextureBlendMode(t, blend_ != SDL_BLENDMODE_BLEND        ? static_cast<SDL_BlendMode>(blend_)
                               : opaque && color.a == 255 ? SDL_BLENDMODE_NONE
                                                          : SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(renderer_, t, from, &to);
    if (clip) RestoreItemClip();
}

// Looks up a part at a given size. The first sight is just noted, a repeat by the next frame makes
// the texture, and later calls return it. Null tells CopyPart to let SDL stretch; opaque is set
// when a noted size is found.
SDL_Texture* FrameRenderer::ScaledCopy(TextureEntry& tex, const SDL_Rect& src, int width, int height, bool& opaque) {
    for (TextureEntry::Scaled& sc : tex.scaled) {
        if (sc.src.x != src.x || sc.src.y != src.y || sc.src.w != src.w || sc.src.h != src.h || sc.width != width ||
            sc.height != height)
            continue;
        // For a last use at frame 7, a draw in 7 or 8 counts as a repeat and one in 9 does not.
        const bool again = sc.usedFrame + 1 >= frame_;  // drawn at this size in the frame before
        sc.usedFrame = frame_;
        opaque = sc.opaque;
        if (sc.texture || !again) return sc.texture;
        SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!big) return nullptr;
        SDL_Rect s = src, d{0, 0, width, height};
        if (SDL_SoftStretchLinear(tex.surface, &s, big, &d) == 0) {
            sc.texture = SDL_CreateTextureFromSurface(renderer_, big);
            if (sc.texture) ++stats_.scaledCopies;
            // The stretched pixels are tested rather than the texture's flag, since a part can be
            // opaque in a texture that is not. The top byte of ARGB8888 is alpha.
            bool solid = true;
            for (int y = 0; y < height && solid; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(big->pixels) +
                                                                         static_cast<std::ptrdiff_t>(y) * big->pitch);
                for (int x = 0; x < width; ++x)
                    if ((row[x] >> 24) != 0xFFu) {
                        solid = false;
                        break;
                    }
            }
            sc.opaque = solid;
            opaque = solid;
        }
        SDL_FreeSurface(big);
        // Still null if the stretch or the texture failed; the size stays noted, and a later
        // repeat tries again.
        return sc.texture;
    }
    if (tex.scaled.size() >= TextureEntry::kMaxScaled) {
        // Drawn at ever new sizes (an animation): stretch on each copy instead.
        auto oldest = std::min_element(tex.scaled.begin(), tex.scaled.end(),
                                       [](const auto& a, const auto& b) { return a.usedFrame < b.usedFrame; });
        if (oldest->texture) SDL_DestroyTexture(oldest->texture);
        tex.scaled.erase(oldest);
    }
    // Noted without a texture, so a size seen once costs no stretched copy.
    tex.scaled.push_back({src, width, height, nullptr, frame_, false});
    return nullptr;
}

// ---- texts ----

FrameRenderer::GlyphEntry* FrameRenderer::GlyphFor(const PlacedGlyph& glyph, const std::shared_ptr<Font>& runFont) {
    std::shared_ptr<const Font> font;
    // The glyph carries a bare font pointer, and the cache needs shared ownership of it; that can
    // be had from the run's font or from the fallback.
    if (glyph.font == runFont.get()) {
        font = runFont;
    } else {
        std::shared_ptr<Font> fb = Font::Fallback();
        if (glyph.font != fb.get()) return nullptr;  // a font the run does not hold: cannot keep it alive
        font = fb;
    }
    GlyphKey key{glyph.font, glyph.pixelSize, static_cast<int>(glyph.style), glyph.codepoint};
    auto& slot = glyphs_[key];
    if (slot) {
        slot->usedFrame = frame_;
        return slot.get();
    }
    slot = std::make_unique<GlyphEntry>();
    GlyphEntry& g = *slot;
    // Stored before any step that can fail. Each early return below leaves an entry without a
    // texture, which DrawText skips, so a failed glyph is not tried again until it is evicted.
    g.font = font;
    g.usedFrame = frame_;
    TTF_Font* h = font->Handle(glyph.pixelSize, glyph.style);
    if (!h) return &g;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    if (TTF_GlyphMetrics32(h, glyph.codepoint, &minx, &maxx, &miny, &maxy, &adv) != 0) return &g;
    // Rendered in white so that one texture serves any text colour through modulation.
    SDL_Surface* s = TTF_RenderGlyph32_Blended(h, glyph.codepoint, SDL_Color{255, 255, 255, 255});
    if (!s) return &g;
    // SDL_ttf puts the pen at the surface's left edge (further right when the glyph reaches
    // left of the pen) and the baseline at the ascent below its top (further down when the
    // glyph rises above the ascent).
    const int ascent = TTF_FontAscent(h);
    // A minx of -2 gives left -2, while 3 gives 0, because the surface already includes that gap.
    g.left = std::min(0, minx);
    // The larger of ascent and maxy: with ascent 20, a maxy of 23 gives 23 and one of 15 gives 20.
    g.top = ascent + std::max(0, maxy - ascent);
    g.width = s->w;
    g.height = s->h;
    g.texture = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (g.texture) {
        SDL_SetTextureBlendMode(g.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(g.texture, SDL_ScaleModeLinear);
    }
    ++stats_.glyphRenders;
    return &g;
}

// Draws the glyphs one by one, then the bands and inline images. Upright glyphs are copied at
// whole pixels, turned ones drawn as two triangles, and glyphs without a font shown as an outlined
// box.
void FrameRenderer::DrawText(const TextRun& run) {
    const float H = static_cast<float>(outH_);
    for (const PlacedGlyph& gl : run.glyphs) {
        SDL_Color c = ToSdl(gl.color);
        if (c.a == 0) continue;
        Vector2 ex = gl.box[3] - gl.box[0];
        Vector2 ey = gl.box[1] - gl.box[0];
        float lx = Length(ex), ly = Length(ey);
        // ex and ey become unit vectors along the text and up from it. A box without width or
        // height gets a default axis, as dividing by its length would fail.
        ex = lx > 1e-6f ? ex * (1.0f / lx) : Vector2{1.0f, 0.0f};
        ey = ly > 1e-6f ? ey * (1.0f / ly) : Vector2{-ex.y, ex.x};
        if (!gl.font) {
            // No font has the glyph: its box.
            UIQuad q;
            for (int i = 0; i < 4; ++i) q.v[static_cast<std::size_t>(i)] = {gl.box[static_cast<std::size_t>(i)], {}, gl.color};
            std::vector<UIQuad> frame;
            const float t = 1.0f;
            // A strip one pixel thick from a to b, widened along n. The far edges start one pixel
            // further in, so that all four strips lie inside the box.
            auto edge = [&](Vector2 a, Vector2 b, Vector2 n) {
                UIQuad e;
                e.v[0] = {a, {}, gl.color};
                e.v[1] = {a + n * t, {}, gl.color};
                e.v[2] = {b + n * t, {}, gl.color};
                e.v[3] = {b, {}, gl.color};
                frame.push_back(e);
            };
            edge(gl.box[0], gl.box[3], ey);
            edge(gl.box[1] - ey * t, gl.box[2] - ey * t, ey);
            edge(gl.box[0], gl.box[1], ex);
            edge(gl.box[3] - ex * t, gl.box[2] - ex * t, ex);
            DrawQuads(frame, nullptr);
            ++stats_.glyphs;
            continue;
        }
        GlyphEntry* g = GlyphFor(gl, run.font);
        // No texture means an empty or failed glyph, or a font that cannot be held.
        if (!g || !g->texture) continue;
        // Glyphs are shared: an additive text sets its blending for its own copies only.
        const bool ownBlend = blend_ != SDL_BLENDMODE_BLEND;
        if (ownBlend) SDL_SetTextureBlendMode(g->texture, static_cast<SDL_BlendMode>(blend_));
        // For unit vectors 0.001 allows a tilt of about 2.5 degrees, which is drawn as if
        // straight.
        const bool upright = Near(ex.x, 1.0f) && Near(ey.y, 1.0f);
        if (upright) {
            // Whole pixels keep the glyph's rasterised edges sharp.
            SDL_SetTextureColorMod(g->texture, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(g->texture, c.a);
            // The pen is rounded before the offsets are applied: a pen at (100.4, 200) with H 600,
            // left -1 and top 20 puts the bitmap at (99, 380).
            SDL_Rect dst{static_cast<int>(std::lround(gl.origin.x)) + g->left,
                         static_cast<int>(std::lround(H - gl.origin.y)) - g->top, g->width, g->height};
            SDL_RenderCopy(renderer_, g->texture, nullptr, &dst);
        } else {
            const float l = static_cast<float>(g->left), t = static_cast<float>(g->top);
            const float w = static_cast<float>(g->width), h = static_cast<float>(g->height);
            // Takes an offset from the pen in the glyph's own axes, in pixels, to the screen with
            // y down.
            auto at = [&](float x, float y) {
                Vector2 p = gl.origin + ex * x + ey * y;
                return SDL_FPoint{p.x, H - p.y};
            };
            SDL_FPoint pts[4] = {at(l, t - h), at(l, t), at(l + w, t), at(l + w, t - h)};
            SDL_Vertex v[4];
            // The corners start at the bottom left, and v is 1 there because bitmap rows run from
            // the top.
            const SDL_FPoint tc[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
            // Geometry is modulated by its vertex colours, not by the texture's.
            SDL_SetTextureColorMod(g->texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(g->texture, 255);
            for (int i = 0; i < 4; ++i) v[i] = SDL_Vertex{pts[i], c, tc[i]};
            const int idx[6] = {0, 1, 2, 0, 2, 3};
            SDL_RenderGeometry(renderer_, g->texture, v, 4, idx, 6);
        }
        // Put back at once, as the next text to use this cached glyph may not be additive and does
        // not set the mode itself.
        if (ownBlend) SDL_SetTextureBlendMode(g->texture, SDL_BLENDMODE_BLEND);
        ++stats_.glyphs;
    }
    DrawTextExtras(run, nullptr);
}

// Bands and inline images go over the glyphs already drawn. A non-null effect applies to the
// images; the bands are drawn without it.
void FrameRenderer::DrawTextExtras(const TextRun& run, const MaterialEffect* effect) {
    if (!run.bands.empty()) DrawQuads(run.bands, nullptr);
    // Borrows the buffer of DrawArmature, so this must not run while that method is still filling
    // or drawing its batch.
    std::vector<UIQuad>& one = armatureBatch_;
    for (const InlineImage& im : run.images) {
        if (!Asset::IsLive(im.texture)) continue;
        // The altered texture is cached like any other, and passing frame_ marks it as used so
        // that Evict keeps it.
        TextureEntry* tex = TextureFor(effect ? effects_->For(im.texture, *effect, frame_) : im.texture);
        if (!tex) continue;
        one.assign(1, im.quad);
        DrawQuads(one, tex);
        ++stats_.inlineImages;
    }
}

}  // namespace engine
