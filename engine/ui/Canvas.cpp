/*
 * Turns the object tree under a canvas into two flat lists in screen pixels, what to draw and what
 * a pointer can hit, and keeps them current with little work. A query goes first to the canvas
 * that owns the draw list. There IsUpToDate compares stamps, then component versions, then a
 * snapshot of every node, and lays moved sub-trees out again in place; when that is not enough,
 * Rebuild walks the whole tree with Build. Nodes, draw items and built graphics lie in depth-first
 * order, and each node stores the ranges its sub-tree fills, which is what makes replacing one
 * sub-tree possible.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/core/Time.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {

// Kept in the order of enabling, which the stable sort in DrawOrder preserves for canvases that
// compare equal.
std::vector<Canvas*>& Enabled() {
    static std::vector<Canvas*> v;
    return v;
}
// Shared by all canvases: each stores the value it was built with, so one increment puts every one
// of them out of date.
std::uint64_t g_force = 1;

// The index in this list is the sorting value: "Default" is 0, "UI" 1 and "SceneMovie" 2.
std::vector<std::string>& Layers() {
    static std::vector<std::string> v{"Default", "UI", "SceneMovie"};  // the project's sorting layers
    return v;
}

using Matrix = Transform::Matrix;

Vector2 Apply(const Matrix& m, Vector2 p) { return {m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty}; }

// Scales first, then rotates, then moves. With 90 degrees and scale (2, 1), the point (1, 0) lands
// at (0, 2) from pos.
Matrix LocalMatrix(Vector2 pos, float rotationDegrees, Vector3 scale) {
    Matrix m;
    if (rotationDegrees == 0.0f) {
        m.a = scale.x;
        m.d = scale.y;
    } else {
        float rad = rotationDegrees * std::numbers::pi_v<float> / 180.0f;
        float cs = std::cos(rad), sn = std::sin(rad);
        m.a = cs * scale.x;
        m.b = sn * scale.x;
        m.c = -sn * scale.y;
        m.d = cs * scale.y;
    }
    m.tx = pos.x;
    m.ty = pos.y;
    return m;
}

std::array<Vector2, 4> Corners(const Matrix& m, const Rect& r) {
    return {Apply(m, {r.xMin(), r.yMin()}), Apply(m, {r.xMin(), r.yMax()}), Apply(m, {r.xMax(), r.yMax()}),
            Apply(m, {r.xMax(), r.yMin()})};
}

// The upright box around the corners, so a rotated rectangle gets a larger one: a unit square
// turned by 45 degrees gives a box about 1.41 wide.
Rect Bounds(const std::array<Vector2, 4>& c) {
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool Overlaps(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

// The tolerance is 1e-5 for values up to 1 and grows with the first argument beyond that: near
// 1000 it is 0.01.
bool Near(float a, float b) { return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(a)); }
bool Near(Vector2 a, Vector2 b) { return Near(a.x, b.x) && Near(a.y, b.y); }
bool Near(Vector3 a, Vector3 b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }

// Path of sibling indices from the scene root.
std::vector<int> HierarchyPath(const SceneObject& o) {
    std::vector<int> path;
    for (const SceneObject* p = &o; p; p = p->parent().Get()) path.push_back(p->GetSiblingIndex());
    // With the root's index in front, comparing two paths gives depth-first order: {0, 2} comes
    // before its child {0, 2, 1}, and that before {0, 3}.
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

// ---- settings ----

void Canvas::SetSortingLayerName(std::string name) {
    sortingLayerName_ = std::move(name);
    Changed();
}

// On a root canvas the first enabled CanvasScaler overrides the stored factor; below another
// enabled canvas scalers are ignored. A computed factor that is zero, negative or not finite
// becomes 1, because PlaceRoot divides by the result.
float Canvas::scaleFactor() const {
    if (isRootCanvas()) {
        for (auto& s : gameObject().GetComponents<CanvasScaler>()) {
            if (!s->enabled()) continue;
            Rect pr = pixelRect();
            float f = s->ComputeScaleFactor(pr.size());
            return f > 0 && std::isfinite(f) ? f : 1.0f;
        }
    }
    return scaleFactor_;
}

void Canvas::SetScaleFactor(float f) {
    // NaN fails the comparison too, so it becomes 1 just as zero and negative values do.
    scaleFactor_ = f > 0 ? f : 1.0f;
    Changed();
}

bool Canvas::isRootCanvas() const {
    for (SceneObject* o = gameObject().parent().Get(); o; o = o->parent().Get())
        for (auto& c : o->GetComponents<Canvas>())
            if (c->enabled()) return false;
    return true;
}

// The climb does not stop at the first hit: the last one found, the outermost enabled canvas,
// wins.
Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    for (SceneObject* o = gameObject().parent().Get(); o; o = o->parent().Get())
        for (auto& c : o->GetComponents<Canvas>())
            if (c->enabled()) root = c.Get();
    return root;
}

// The nearest enabled canvas above that has its own list. If there is none the canvas answers for
// itself, so callers get a non-null result and their forwarding ends after one step.
Canvas* Canvas::drawingCanvas() {
    if (hasOwnDrawList()) return this;
    for (SceneObject* o = gameObject().parent().Get(); o; o = o->parent().Get())
        for (auto& c : o->GetComponents<Canvas>())
            if (c->enabled() && c->hasOwnDrawList()) return c.Get();
    return this;
}

// Mode and camera are taken from the outermost enabled canvas, not from this one. Null means that
// world units are used as screen pixels, which also happens in camera mode while no camera is set.
Camera* Canvas::eventCamera() const {
    const Canvas* root = this;
    for (SceneObject* o = gameObject().parent().Get(); o; o = o->parent().Get())
        for (auto& c : o->GetComponents<Canvas>())
            if (c->enabled()) root = c.Get();
    switch (root->renderMode_) {
        case RenderMode::ScreenSpaceOverlay: return nullptr;
        case RenderMode::ScreenSpaceCamera: return root->worldCamera_.Get();
        case RenderMode::WorldSpace: return root->worldCamera_ ? root->worldCamera_.Get() : Camera::main();
    }
    return nullptr;
}

// Unlike eventCamera, this looks at the canvas's own mode and camera. Without a camera it covers
// the whole screen.
Rect Canvas::pixelRect() const {
    if (renderMode_ != RenderMode::ScreenSpaceOverlay) {
        if (Camera* cam = worldCamera_.Get()) return cam->pixelRect();
    }
    return {0.0f, 0.0f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

void Canvas::SetSortingLayers(std::vector<std::string> names) {
    // "Default" has to stand at index 0, since SortingLayerValue gives unknown names 0 and so
    // treats them as "Default". The list {"UI"} becomes {"Default", "UI"}, with "UI" at 1.
    if (names.empty() || names.front() != "Default") names.insert(names.begin(), "Default");
    Layers() = std::move(names);
    ForceUpdateCanvases();
}
const std::vector<std::string>& Canvas::SortingLayers() { return Layers(); }
int Canvas::SortingLayerValue(const std::string& name) {
    const auto& l = Layers();
    auto it = std::find(l.begin(), l.end(), name);
    return it == l.end() ? 0 : static_cast<int>(it - l.begin());
}

// ---- lifecycle and ordering ----

void Canvas::OnEnable() {
    Enabled().push_back(this);
    // A canvas coming or going can change which canvas is the root or owns the list for others, so
    // layouts built under the old structure stamp must not be kept.
    ui::MarkStructureChanged();
}
void Canvas::OnDisable() {
    // DrawOrder dereferences every pointer in the list, so a disabled canvas must not stay in it.
    std::erase(Enabled(), this);
    ui::MarkStructureChanged();
}
void Canvas::OnDestroy() { ui::MarkStructureChanged(); }

// Builds nothing itself. The layouts are found out of date and rebuilt when they are next asked
// for.
void Canvas::ForceUpdateCanvases() {
    ++g_force;
    ui::NextStamp();
}

// Compares overlay, camera depth, sorting layer and sorting order in turn, then the place in the
// hierarchy. Overlay canvases come last and so lie on top: one with order 0 is drawn after a
// camera canvas with order 100. A canvas without a camera counts as overlay. The mode and camera
// come from the root, the layer and order from the canvas itself.
bool Canvas::DrawsBefore(const Canvas& a, const Canvas& b) {
    auto key = [](const Canvas& c) {
        const Canvas* root = &c;
        for (SceneObject* o = c.gameObject().parent().Get(); o; o = o->parent().Get())
            for (auto& p : o->GetComponents<Canvas>())
                if (p->enabled()) root = p.Get();
        Camera* cam = c.eventCamera();
        bool overlay = root->renderMode_ == RenderMode::ScreenSpaceOverlay || !cam;
        return std::make_tuple(overlay ? 1 : 0, overlay ? 0.0f : cam->depth(), SortingLayerValue(c.sortingLayerName_),
                               c.sortingOrder_);
    };
    auto ka = key(a), kb = key(b);
    if (ka != kb) return ka < kb;
    return HierarchyPath(a.gameObject()) < HierarchyPath(b.gameObject());
}

std::vector<Canvas*> Canvas::DrawOrder() {
    std::vector<Canvas*> v;
    // Canvases without their own list are left out because their graphics are already in the list
    // of a canvas above.
    for (Canvas* c : Enabled())
        if (c->isActiveAndEnabled() && c->hasOwnDrawList()) v.push_back(c);
    std::stable_sort(v.begin(), v.end(), [](Canvas* a, Canvas* b) { return DrawsBefore(*a, *b); });
    return v;
}

// ---- layout ----

std::uint64_t Canvas::CameraSignature() const {
    // Mixes the camera's address into its version, so that both a changed setting and a switch to
    // another camera show. The camera's position and rotation are not in it; IsUpToDate compares
    // them separately.
    Camera* cam = eventCamera();
    if (!cam) return 0;
    return cam->version() * 31 + reinterpret_cast<std::uintptr_t>(cam);
}

// Maps the plane at planeDistance_ in front of the camera to pixels: subtract the camera's
// position, turn back its rotation, divide by the units per pixel, add the viewport's centre. With
// the camera at x = 10, 0.01 units per pixel and a centre at 400, tx is 400 - 100 * 10 = -600, and
// world x = 11 lands at 500.
Transform::Matrix Canvas::WorldToScreen() const {
    Camera* cam = eventCamera();
    Matrix m;
    if (!cam) return m;
    Vector3 p = cam->transform().position();
    float upp = cam->WorldUnitsPerPixel(planeDistance_);
    float inv = upp > 0 ? 1.0f / upp : 1.0f;
    float rad = -cam->transform().rotation() * std::numbers::pi_v<float> / 180.0f;
    float cs = std::cos(rad) * inv, sn = std::sin(rad) * inv;
    Rect pr = cam->pixelRect();
    Vector2 center = pr.center();
    m.a = cs;
    m.b = sn;
    m.c = -sn;
    m.d = cs;
    m.tx = center.x - (cs * p.x - sn * p.y);
    m.ty = center.y - (sn * p.x + cs * p.y);
    return m;
}

// Fits a screen-space root to its viewport; world-space canvases keep the placement they were
// given. Each property is written only when it differs beyond the tolerance, so a root that
// already stands right is left untouched.
void Canvas::PlaceRoot() {
    RectTransform* rt = gameObject().rectTransform();
    if (!rt || renderMode_ == RenderMode::WorldSpace) return;
    Camera* cam = renderMode_ == RenderMode::ScreenSpaceCamera ? worldCamera_.Get() : nullptr;
    float sf = scaleFactor();
    Rect pr = pixelRect();
    // The size is in canvas units: 1920 x 1080 pixels at a scale factor of 2 give 960 x 540, and
    // the scale set below brings that back to full size.
    Vector2 size = pr.size() * (1.0f / sf);
    if (!Near(rt->anchorMin(), Vector2::zero())) rt->SetAnchorMin(Vector2::zero());
    if (!Near(rt->anchorMax(), Vector2::zero())) rt->SetAnchorMax(Vector2::zero());
    if (!Near(rt->pivot(), Vector2{0.5f, 0.5f})) rt->SetPivot({0.5f, 0.5f});
    if (!Near(rt->sizeDelta(), size)) rt->SetSizeDelta(size);
    Vector3 world;
    float rotation = 0.0f;
    float scale = sf;
    if (cam) {
        world = cam->ScreenToWorldPoint({pr.center().x, pr.center().y, planeDistance_});
        rotation = cam->transform().rotation();
        // One canvas unit must cover sf pixels at the plane's distance: 0.01 world units per pixel
        // and a factor of 2 give a scale of 0.02.
        scale = cam->WorldUnitsPerPixel(planeDistance_) * sf;
    } else {
        world = {pr.center().x, pr.center().y, 0.0f};
    }
    auto parent = gameObject().parent();
    Vector3 localScale{scale, scale, scale};
    if (parent) {
        // Divides out the parent's scale so that the world scale comes out as wanted: 1 under a
        // parent scaled by 2 needs 0.5. An axis scaled to 0 cannot be undone and takes the plain
        // value.
        Vector3 ps = parent->transform().lossyScale();
        localScale = {ps.x != 0 ? scale / ps.x : scale, ps.y != 0 ? scale / ps.y : scale, ps.z != 0 ? scale / ps.z : scale};
        if (!Near(rt->rotation(), rotation)) rt->SetRotation(rotation);
    } else if (!Near(rt->localRotation(), rotation)) {
        rt->SetLocalRotation(rotation);
    }
    if (!Near(rt->localScale(), localScale)) rt->SetLocalScale(localScale);
    // Set after the anchors and the pivot, because the position follows from them and a later
    // change to them would move the root again.
    if (!Near(rt->position(), world)) rt->SetPosition(world);
}

// Slots 0 to 9 hold five vectors, 10 and 11 the scale, 12 the rotation. A plain transform puts its
// position in 8 and 9, where a rectangle has its anchored position, and zeroes the rest. Every
// slot must be filled, since NodesUnchanged compares the whole array byte by byte.
void Canvas::Values(const NodeSnap& s, float (&f)[13]) {
    const Transform& t = *s.transform;
    if (const RectTransform* rt = s.rect) {
        Vector2 v[5] = {rt->anchorMin(), rt->anchorMax(), rt->pivot(), rt->sizeDelta(), rt->anchoredPosition()};
        for (int i = 0; i < 5; ++i) {
            f[2 * i] = v[i].x;
            f[2 * i + 1] = v[i].y;
        }
    } else {
        for (float& x : f) x = 0.0f;
        Vector3 p = t.localPosition();
        f[8] = p.x;
        f[9] = p.y;
    }
    Vector3 sc = t.localScale();
    f[10] = sc.x;
    f[11] = sc.y;
    f[12] = t.localRotation();
}

void Canvas::Snapshot(const SceneObject& o, NodeSnap& s) {
    s.object = &o;
    s.transform = &o.transform();
    s.rect = o.rectTransform();
    s.active = o.activeSelf();
    s.childCount = o.childCount();
    Values(s, s.f);
}

// Collects what the groups above pass down to a canvas that is not the root; its own group is
// applied in Build. Each group read is recorded as a dependency, so a later change to it is
// noticed.
Canvas::Group Canvas::GroupAbove() {
    Group g;
    bool stop = false;
    for (SceneObject* o = gameObject().parent().Get(); o && !stop; o = o->parent().Get()) {
        for (auto& cg : o->GetComponents<CanvasGroup>()) {
            if (!cg->isActiveAndEnabled()) continue;
            deps_.push_back({cg.Get(), DepKind::Group, cg->version()});
            g.alpha *= cg->alpha();
            g.blocks = g.blocks && cg->blocksRaycasts();
            // The group that ignores its parents still counts itself, and the climb ends after its
            // object.
            if (cg->ignoreParentGroups()) stop = true;
        }
    }
    return g;
}

// Records one node, lays it out, emits its graphic and then recurses into the children. The group
// is passed by value, so what a node changes in it reaches its own sub-tree but not its siblings.
// isRoot marks the top of a canvas's build, which need not be a root canvas.
void Canvas::Build(SceneObject& o, const Rect& parentRect, const Matrix& parentToScreen, Group group, bool isRoot) {
    std::size_t snapIndex = nodes_.size();
    nodes_.emplace_back();
    // Where the sub-tree's layout lies, set however the node returns.
    struct Ends {
        Canvas& c;
        std::size_t i;
        // Runs after the children are built. The node is looked up by index because their
        // additions may have reallocated nodes_.
        ~Ends() {
            NodeSnap& n = c.nodes_[i];
            // The base offsets are 0 in a full build. When a sub-tree is rebuilt alone they shift
            // its ranges to their place in the whole: 3 nodes from index 5 end at 8.
            n.nodeEnd = static_cast<std::uint32_t>(c.baseNodes_ + c.nodes_.size());
            n.itemEnd = static_cast<std::uint32_t>(c.baseItems_ + c.drawList_.items.size());
            n.builtEnd = static_cast<std::uint32_t>(c.baseBuilt_ + c.built_.size());
        }
    } ends{*this, snapIndex};
    NodeSnap& snap = nodes_.back();
    // Old snapshots are matched by position and object. A node whose sub-tree was skipped is not
    // reused, because an inactive one returned before its components were looked up.
    const NodeSnap* before = reuse_ && snapIndex < previous_.size() && previous_[snapIndex].object == &o &&
                                     previous_[snapIndex].descend
                                 ? &previous_[snapIndex]
                                 : nullptr;
    if (before) {
        // The same object at the same place, and no UI component came or went: what was
        // found on it is still there.
        snap = *before;
        snap.active = o.activeSelf();
        snap.childCount = o.childCount();
        Values(snap, snap.f);
    } else {
        Snapshot(o, snap);
    }
    // These inputs are stored so that RelayoutSubtree can build from this node without visiting
    // its parents.
    snap.parentRect = parentRect;
    snap.parentToScreen = parentToScreen;
    snap.groupIn = group;
    snap.itemBegin = static_cast<std::uint32_t>(baseItems_ + drawList_.items.size());
    snap.builtBegin = static_cast<std::uint32_t>(baseBuilt_ + built_.size());
    // An inactive object still keeps its node, so that its activation is noticed later. Clearing
    // descend tells NodesUnchanged that no nodes follow for its children.
    if (!o.activeSelf()) {
        nodes_[snapIndex].descend = false;
        return;
    }
    if (!before) {
        auto c = o.GetComponent<Canvas>();
        auto cg = o.GetComponent<CanvasGroup>();
        auto g = o.GetComponent<Graphic>();
        auto m = o.GetComponent<RectMask2D>();
        snap.canvas = c.Get();
        snap.group = cg.Get();
        snap.graphic = g.Get();
        snap.mask = m.Get();
    }
    Canvas* nestedCanvas = snap.canvas;
    CanvasGroup* cg = snap.group;
    Graphic* gr = snap.graphic;
    RectMask2D* mask = snap.mask;
    // A nested canvas that overrides sorting draws its own sub-tree. It is recorded as a
    // dependency before the return, so that switching the override off again is noticed.
    if (!isRoot && nestedCanvas && nestedCanvas->enabled()) {
        deps_.push_back({nestedCanvas, DepKind::Canvas, nestedCanvas->version()});
        if (nestedCanvas->overrideSorting()) {
            nodes_[snapIndex].descend = false;
            return;
        }
    }

    Rect rect;
    Matrix toScreen;
    const RectTransform* rt = snap.rect;
    if (isRoot) {
        rect = rt ? rt->rect() : Rect{};
        toScreen = parentToScreen * o.transform().LocalToWorld();
    } else {
        Vector2 pos;
        if (rt) {
            Vector2 amin = rt->anchorMin(), amax = rt->anchorMax(), pivot = rt->pivot();
            // The anchors span a share of the parent and sizeDelta is added to it: in a parent 200
            // wide, anchors 0 to 1 with a delta of -20 give 180. With the pivot at 0.5 the
            // rectangle then runs from -90 to 90, since the pivot is the local origin.
            Vector2 size = Vector2::Scale(parentRect.size(), amax - amin) + rt->sizeDelta();
            rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
            Vector2 at = amin + Vector2::Scale(amax - amin, pivot);
            pos = parentRect.min() + Vector2::Scale(parentRect.size(), at) + rt->anchoredPosition();
        } else {
            pos = o.transform().localPosition().xy();
        }
        toScreen = parentToScreen * LocalMatrix(pos, o.transform().localRotation(), o.transform().localScale());
    }

    if (cg && cg->enabled()) {
        deps_.push_back({cg, DepKind::Group, cg->version()});
        // The reset comes before the group's own values are applied: alpha 0.5 above and 0.8 here
        // give 0.4, or 0.8 when the parents are ignored.
        if (cg->ignoreParentGroups()) group = Group{};
        group.alpha *= cg->alpha();
        group.blocks = group.blocks && cg->blocksRaycasts();
    }

    if (gr && gr->enabled()) {
        deps_.push_back({gr, DepKind::Graphic, gr->version()});
        Color tint = gr->tintColor();
        tint.a *= group.alpha;
        DrawItem item;
        item.graphic = gr;
        item.material = gr->materialForRendering();
        item.effect = MaterialEffect::Of(item.material.get());
        item.clipped = group.clipped;
        item.clip = group.clip;
        // Wholly outside its masks: nothing to draw.
        const bool culled = group.clipped && !Overlaps(group.clip, Bounds(Corners(toScreen, rect)));
        if (culled) {
            // Kept for raycasts only (the clip refuses every point of it).
        } else if (gr->PopulateText(item.text, rect)) {
            item.kind = DrawItem::Kind::Text;
            // The root of the area factor is an average scale for uneven axes: 2 and 8 give 4. The
            // absolute value covers mirrored transforms, whose determinant is negative.
            float scale = std::sqrt(std::fabs(toScreen.a * toScreen.d - toScreen.b * toScreen.c));
            item.text.scale = scale;
            for (auto& gl : item.text.glyphs) {
                gl.origin = Apply(toScreen, gl.origin);
                for (auto& p : gl.box) p = Apply(toScreen, p);
                // Glyphs are asked for at their size on the screen, so 14 at a scale of 1.5
                // becomes 21. The minimum of 1 keeps strongly shrunk text from asking for size 0.
                gl.pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(gl.pixelSize) * scale)));
                gl.color = ui::Multiply(gl.color, tint);
            }
            for (auto& q : item.text.bands)
                for (auto& v : q.v) {
                    v.position = Apply(toScreen, v.position);
                    v.color = ui::Multiply(v.color, tint);
                }
            for (auto& im : item.text.images)
                for (auto& v : im.quad.v) {
                    v.position = Apply(toScreen, v.position);
                    v.color = ui::Multiply(v.color, tint);
                }
            if (!item.text.empty()) drawList_.items.push_back(std::move(item));
        } else {
            item.texture = gr->mainTexture();
            gr->PopulateMesh(item.quads, rect);
            for (auto& q : item.quads)
                for (auto& v : q.v) {
                    v.position = Apply(toScreen, v.position);
                    v.color = ui::Multiply(v.color, tint);
                }
            if (!item.quads.empty()) drawList_.items.push_back(std::move(item));
        }
        // Added for every enabled graphic reached, even when it produced no draw item, so the two
        // lists can differ in length and each node keeps a separate range for each.
        BuiltGraphic b;
        b.graphic = gr;
        b.corners = Corners(toScreen, rect);
        b.bounds = Bounds(b.corners);
        b.depth = static_cast<int>(baseBuilt_ + built_.size());
        b.raycastable = gr->raycastTarget() && group.blocks;
        b.clipped = group.clipped;
        b.clip = group.clip;
        gr->depth_ = b.depth;
        gr->screenCorners_ = b.corners;
        built_.push_back(b);
    }

    // Handled after the graphic on the same object, so a mask clips its children but not its own
    // graphic.
    if (mask && mask->enabled()) {
        deps_.push_back({mask, DepKind::Mask, mask->version()});
        const Vector4 pad = mask->padding();
        // The padding is left, bottom, right, top: a width of 100 with 10 left and 20 right leaves
        // 70.
        const Rect inner{rect.xMin() + pad.x, rect.yMin() + pad.y, std::max(0.0f, rect.width - pad.x - pad.z),
                         std::max(0.0f, rect.height - pad.y - pad.w)};
        // The clip is an upright box, so a rotated mask clips to its bounds rather than to its
        // slanted edges. Nested masks narrow it further.
        const Rect onScreen = Bounds(Corners(toScreen, inner));
        group.clip = group.clipped ? Intersect(group.clip, onScreen) : onScreen;
        group.clipped = true;
    }

    // Building does not change the hierarchy.
    for (SceneObject* child : o.childObjects())
        if (!child->IsDestroyed()) Build(*child, rect, toScreen, group, false);
}

void Canvas::Rebuild() {
    drawList_.items.clear();
    built_.clear();
    // Component pointers from the last build may be reused only under the same structure stamp.
    // This must be tested before builtStructure_ is overwritten below.
    reuse_ = built_once_ && builtStructure_ == ui::StructureStamp();
    previous_.swap(nodes_);
    nodes_.clear();
    nodes_.reserve(previous_.size());
    deps_.clear();
    builtStructure_ = ui::StructureStamp();
    // Comes before Build, which reads the root's rectangle and matrix.
    if (isRootCanvas()) PlaceRoot();
    if (isRootCanvas()) {
        for (auto& s : gameObject().GetComponents<CanvasScaler>())
            if (s->enabled()) deps_.push_back({s.Get(), DepKind::Scaler, s->version()});
    }
    Group group = isRootCanvas() ? Group{} : GroupAbove();
    Build(gameObject(), {}, WorldToScreen(), group, true);
    previous_.clear();
    ++drawList_.version;
    ++rebuilds_;
    built_once_ = true;
    builtScreen_ = Screen::revision();
    builtVersion_ = version_;
    builtCamera_ = CameraSignature();
    if (Camera* cam = eventCamera()) {
        Vector3 p = cam->transform().position();
        builtCameraPose_ = {p.x, p.y, p.z, cam->transform().rotation()};
    } else {
        builtCameraPose_ = {};
    }
    builtForce_ = g_force;
    // Read at the end because PlaceRoot may itself have moved the root; an earlier value would
    // make the next check take that for a new movement.
    currentAtRevision_ = Transform::revision();
    currentAtStamp_ = ui::CurrentStamp();
}

// Walks the live tree and the snapshot in step, with index as the shared position. False calls for
// a full rebuild; true can still leave moved nodes in moved_ for the caller to lay out.
bool Canvas::NodesUnchanged(const SceneObject& o, std::size_t& index) {
    if (index >= nodes_.size()) return false;
    const std::size_t at = index;
    const NodeSnap& s = nodes_[index++];
    // The same object keeps its transform, so what the snapshot points at is still there.
    if (s.object != &o || s.active != o.activeSelf()) return false;
    const auto& children = o.childObjects();
    if (s.childCount != static_cast<int>(children.size())) return false;
    float now[13];
    Values(s, now);
    // Comparing bytes lets an unchanged NaN count as equal, so it does not cause a new layout on
    // each check.
    if (std::memcmp(s.f, now, sizeof now) != 0) {
        // Moved or resized: its sub-tree is laid out again, unless it is the root.
        if (at == 0) return false;
        // A node inside a sub-tree already listed is covered by it: if node 3 moved and ends at 8,
        // a change in node 5 adds nothing, while one in node 8 does.
        if (at >= movedEnd_) {
            moved_.push_back(at);
            movedEnd_ = s.nodeEnd;
        }
    }
    if (!s.descend) return true;
    for (const SceneObject* child : children)
        if (child->IsDestroyed() || !NodesUnchanged(*child, index)) return false;
    return true;
}

// More than a test: when nodes have merely moved, it repairs the layout and returns true. The
// cheap comparisons come first, so the tree is walked only after something changed somewhere.
bool Canvas::IsUpToDate() {
    if (!built_once_ || builtForce_ != g_force || builtStructure_ != ui::StructureStamp() || builtScreen_ != Screen::revision() ||
        builtVersion_ != version_ || builtCamera_ != CameraSignature())
        return false;
    if (Camera* cam = eventCamera()) {
        Vector3 p = cam->transform().position();
        std::array<float, 4> pose{p.x, p.y, p.z, cam->transform().rotation()};
        if (pose != builtCameraPose_) return false;
    }
    // Nothing moved anywhere and no UI setting changed since the layout was last current.
    if (currentAtRevision_ == Transform::revision() && currentAtStamp_ == ui::CurrentStamp()) return true;
    for (const Dep& d : deps_) {
        Component* c = d.component;
        if (c->IsDestroyed()) return false;
        std::uint64_t v = 0;
        switch (d.kind) {
            case DepKind::Graphic: v = static_cast<Graphic*>(c)->version(); break;
            case DepKind::Group: v = static_cast<CanvasGroup*>(c)->version(); break;
            case DepKind::Canvas: v = static_cast<Canvas*>(c)->version(); break;
            case DepKind::Scaler: v = static_cast<CanvasScaler*>(c)->version(); break;
            case DepKind::Mask: v = static_cast<RectMask2D*>(c)->version(); break;
        }
        if (v != d.version) return false;
    }
    std::size_t index = 0;
    moved_.clear();
    movedEnd_ = 0;
    // Nodes left over mean that the live tree is smaller than the snapshot.
    if (!NodesUnchanged(gameObject(), index) || index != nodes_.size()) return false;
    if (!moved_.empty() && !RelayoutMoved()) return false;
    currentAtRevision_ = Transform::revision();
    currentAtStamp_ = ui::CurrentStamp();
    return true;
}

bool Canvas::RelayoutMoved() {
    // The listed sub-trees do not overlap and keep their sizes, so the remaining indices stay
    // valid. If one fails, those already replaced do no harm, because the caller then rebuilds
    // everything.
    for (std::size_t i : moved_)
        if (!RelayoutSubtree(i)) return false;
    ++drawList_.version;
    ++rebuilds_;
    return true;
}

bool Canvas::RelayoutSubtree(std::size_t index) {
    // A copy, since nodes_ is swapped away below while these values are still needed.
    const NodeSnap top = nodes_[index];
    // The sub-tree is built alone into empty vectors, then put in its old places.
    std::vector<NodeSnap> wholeNodes, oldNodes(nodes_.begin() + static_cast<std::ptrdiff_t>(index),
                                               nodes_.begin() + static_cast<std::ptrdiff_t>(top.nodeEnd));
    std::vector<DrawItem> wholeItems;
    std::vector<BuiltGraphic> wholeBuilt;
    std::vector<Dep> wholeDeps;
    wholeNodes.swap(nodes_);
    wholeItems.swap(drawList_.items);
    wholeBuilt.swap(built_);
    wholeDeps.swap(deps_);
    // The old nodes of the sub-tree start at 0 here, matching the positions Build counts in the
    // emptied nodes_, so their component pointers can be reused.
    previous_.swap(oldNodes);
    reuse_ = true;
    baseNodes_ = index;
    baseItems_ = top.itemBegin;
    baseBuilt_ = top.builtBegin;
    nodes_.reserve(previous_.size());
    Build(const_cast<SceneObject&>(*top.object), top.parentRect, top.parentToScreen, top.groupIn, false);
    baseNodes_ = baseItems_ = baseBuilt_ = 0;
    previous_.clear();
    // The results go back into the same slots only if all three counts match; otherwise everything
    // behind them would shift. A graphic that moves out of its mask, for example, loses its draw
    // item and forces a full rebuild.
    const bool fits = nodes_.size() == top.nodeEnd - index && drawList_.items.size() == top.itemEnd - top.itemBegin &&
                      built_.size() == top.builtEnd - top.builtBegin;
    if (fits) {
        std::move(nodes_.begin(), nodes_.end(), wholeNodes.begin() + static_cast<std::ptrdiff_t>(index));
        std::move(drawList_.items.begin(), drawList_.items.end(), wholeItems.begin() + top.itemBegin);
        std::copy(built_.begin(), built_.end(), wholeBuilt.begin() + top.builtBegin);
    }
    // The whole lists return to the members whether or not the result fitted.
    nodes_.swap(wholeNodes);
    drawList_.items.swap(wholeItems);
    built_.swap(wholeBuilt);
    deps_.swap(wholeDeps);  // the sub-tree's components and their versions were there already
    return fits;
}

const DrawList& Canvas::drawList() {
    Canvas* owner = drawingCanvas();
    if (owner != this) return owner->drawList();
    if (!IsUpToDate()) Rebuild();
    // Noted so that RaycastGraphics can skip its own check for the rest of the frame while nothing
    // changes.
    checkedFrame_ = Time::frameCount();
    checkedStamp_ = ui::CurrentStamp();
    return drawList_;
}

// Rebuilds without asking IsUpToDate first.
void Canvas::ForceUpdate() {
    Canvas* owner = drawingCanvas();
    if (owner != this) {
        owner->ForceUpdate();
        return;
    }
    Rebuild();
    checkedFrame_ = Time::frameCount();
    checkedStamp_ = ui::CurrentStamp();
}

const std::vector<Canvas::BuiltGraphic>& Canvas::RaycastGraphics() {
    Canvas* owner = drawingCanvas();
    if (owner != this) return owner->RaycastGraphics();
    // Checked again in the same frame when a transform moved since: a script that moves an
    // object and then dispatches or raycasts a pointer meets it where it now is.
    if (checkedFrame_ != Time::frameCount() || checkedStamp_ != ui::CurrentStamp() || builtForce_ != g_force ||
        builtScreen_ != Screen::revision() || currentAtRevision_ != Transform::revision()) {
        if (!IsUpToDate()) Rebuild();
        checkedFrame_ = Time::frameCount();
        checkedStamp_ = ui::CurrentStamp();
    }
    return built_;
}

}  // namespace engine
