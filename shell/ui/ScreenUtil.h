#pragma once
// Screen sizes in pixels, filled by the entry component when it fits the camera to the screen;
// 0 until then. Readable and writable, also from scripts.
namespace Framework {

class ScreenUtil {
public:
    // Screen position in pixels of the top-right corner of the preferred area (the world point
    // computed from the clamped aspect ratio, with the main camera centred on the origin).
    static inline float PreferWidth = 0.0f;
    static inline float PreferHeight = 0.0f;
    // The screen size in pixels.
    static inline float Width = 0.0f;
    static inline float Height = 0.0f;
    // The screen's aspect ratio clamped to the configured range.
    static inline float PreferAspect = 0.0f;
};

}  // namespace Framework
