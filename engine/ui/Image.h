#pragma once
// An image: a sprite drawn in its rectangle, or a plain colour when it has none.
//   Simple  the sprite stretched over the rectangle (or fitted, with preserveAspect)
//   Sliced  nine parts: the sprite's border keeps its size, the middle stretches
//   Tiled   the sprite repeated at its own size from the lower-left corner
//   Filled  a part of the sprite by fillAmount (0..1): horizontally, vertically, or as a
//           wedge about a corner (Radial90), an edge's middle (Radial180) or the centre
//           (Radial360), starting at fillOrigin and going clockwise or not
#include <memory>

#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

namespace engine {

class Image : public Graphic {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    // fillOrigin values per method.
    enum class OriginHorizontal { Left = 0, Right = 1 };
    enum class OriginVertical { Bottom = 0, Top = 1 };
    enum class Origin90 { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };
    enum class Origin180 { Bottom = 0, Left = 1, Top = 2, Right = 3 };
    enum class Origin360 { Bottom = 0, Right = 1, Top = 2, Left = 3 };

    const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> sprite);
    // Shown instead of sprite while set.
    const std::shared_ptr<Sprite>& overrideSprite() const { return overrideSprite_ ? overrideSprite_ : sprite_; }
    void SetOverrideSprite(std::shared_ptr<Sprite> sprite);
    Type type() const { return type_; }
    void SetType(Type t);
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod m);
    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1.
    void SetFillAmount(float amount);
    int fillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(int origin);
    bool fillClockwise() const { return fillClockwise_; }
    void SetFillClockwise(bool on);
    bool fillCenter() const { return fillCenter_; }
    void SetFillCenter(bool on);
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool on);
    float pixelsPerUnitMultiplier() const { return ppuMultiplier_; }
    void SetPixelsPerUnitMultiplier(float m);

    // Sprite pixels per canvas unit.
    float pixelsPerUnit() const;
    // The sprite's size in canvas units (0 x 0 without a sprite).
    Vector2 NativeSize() const;
    // Makes the RectTransform the sprite's native size.
    void SetNativeSize();

    std::shared_ptr<Texture2D> mainTexture() const override;
    // The default material of images whose alpha comes from a separate texture (ETC1 atlases;
    // shader "UI/DefaultETC1"). This engine's sprites carry their alpha, so images default to
    // the plain UI material; effects compare against both.
    static const std::shared_ptr<Material>& defaultETC1GraphicMaterial();
    void PopulateMesh(std::vector<UIQuad>& quads, const Rect& rect) const override;

private:
    void Simple(std::vector<UIQuad>& quads, const Rect& rect, Vector4 uv) const;
    void Sliced(std::vector<UIQuad>& quads, const Rect& rect) const;
    void Tiled(std::vector<UIQuad>& quads, const Rect& rect) const;
    void Filled(std::vector<UIQuad>& quads, const Rect& rect) const;
    Rect DrawingRect(const Rect& rect) const;

    std::shared_ptr<Sprite> sprite_;
    std::shared_ptr<Sprite> overrideSprite_;
    Type type_ = Type::Simple;
    FillMethod fillMethod_ = FillMethod::Radial360;
    float fillAmount_ = 1.0f;
    int fillOrigin_ = 0;
    bool fillClockwise_ = true;
    bool fillCenter_ = true;
    bool preserveAspect_ = false;
    float ppuMultiplier_ = 1.0f;
};

}  // namespace engine
