#pragma once
// The screen the app draws on: its size in pixels, its density and the safe area (the part
// not covered by notches and rounded corners). The window of the player sets it when it
// opens and when it is resized; headless runs and tests set it themselves. A new screen is
// 1280 x 720 pixels at 160 dpi with the whole screen safe.
#include <cstdint>

#include "engine/scene/Rect.h"

namespace engine {

class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    // In pixels, origin at the lower-left corner.
    static Rect safeArea();

    // Sets the size (both at least 1 pixel; engine::ArgumentOutOfRangeError otherwise). The
    // safe area becomes the whole screen unless it was set explicitly and still fits.
    static void SetResolution(int width, int height);
    static void SetDpi(float dpi);
    static void SetSafeArea(Rect area);

    // How long the device waits without input before it dims and sleeps, in seconds, or one of
    // the two values below (SystemSetting until the app sets it); a host with a real screen
    // applies it.
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
    static int sleepTimeout();
    static void SetSleepTimeout(int seconds);

    // Grows with every change, so that layouts know when to refit.
    static std::uint64_t revision();
    // Back to 1280 x 720, 160 dpi, whole screen safe, the system's sleep time-out (tests).
    static void Reset();
};

}  // namespace engine
