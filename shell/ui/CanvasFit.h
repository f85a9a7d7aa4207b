#pragma once
// The fitting scheme of the UI canvas, as plain arithmetic in 32-bit floats. The UI is laid out
// for 1280 x 720 reference units; the visible design area is at most 1600 x 960. With A the
// UI camera's aspect ratio (width / height):
//   A > 16:9   match height: the canvas is A * 720 wide; above 1600 the sides are barred
//   otherwise  match width: the canvas is 1280 / A high; above 960 top and bottom are barred
// A second canvas (a view that brings its own) insets its "Container" child to the design
// area through anchors instead.
#include "engine/scene/Vector2.h"

namespace Framework {

struct CanvasFit {
    static constexpr float ReferenceWidth = 1280.0f;
    static constexpr float ReferenceHeight = 720.0f;
    static constexpr float MaxWidth = 1600.0f;
    static constexpr float MaxHeight = 960.0f;
    // 16:9 and 20:9 as 32-bit floats.
    static constexpr float WideAspect = 1.7777778f;
    static constexpr float BarredAspect = 2.2222223f;

    float width = ReferenceWidth;   // canvas size in reference units
    float height = ReferenceHeight;
    float matchWidthOrHeight = 0.0f;  // the scaler's weight: 0 width, 1 height
    bool fillsWidth = false;   // side bars: SetFillWidth(fill, width)
    bool fillsHeight = false;  // top and bottom bars: SetFillHeight(fill, height)
    float fill = 0.0f;         // the whole margin (both bars together)

    static CanvasFit ForAspect(float aspect) {
        CanvasFit f;
        if (aspect > WideAspect) {
            f.matchWidthOrHeight = 1.0f;
            f.width = aspect * ReferenceHeight;
            if (f.width > MaxWidth) {
                f.fillsWidth = true;
                f.fill = f.width - MaxWidth;
            }
        } else {
            f.matchWidthOrHeight = 0.0f;
            f.height = ReferenceWidth / aspect;
            if (f.height > MaxHeight) {
                f.fillsHeight = true;
                f.fill = f.height - MaxHeight;
            }
        }
        return f;
    }

    // Anchors of a second canvas's "Container": inset at the sides above 20:9, otherwise at top
    // and bottom (outward, below 0 and above 1, on screens not as tall as 4:3).
    struct Anchors {
        engine::Vector2 min;
        engine::Vector2 max;
    };
    static Anchors ContainerAnchors(float aspect) {
        if (aspect > BarredAspect) {
            const float w = aspect * ReferenceHeight;
            const float a = (w - MaxWidth) * 0.5f / w;
            return {{a, 0.0f}, {1.0f - a, 1.0f}};
        }
        const float h = ReferenceWidth / aspect;
        const float b = (h - MaxHeight) * 0.5f / h;
        return {{0.0f, b}, {1.0f, 1.0f - b}};
    }
};

}  // namespace Framework
