/*
 * Turns the scaler's settings and a screen size into one scale factor, without storing the result.
 * The setters here clamp their value first and then renew the version stamp, so a reader of the
 * stamp can tell that the settings changed.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Errors.h"
#include "engine/ui/Screen.h"

namespace engine {

void CanvasScaler::SetReferenceResolution(Vector2 r) {
    // A zero axis would divide by zero; the smallest reference is one unit.
    reference_ = {std::max(r.x, 0.00001f), std::max(r.y, 0.00001f)};
    Changed();
}

void CanvasScaler::SetMatchWidthOrHeight(float w) {
    matchWeight_ = std::clamp(w, 0.0f, 1.0f);
    Changed();
}

void CanvasScaler::SetScaleFactor(float f) {
    scaleFactor_ = std::max(0.01f, f);
    Changed();
}

float CanvasScaler::ComputeScaleFactor(Vector2 screen) const {
    switch (mode_) {
        case ScaleMode::ConstantPixelSize:
            return scaleFactor_;
        case ScaleMode::ScaleWithScreenSize: {
            float sx = screen.x / reference_.x, sy = screen.y / reference_.y;
            switch (match_) {
                case ScreenMatchMode::MatchWidthOrHeight: {
                    // Blending the logs lets opposite ratios cancel. With reference 800x600, a
                    // 1600x300 screen and weight 0.5, the ratios 2 and 0.5 have logs 1 and -1,
                    // which blend to 0 and a factor of 1; a plain average would give 1.25.
                    float logW = std::log2(sx), logH = std::log2(sy);
                    return std::pow(2.0f, logW + (logH - logW) * matchWeight_);
                }
                case ScreenMatchMode::Expand:
                    return std::min(sx, sy);
                case ScreenMatchMode::Shrink:
                    return std::max(sx, sy);
            }
            return 1.0f;
        }
        case ScaleMode::ConstantPhysicalSize: {
            float dpi = Screen::dpi() > 0 ? Screen::dpi() : fallbackDpi_;
            return dpi / spriteDpi_;
        }
    }
    return 1.0f;
}

}  // namespace engine
