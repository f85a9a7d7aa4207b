/*
 * Turns a sprite and its display settings into textured quads. The setters store a value and mark
 * the geometry as changed; PopulateMesh later picks the builder for the current type. The builders
 * read the override sprite before the normal one, and work in canvas units, which pixelsPerUnit
 * derives from the sprite and the canvas. Filled is the most involved: it cuts a strip, or builds
 * a triangle fan along the rectangle's outline.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

const std::shared_ptr<Material>& Image::defaultETC1GraphicMaterial() {
    static const std::shared_ptr<Material> m =
        std::make_shared<Material>("Default UI Material ETC1", Shader::Find("UI/DefaultETC1"));
    return m;
}


namespace {

// Upper limit on the quads one tiled image may emit.
constexpr int kMaxTiles = 10000;

UIVertex V(Vector2 p, Vector2 uv, Color c) { return {p, uv, c}; }

// Corners run lower-left, upper-left, upper-right, lower-right, the order Graphic::screenCorners
// uses too.
UIQuad Box(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c) {
    UIQuad q;
    q.v[0] = V({x0, y0}, {u0, v0}, c);
    q.v[1] = V({x0, y1}, {u0, v1}, c);
    q.v[2] = V({x1, y1}, {u1, v1}, c);
    q.v[3] = V({x1, y0}, {u1, v0}, c);
    return q;
}

float Deg(float d) { return d * std::numbers::pi_v<float> / 180.0f; }

// Where the ray from c in direction angle leaves the rectangle r (c inside or on r).
Vector2 Exit(const Rect& r, Vector2 c, float angle) {
    float dx = std::cos(angle), dy = std::sin(angle);
    // Each side the ray heads for gives a distance, and the smallest is where it leaves. In a 100
    // x 100 rectangle, from the centre at 45 degrees, both sides give about 70.7, so the exit is
    // the upper-right corner.
    float t = 1e30f;
    // The 1e-7 limits avoid dividing by a component that is zero but for rounding: the cosine of
    // 90 degrees comes out near -4e-8 in float.
    if (dx > 1e-7f) t = std::min(t, (r.xMax() - c.x) / dx);
    if (dx < -1e-7f) t = std::min(t, (r.xMin() - c.x) / dx);
    if (dy > 1e-7f) t = std::min(t, (r.yMax() - c.y) / dy);
    if (dy < -1e-7f) t = std::min(t, (r.yMin() - c.y) / dy);
    if (t > 1e29f || t < 0) t = 0;
    return {c.x + dx * t, c.y + dy * t};
}

}  // namespace

void Image::SetSprite(std::shared_ptr<Sprite> sprite) {
    if (sprite == sprite_) return;
    sprite_ = std::move(sprite);
    SetVerticesDirty();
}
// Unlike SetSprite this marks the geometry even when the sprite is the same. Passing null shows
// the normal sprite again.
void Image::SetOverrideSprite(std::shared_ptr<Sprite> sprite) {
    overrideSprite_ = std::move(sprite);
    SetVerticesDirty();
}
void Image::SetType(Type t) {
    if (t == type_) return;
    type_ = t;
    SetVerticesDirty();
}
void Image::SetFillMethod(FillMethod m) {
    if (m == fillMethod_) return;
    fillMethod_ = m;
    // An origin number means something else in each method (1 is Right, Top, TopLeft or Left), so
    // the old one is dropped. Set the method first and the origin after it; the other way round
    // the origin is lost.
    fillOrigin_ = 0;
    SetVerticesDirty();
}
void Image::SetFillAmount(float amount) {
    // Clamping before the comparison means that 1.5 on an already full image changes nothing.
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount == fillAmount_) return;
    fillAmount_ = amount;
    SetVerticesDirty();
}
// The number is stored unchecked: the straight fills ask whether it is 1, and the radial ones use
// its low two bits.
void Image::SetFillOrigin(int origin) {
    if (origin == fillOrigin_) return;
    fillOrigin_ = origin;
    SetVerticesDirty();
}
void Image::SetFillClockwise(bool on) {
    if (on == fillClockwise_) return;
    fillClockwise_ = on;
    SetVerticesDirty();
}
void Image::SetFillCenter(bool on) {
    if (on == fillCenter_) return;
    fillCenter_ = on;
    SetVerticesDirty();
}
void Image::SetPreserveAspect(bool on) {
    if (on == preserveAspect_) return;
    preserveAspect_ = on;
    SetVerticesDirty();
}
void Image::SetPixelsPerUnitMultiplier(float m) {
    // The lower limit keeps the divisor in Sliced and Tiled from becoming zero or negative through
    // this factor.
    m = std::max(0.01f, m);
    if (m == ppuMultiplier_) return;
    ppuMultiplier_ = m;
    SetVerticesDirty();
}

std::shared_ptr<Texture2D> Image::mainTexture() const {
    const auto& s = overrideSprite();
    return s ? s->texture() : nullptr;
}

// A sprite of 200 pixels per unit on a canvas with reference 100 gives 2, so 64 sprite pixels
// cover 32 canvas units. Without a canvas, or with a reference of 0 or less, the reference is 100.
float Image::pixelsPerUnit() const {
    const auto& s = overrideSprite();
    float sprite = s ? s->pixelsPerUnit() : 100.0f;
    float reference = 100.0f;
    if (Canvas* c = canvas()) reference = c->referencePixelsPerUnit();
    return sprite / (reference > 0 ? reference : 100.0f);
}

// The multiplier is left out here, although it does scale borders and tiles.
Vector2 Image::NativeSize() const {
    const auto& s = overrideSprite();
    if (!s) return {};
    float ppu = pixelsPerUnit();
    return {s->rect().width / ppu, s->rect().height / ppu};
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!rt || !overrideSprite()) return;
    Vector2 n = NativeSize();
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, n.x);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, n.y);
}

// Shrinks one side and centres the result. A 200 x 100 sprite in a 100 x 100 rectangle has aspect
// 2 against 1, so the height becomes 50 and y moves up by 25. PopulateMesh uses this for Simple
// and Filled; sliced and tiled images ignore preserveAspect.
Rect Image::DrawingRect(const Rect& rect) const {
    const auto& s = overrideSprite();
    if (!preserveAspect_ || !s || s->rect().height <= 0 || rect.height <= 0) return rect;
    float spriteAspect = s->rect().width / s->rect().height;
    float rectAspect = rect.width / rect.height;
    Rect r = rect;
    if (spriteAspect > rectAspect) {
        float h = rect.width / spriteAspect;
        r.y += (rect.height - h) * 0.5f;
        r.height = h;
    } else {
        float w = rect.height * spriteAspect;
        r.x += (rect.width - w) * 0.5f;
        r.width = w;
    }
    return r;
}

void Image::PopulateMesh(std::vector<UIQuad>& quads, const Rect& rect) const {
    const auto& s = overrideSprite();
    switch (type_) {
        case Type::Simple:
            Simple(quads, DrawingRect(rect), s ? s->uv() : Vector4{0, 0, 1, 1});
            return;
        case Type::Sliced:
            // Without a border there is nothing to slice, so the sprite is stretched as one quad.
            if (s && s->border() != Vector4{}) Sliced(quads, rect);
            else Simple(quads, rect, s ? s->uv() : Vector4{0, 0, 1, 1});
            return;
        case Type::Tiled:
            if (s) Tiled(quads, rect);
            else Simple(quads, rect, {0, 0, 1, 1});
            return;
        case Type::Filled:
            Filled(quads, DrawingRect(rect));
            return;
    }
}

void Image::Simple(std::vector<UIQuad>& quads, const Rect& r, Vector4 uv) const {
    quads.push_back(Box(r.xMin(), r.yMin(), r.xMax(), r.yMax(), uv.x, uv.y, uv.z, uv.w, color()));
}

void Image::Sliced(std::vector<UIQuad>& quads, const Rect& r) const {
    const auto& s = overrideSprite();
    float ppu = pixelsPerUnit() * ppuMultiplier_;
    Vector4 b = s->border();
    // Borders in canvas units, shrunk in proportion when the rectangle is smaller than them.
    float bl = b.x / ppu, bb = b.y / ppu, br = b.z / ppu, bt = b.w / ppu;
    // With borders of 20 and 30 units in a width of 25, k is 0.5: they become 10 and 15, and the
    // middle column has no width left. Horizontal and vertical borders shrink independently.
    if (bl + br > r.width && bl + br > 0) {
        float k = r.width / (bl + br);
        bl *= k;
        br *= k;
    }
    if (bb + bt > r.height && bb + bt > 0) {
        float k = r.height / (bb + bt);
        bb *= k;
        bt *= k;
    }
    Vector4 outer = s->uv();
    float tw = static_cast<float>(s->texture()->width()), th = static_cast<float>(s->texture()->height());
    // Positions and texture coordinates are parallel grids of four lines each way. Only the
    // positions use the shrunk borders; the texture lines keep the full border, so a shrunk border
    // is squeezed rather than cropped. Borders are in texels, hence the division by the whole
    // texture's size.
    float xs[4] = {r.xMin(), r.xMin() + bl, r.xMax() - br, r.xMax()};
    float ys[4] = {r.yMin(), r.yMin() + bb, r.yMax() - bt, r.yMax()};
    float us[4] = {outer.x, outer.x + b.x / tw, outer.z - b.z / tw, outer.z};
    float vs[4] = {outer.y, outer.y + b.y / th, outer.w - b.w / th, outer.w};
    Color c = color();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            if (x == 1 && y == 1 && !fillCenter_) continue;
            // A side without a border, or a middle that was squeezed out, gives an empty cell and
            // no quad.
            if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) continue;
            quads.push_back(Box(xs[x], ys[y], xs[x + 1], ys[y + 1], us[x], vs[y], us[x + 1], vs[y + 1], c));
        }
}

void Image::Tiled(std::vector<UIQuad>& quads, const Rect& r) const {
    const auto& s = overrideSprite();
    float ppu = pixelsPerUnit() * ppuMultiplier_;
    float tileW = s->rect().width / ppu, tileH = s->rect().height / ppu;
    Vector4 uv = s->uv();
    // Must stay ahead of the divisions by the tile size below.
    if (tileW <= 0 || tileH <= 0 || r.width <= 0 || r.height <= 0) return;
    // Rounding up counts the cut-off last tile: a width of 250 with tiles of 100 gives 3 columns.
    long nx = static_cast<long>(std::ceil(r.width / tileW)), ny = static_cast<long>(std::ceil(r.height / tileH));
    if (nx * ny > kMaxTiles) {
        // Too many tiles to list: one stretched quad with repeating coordinates.
        quads.push_back(Box(r.xMin(), r.yMin(), r.xMax(), r.yMax(), 0, 0, r.width / tileW, r.height / tileH, color()));
        return;
    }
    Color c = color();
    for (long j = 0; j < ny; ++j)
        for (long i = 0; i < nx; ++i) {
            float x0 = r.xMin() + static_cast<float>(i) * tileW, y0 = r.yMin() + static_cast<float>(j) * tileH;
            // The last column and row end at the rectangle, and the texture coordinates are cut by
            // the same share. In the example above the third tile is 50 wide and shows the left
            // half of the sprite.
            float x1 = std::min(x0 + tileW, r.xMax()), y1 = std::min(y0 + tileH, r.yMax());
            float u1 = uv.x + (uv.z - uv.x) * (x1 - x0) / tileW, v1 = uv.y + (uv.w - uv.y) * (y1 - y0) / tileH;
            quads.push_back(Box(x0, y0, x1, y1, uv.x, uv.y, u1, v1, c));
        }
}

void Image::Filled(std::vector<UIQuad>& quads, const Rect& r) const {
    // Also guards uvAt, which divides by the width and height.
    if (fillAmount_ <= 0.0f || r.width <= 0 || r.height <= 0) return;
    const auto& s = overrideSprite();
    Vector4 uv = s ? s->uv() : Vector4{0, 0, 1, 1};
    Color c = color();
    float f = fillAmount_;
    // Maps a point of the full rectangle to its place on the sprite, so a partial fill uncovers
    // the picture instead of squeezing it.
    auto uvAt = [&](Vector2 p) {
        return Vector2{uv.x + (uv.z - uv.x) * (p.x - r.xMin()) / r.width, uv.y + (uv.w - uv.y) * (p.y - r.yMin()) / r.height};
    };
    if (fillMethod_ == FillMethod::Horizontal) {
        float x0 = r.xMin(), x1 = r.xMax();
        // For a width of 200, amount 0.25 and origin Right, the strip is the last 50 units and u
        // runs over the last quarter of the sprite.
        if (fillOrigin_ == 1) x0 = r.xMax() - r.width * f;
        else x1 = r.xMin() + r.width * f;
        Vector2 a = uvAt({x0, r.yMin()}), b = uvAt({x1, r.yMax()});
        quads.push_back(Box(x0, r.yMin(), x1, r.yMax(), a.x, a.y, b.x, b.y, c));
        return;
    }
    if (fillMethod_ == FillMethod::Vertical) {
        float y0 = r.yMin(), y1 = r.yMax();
        if (fillOrigin_ == 1) y0 = r.yMax() - r.height * f;
        else y1 = r.yMin() + r.height * f;
        Vector2 a = uvAt({r.xMin(), y0}), b = uvAt({r.xMax(), y1});
        quads.push_back(Box(r.xMin(), y0, r.xMax(), y1, a.x, a.y, b.x, b.y, c));
        return;
    }
    // A full radial fill is the whole rectangle, so one quad replaces the fan.
    if (f >= 1.0f) {
        Simple(quads, r, uv);
        return;
    }
    // A wedge from the centre: [lo, lo + range] counter-clockwise in degrees.
    Vector2 center;
    float lo = 0, range = 360;
    // Keeps the index within the four-entry tables below, whatever number was set.
    int o = fillOrigin_ & 3;
    if (fillMethod_ == FillMethod::Radial90) {
        range = 90;
        const Vector2 corners[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
        // The angle at which the quarter turn inside the rectangle begins, seen from each corner:
        // from the lower-left it spans 0 to 90, from the upper-right 180 to 270.
        const float starts[4] = {0, 270, 180, 90};
        center = corners[o];
        lo = starts[o];
    } else if (fillMethod_ == FillMethod::Radial180) {
        range = 180;
        const Vector2 mids[4] = {{r.center().x, r.yMin()}, {r.xMin(), r.center().y}, {r.center().x, r.yMax()}, {r.xMax(), r.center().y}};
        // Likewise for the half turn seen from an edge's middle: from the bottom 0 to 180, from
        // the left 270 to 450.
        const float starts[4] = {0, 270, 180, 90};
        center = mids[o];
        lo = starts[o];
    } else {
        center = r.center();
        // Here the start is the direction from the centre towards the origin side, with 0 to the
        // right and 90 up.
        const float starts[4] = {270, 0, 90, 180};
        lo = starts[o];
    }
    float a0, a1;  // counter-clockwise from a0 to a1
    float sweep = range * f;
    // A full-circle fill grows away from the origin direction on either side. From the top with
    // amount 0.25, clockwise covers 0 to 90 and counter-clockwise 90 to 180.
    if (fillMethod_ == FillMethod::Radial360) {
        if (fillClockwise_) {
            a0 = lo - sweep;
            a1 = lo;
        } else {
            a0 = lo;
            a1 = lo + sweep;
        }
    } else if (fillClockwise_) {
        // Going clockwise, the wedge starts at the far end of its range. Radial90 from the
        // lower-left at 0.5 covers 45 to 90 clockwise, and 0 to 45 otherwise.
        a0 = lo + range - sweep;
        a1 = lo + range;
    } else {
        a0 = lo;
        a1 = lo + sweep;
    }
    // The wedge's outline: where its first edge leaves the rectangle, the corners within it,
    // where its second edge leaves.
    std::vector<Vector2> pts;
    pts.push_back(Exit(r, center, Deg(a0)));
    const Vector2 rc[4] = {{r.xMax(), r.yMin()}, {r.xMax(), r.yMax()}, {r.xMin(), r.yMax()}, {r.xMin(), r.yMin()}};
    struct At {
        float angle;
        Vector2 p;
    };
    std::vector<At> inside;
    for (const auto& p : rc) {
        Vector2 d = p - center;
        // The corner that is itself the centre has no direction.
        if (std::fabs(d.x) < 1e-6f && std::fabs(d.y) < 1e-6f) continue;
        // atan2 gives -180 to 180, so the angle is turned into the full circle starting at a0
        // before comparing. With a wedge from 270 to 450 in a square, the upper-right corner's 45
        // becomes 405 and lies inside.
        float ang = std::atan2(d.y, d.x) * 180.0f / std::numbers::pi_v<float>;
        while (ang < a0) ang += 360.0f;
        while (ang >= a0 + 360.0f) ang -= 360.0f;
        if (ang > a0 && ang < a1) inside.push_back({ang, p});
    }
    // The fan needs the corners in the order the wedge passes them, which depends on a0 and not on
    // the order of rc.
    std::sort(inside.begin(), inside.end(), [](const At& x, const At& y) { return x.angle < y.angle; });
    for (const auto& a : inside) pts.push_back(a.p);
    pts.push_back(Exit(r, center, Deg(a1)));
    // A fan from the centre, two triangles per quad.
    for (std::size_t i = 0; i + 1 < pts.size(); i += 2) {
        // Neighbouring quads share an outline point. Four points give the quads 0-1-2 and 2-3-3;
        // the repeated last point makes the spare triangle empty.
        Vector2 p1 = pts[i], p2 = pts[i + 1], p3 = i + 2 < pts.size() ? pts[i + 2] : pts[i + 1];
        UIQuad q;
        q.v[0] = V(center, uvAt(center), c);
        q.v[1] = V(p1, uvAt(p1), c);
        q.v[2] = V(p2, uvAt(p2), c);
        q.v[3] = V(p3, uvAt(p3), c);
        quads.push_back(q);
    }
}

}  // namespace engine
