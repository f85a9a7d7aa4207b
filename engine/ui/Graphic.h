#pragma once
// The base of every drawable UI element (Image, RawImage, Text): a colour, a material, and
// whether pointer raycasts hit it. A graphic draws inside the rectangle of its object's
// RectTransform, as part of the nearest canvas above it; the canvas lays it out and puts its
// geometry into the canvas's draw list.
//
// The colour shown is color() x the tint that transitions (a button's colour tint) set
// through CrossFadeColor x the alpha of the canvas groups above.
//
// Material: material() is the one set, or the default UI material when none is (setting
// none goes back to the default). The graphic renders with materialForRendering(): that
// material passed through the material modifiers of its object. A change of the material
// (SetMaterial, SetMaterialDirty) calls the registered dirty-material callbacks at once.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/assets/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Rect.h"
#include "engine/scene/Vector2.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/UIMath.h"

namespace engine {

class Canvas;
class Camera;
class Material;
class RectTransform;
class Texture2D;
class IMaterialModifier;

class Graphic : public Component {
public:
    Color color() const { return color_; }
    void SetColor(Color c);
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool on);
    std::shared_ptr<Material> material() const { return material_ ? material_ : defaultMaterial(); }
    // The material set, or null for the default.
    const std::shared_ptr<Material>& assignedMaterial() const { return material_; }
    void SetMaterial(std::shared_ptr<Material> material);
    // The material this kind of graphic draws with when none is set.
    virtual const std::shared_ptr<Material>& defaultMaterial() const { return defaultGraphicMaterial(); }
    // The UI's default material (shader "UI/Default"), one for every graphic.
    static const std::shared_ptr<Material>& defaultGraphicMaterial();
    // material() through the modifiers.
    std::shared_ptr<Material> materialForRendering() const;

    // Marks the material as changed: the graphic lays out again and the dirty-material
    // callbacks run, in registration order. A callback may change the material again.
    void SetMaterialDirty();
    // owner identifies the callback for unregistering; registering an owner again replaces it.
    void RegisterDirtyMaterialCallback(const void* owner, std::function<void()> callback);
    void UnregisterDirtyMaterialCallback(const void* owner);
    void AddMaterialModifier(IMaterialModifier* modifier);
    void RemoveMaterialModifier(IMaterialModifier* modifier);
    // The texture the graphic draws with (null: plain colour).
    virtual std::shared_ptr<Texture2D> mainTexture() const;

    // The canvas the graphic is drawn by (the nearest enabled canvas above it), or null.
    Canvas* canvas() const;
    RectTransform* rectTransform() const;

    // The tint set by transitions, multiplied with color().
    Color tintColor() const { return tint_; }
    // Moves the tint to target over duration seconds (at once for 0); with useAlpha false the
    // tint's alpha stays.
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

    // The position in its canvas's draw order after the last layout; -1 when not drawn.
    int depth() const { return depth_; }
    // The rectangle's corners on the screen after the last layout (lower-left, upper-left,
    // upper-right, lower-right).
    const std::array<Vector2, 4>& screenCorners() const { return screenCorners_; }

    // Marks the geometry as changed (derived classes call it when a setting changes).
    void SetVerticesDirty();
    std::uint64_t version() const { return version_; }

    // Geometry in the graphic's own space, inside rect (the RectTransform's rect).
    virtual void PopulateMesh(std::vector<UIQuad>& quads, const Rect& rect) const;
    // Texts fill a run of glyphs instead; true when it does.
    virtual bool PopulateText(TextRun& run, const Rect& rect) const;

    // Whether a screen point is a valid hit (the point already lies in the rectangle).
    virtual bool IsRaycastLocationValid(Vector2 screenPoint) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    friend class Canvas;

    Color color_ = ui::White();
    bool raycastTarget_ = true;
    std::shared_ptr<Material> material_;
    std::vector<std::pair<const void*, std::function<void()>>> materialCallbacks_;
    std::vector<IMaterialModifier*> modifiers_;
    Color tint_ = ui::White();
    // Cross-fade.
    bool fading_ = false;
    Color fadeFrom_, fadeTo_;
    float fadeTime_ = 0, fadeDuration_ = 0;
    bool fadeUnscaled_ = true;
    bool fadeUseAlpha_ = true;
    bool fadeAlphaOnly_ = false;

    std::uint64_t version_ = ui::NextStamp();
    int depth_ = -1;
    std::array<Vector2, 4> screenCorners_{};
};

}  // namespace engine
