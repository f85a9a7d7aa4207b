/*
 * Holds the screen's size, density, safe area and sleep timeout in one static state. Successful
 * changes to size, density or safe area raise a revision number, so a reader can compare it with a
 * stored one to notice them.
 */
#include "engine/ui/Screen.h"

#include <string>

#include "engine/core/Errors.h"

namespace engine {

namespace {
struct ScreenState {
    int width = 1280;
    int height = 720;
    float dpi = 160.0f;
    Rect safeArea{0.0f, 0.0f, 1280.0f, 720.0f};
    bool safeAreaSet = false;
    int sleepTimeout = Screen::SystemSetting;
    std::uint64_t revision = 1;
};
ScreenState& S() {
    static ScreenState s;
    return s;
}
// Touching the edges counts as inside. A negative size is not caught here, so SetSafeArea tests
// that itself.
bool Fits(const Rect& r, int w, int h) {
    return r.x >= 0 && r.y >= 0 && r.xMax() <= static_cast<float>(w) && r.yMax() <= static_cast<float>(h);
}
}  // namespace

int Screen::width() { return S().width; }
int Screen::height() { return S().height; }
float Screen::dpi() { return S().dpi; }
Rect Screen::safeArea() { return S().safeArea; }
std::uint64_t Screen::revision() { return S().revision; }
int Screen::sleepTimeout() { return S().sleepTimeout; }
void Screen::SetSleepTimeout(int seconds) { S().sleepTimeout = seconds; }

void Screen::SetResolution(int w, int h) {
    if (w < 1 || h < 1)
        throw ArgumentOutOfRangeError("the screen size must be at least 1 x 1 pixels, not " + std::to_string(w) + " x " +
                                      std::to_string(h));
    ScreenState& s = S();
    // The same size again leaves the revision alone.
    if (s.width == w && s.height == h) return;
    s.width = w;
    s.height = h;
    // A safe area that was set survives if it still fits. One 1280 wide does not fit a 720 wide
    // screen, so the full screen replaces it and follows later size changes.
    if (!s.safeAreaSet || !Fits(s.safeArea, w, h)) {
        s.safeArea = Rect(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
        s.safeAreaSet = false;
    }
    ++s.revision;
}

void Screen::SetDpi(float dpi) {
    // Written as a negation so that NaN is refused too.
    if (!(dpi > 0.0f)) throw ArgumentOutOfRangeError("the screen density must be above 0 dpi");
    S().dpi = dpi;
    ++S().revision;
}

void Screen::SetSafeArea(Rect area) {
    ScreenState& s = S();
    if (area.width < 0 || area.height < 0 || !Fits(area, s.width, s.height))
        throw ArgumentOutOfRangeError("the safe area must lie within the screen");
    s.safeArea = area;
    s.safeAreaSet = true;
    ++s.revision;
}

void Screen::Reset() {
    std::uint64_t rev = S().revision;
    S() = ScreenState{};
    // The revision goes on from its old value; starting again at 1 could match a number a reader
    // had stored and hide the change.
    S().revision = rev + 1;
}

}  // namespace engine
