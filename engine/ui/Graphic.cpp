/*
 * Keeps the state that graphics share: colour, material, raycast flag and a tint that can fade
 * over time. A visible change ends in SetVerticesDirty, which takes a new version stamp.
 * CrossFadeColor records a fade and Update moves the tint along it frame by frame. Enabling,
 * disabling and destroying also mark the canvas structure as changed, and PopulateMesh gives the
 * default geometry, one quad.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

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

// Has no equality test, so setting the same material again still takes a new stamp.
void Graphic::SetMaterial(std::shared_ptr<Material> material) {
    material_ = std::move(material);
    SetVerticesDirty();
}

std::shared_ptr<Texture2D> Graphic::mainTexture() const { return nullptr; }

// Starts at the graphic's own object; a disabled canvas is passed over and the walk goes on
// upward.
Canvas* Graphic::canvas() const {
    for (const SceneObject* o = &gameObject(); o; o = o->parent().Get()) {
        for (auto& c : o->GetComponents<Canvas>())
            if (c->enabled()) return c.Get();
    }
    return nullptr;
}

RectTransform* Graphic::rectTransform() const { return gameObject().rectTransform(); }

void Graphic::SetVerticesDirty() { version_ = ui::NextStamp(); }

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
    if (!useAlpha) target.a = tint_.a;
    if (duration <= 0.0f || !isActiveAndEnabled()) {
        // Cleared before the equality test, or a running fade would carry the tint away again.
        fading_ = false;
        if (target == tint_) return;
        tint_ = target;
        SetVerticesDirty();
        return;
    }
    fading_ = true;
    // Starting from the present tint lets a new fade replace a running one without a jump.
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
    // CrossFadeColor starts a fade only with a duration above 0, so this division holds.
    float t = std::clamp(fadeTime_ / fadeDuration_, 0.0f, 1.0f);
    tint_ = ui::Lerp(fadeFrom_, fadeTo_, t);
    if (t >= 1.0f) fading_ = false;
    SetVerticesDirty();
}

void Graphic::PopulateMesh(std::vector<UIQuad>& quads, const Rect& rect) const {
    UIQuad q;
    // The vertices carry color_ alone; the tint is not in them.
    q.v[0] = {{rect.xMin(), rect.yMin()}, {0, 0}, color_};
    q.v[1] = {{rect.xMin(), rect.yMax()}, {0, 1}, color_};
    q.v[2] = {{rect.xMax(), rect.yMax()}, {1, 1}, color_};
    q.v[3] = {{rect.xMax(), rect.yMin()}, {1, 0}, color_};
    quads.push_back(q);
}

bool Graphic::PopulateText(TextRun&, const Rect&) const { return false; }

bool Graphic::IsRaycastLocationValid(Vector2) const { return true; }

void Graphic::OnEnable() {
    ui::MarkStructureChanged();
    SetVerticesDirty();
}

void Graphic::OnDisable() {
    ui::MarkStructureChanged();
    depth_ = -1;
    // A fade cut short ends at its target, not halfway.
    if (fading_) {
        fading_ = false;
        tint_ = fadeTo_;
    }
}

void Graphic::OnDestroy() { ui::MarkStructureChanged(); }

}  // namespace engine
