#pragma once
// Scales a root canvas with the screen. In ScaleWithScreenSize mode the canvas keeps the
// reference resolution's proportions: MatchWidthOrHeight blends (in log space) between
// fitting the width (match 0) and fitting the height (match 1); Expand makes the canvas at
// least the reference size, Shrink at most. ConstantPixelSize uses scaleFactor as it is;
// ConstantPhysicalSize keeps physical sizes from the screen's dpi.
#include <cstdint>

#include "engine/scene/Component.h"
#include "engine/scene/Vector2.h"
#include "engine/ui/UIMath.h"

namespace engine {

class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode uiScaleMode() const { return mode_; }
    void SetUiScaleMode(ScaleMode m) { mode_ = m; Changed(); }
    Vector2 referenceResolution() const { return reference_; }
    void SetReferenceResolution(Vector2 r);
    ScreenMatchMode screenMatchMode() const { return match_; }
    void SetScreenMatchMode(ScreenMatchMode m) { match_ = m; Changed(); }
    float matchWidthOrHeight() const { return matchWeight_; }
    void SetMatchWidthOrHeight(float w);
    float scaleFactor() const { return scaleFactor_; }
    void SetScaleFactor(float f);
    float referencePixelsPerUnit() const { return referencePixelsPerUnit_; }
    void SetReferencePixelsPerUnit(float v) { referencePixelsPerUnit_ = v; Changed(); }
    float fallbackScreenDPI() const { return fallbackDpi_; }
    void SetFallbackScreenDPI(float v) { fallbackDpi_ = v; Changed(); }
    float defaultSpriteDPI() const { return spriteDpi_; }
    void SetDefaultSpriteDPI(float v) { spriteDpi_ = v; Changed(); }

    // The canvas scale factor for a screen of that size in pixels.
    float ComputeScaleFactor(Vector2 screenSize) const;

    std::uint64_t version() const { return version_; }
    void OnEnable() override { ui::MarkStructureChanged(); }
    void OnDisable() override { ui::MarkStructureChanged(); }
    void OnDestroy() override { ui::MarkStructureChanged(); }

private:
    void Changed() { version_ = ui::NextStamp(); }
    ScaleMode mode_ = ScaleMode::ConstantPixelSize;
    Vector2 reference_{800.0f, 600.0f};
    ScreenMatchMode match_ = ScreenMatchMode::MatchWidthOrHeight;
    float matchWeight_ = 0.0f;
    float scaleFactor_ = 1.0f;
    float referencePixelsPerUnit_ = 100.0f;
    float fallbackDpi_ = 96.0f;
    float spriteDpi_ = 96.0f;
    std::uint64_t version_ = ui::NextStamp();
};

}  // namespace engine
