/*
 * Holds the state shared by the drawable UI components: colour, material, raycast flag and a tint
 * that fades over time. Changes that affect drawing end in SetVerticesDirty, which gives version_
 * a new stamp, while enabling, disabling and destroying mark the canvas structure as changed. A
 * material change also runs the registered callbacks. The material to draw with is built on
 * request by passing material() through the modifiers in order.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/core/Time.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/MaterialModifier.h"

namespace engine {

// Setting an equal colour leaves version_ alone, so it does not count as a change.
void Graphic::SetColor(Color c) {
    if (c == color_) return;
    color_ = c;
    SetVerticesDirty();
}

void Graphic::SetRaycastTarget(bool on) {
    if (on == raycastTarget_) return;
    raycastTarget_ = on;
    SetVerticesDirty();
}

void Graphic::SetMaterial(std::shared_ptr<Material> material) {
    if (material == material_) return;
    material_ = std::move(material);
    SetMaterialDirty();
}

const std::shared_ptr<Material>& Graphic::defaultGraphicMaterial() {
    static const std::shared_ptr<Material> m = std::make_shared<Material>("Default UI Material", Shader::Find("UI/Default"));
    return m;
}

// Each modifier receives the previous one's result, so the order of registration matters.
std::shared_ptr<Material> Graphic::materialForRendering() const {
    std::shared_ptr<Material> m = material();
    // By index: a modifier may unregister itself while it is asked.
    for (std::size_t i = 0; i < modifiers_.size(); ++i) m = modifiers_[i]->GetModifiedMaterial(m);
    return m;
}

void Graphic::SetMaterialDirty() {
    SetVerticesDirty();
    // By index: a callback may register or unregister callbacks, or change the material
    // again (which runs the list again from the start).
    for (std::size_t i = 0; i < materialCallbacks_.size(); ++i) {
        // Works on a copy, because a callback that unregisters itself would otherwise destroy the
        // function while it runs.
        std::function<void()> fn = materialCallbacks_[i].second;
        if (fn) fn();
    }
}

// One callback per owner: registering again replaces the old one in its place in the order. The
// owner pointer is only compared, never dereferenced.
void Graphic::RegisterDirtyMaterialCallback(const void* owner, std::function<void()> callback) {
    for (auto& e : materialCallbacks_)
        if (e.first == owner) {
            e.second = std::move(callback);
            return;
        }
    materialCallbacks_.emplace_back(owner, std::move(callback));
}

void Graphic::UnregisterDirtyMaterialCallback(const void* owner) {
    std::erase_if(materialCallbacks_, [owner](const auto& e) { return e.first == owner; });
}

// The pointer is not owned, so a modifier has to be removed before it is destroyed. Null and
// duplicates are ignored. Only version_ changes here; the material callbacks do not run.
void Graphic::AddMaterialModifier(IMaterialModifier* modifier) {
    if (!modifier || std::find(modifiers_.begin(), modifiers_.end(), modifier) != modifiers_.end()) return;
    modifiers_.push_back(modifier);
    SetVerticesDirty();
}

void Graphic::RemoveMaterialModifier(IMaterialModifier* modifier) {
    auto it = std::find(modifiers_.begin(), modifiers_.end(), modifier);
    if (it == modifiers_.end()) return;
    modifiers_.erase(it);
    SetVerticesDirty();
}

std::shared_ptr<Texture2D> Graphic::mainTexture() const { return nullptr; }

// Finds the nearest enabled canvas, starting at the graphic's own object; a disabled one is passed
// over and the search goes on upwards.
Canvas* Graphic::canvas() const {
    for (const SceneObject* o = &gameObject(); o; o = o->parent().Get()) {
        for (auto& c : o->GetComponents<Canvas>())
            if (c->enabled()) return c.Get();
    }
    return nullptr;
}

RectTransform* Graphic::rectTransform() const { return gameObject().rectTransform(); }

void Graphic::SetVerticesDirty() { version_ = ui::NextStamp(); }

// Fades tint_ and leaves color_ untouched. A new fade replaces a running one and starts from the
// tint reached so far, so there is no jump. Without useAlpha the current alpha is kept as the
// target.
void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
    if (!useAlpha) target.a = tint_.a;
    // An inactive graphic takes the target at once. fading_ is cleared before the equality test,
    // so a running fade stops even when the tint already matches. Past this point the duration is
    // above 0, which the division in Update relies on.
    if (duration <= 0.0f || !isActiveAndEnabled()) {
        fading_ = false;
        if (target == tint_) return;
        tint_ = target;
        SetVerticesDirty();
        return;
    }
    fading_ = true;
    fadeFrom_ = tint_;
    fadeTo_ = target;
    fadeTime_ = 0.0f;
    fadeDuration_ = duration;
    fadeUnscaled_ = ignoreTimeScale;
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    Color target = tint_;
    target.a = alpha;
    CrossFadeColor(target, duration, ignoreTimeScale, true);
}

void Graphic::Update() {
    if (!fading_) return;
    fadeTime_ += fadeUnscaled_ ? Time::unscaledDeltaTime() : Time::deltaTime();
    // With a duration of 0.5, 0.125 seconds in gives t = 0.25. A long frame that overshoots is
    // clamped to 1, so the fade ends on its target.
    float t = std::clamp(fadeTime_ / fadeDuration_, 0.0f, 1.0f);
    tint_ = ui::Lerp(fadeFrom_, fadeTo_, t);
    if (t >= 1.0f) fading_ = false;
    SetVerticesDirty();
}

// Appends one quad covering the rect, its corners running from (xMin, yMin) by way of yMax to
// (xMax, yMin), with texture coordinates 0 to 1. The vertices carry color_ without tint_.
void Graphic::PopulateMesh(std::vector<UIQuad>& quads, const Rect& rect) const {
    UIQuad q;
    q.v[0] = {{rect.xMin(), rect.yMin()}, {0, 0}, color_};
    q.v[1] = {{rect.xMin(), rect.yMax()}, {0, 1}, color_};
    q.v[2] = {{rect.xMax(), rect.yMax()}, {1, 1}, color_};
    q.v[3] = {{rect.xMax(), rect.yMin()}, {1, 0}, color_};
    quads.push_back(q);
}

// False reports that there is no text to draw; the run is left untouched.
bool Graphic::PopulateText(TextRun&, const Rect&) const { return false; }

bool Graphic::IsRaycastLocationValid(Vector2) const { return true; }

void Graphic::OnEnable() {
    ui::MarkStructureChanged();
    SetVerticesDirty();
}

void Graphic::OnDisable() {
    ui::MarkStructureChanged();
    depth_ = -1;
    // A fade cut short by disabling jumps to its target instead of resuming later. No stamp is
    // needed here, as OnEnable takes one.
    if (fading_) {
        fading_ = false;
        tint_ = fadeTo_;
    }
}

void Graphic::OnDestroy() { ui::MarkStructureChanged(); }

}  // namespace engine
