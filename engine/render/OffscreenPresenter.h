#pragma once
// The headless stand-in for the window: at the end of each frame in which a screen capture is
// pending (ScreenCapture), it draws the frame into an off-screen target the size of the screen
// and writes the captures. Frames without a capture are not drawn, so headless runs spend
// nothing on drawing; SetDrawEveryFrame(true) draws them all.
#include <cstdint>
#include <memory>

#include "engine/loop/Player.h"
#include "engine/render/ScreenPainter.h"

namespace engine {

class OffscreenTarget;

class OffscreenPresenter {
public:
    explicit OffscreenPresenter(Player& player);
    ~OffscreenPresenter();
    OffscreenPresenter(const OffscreenPresenter&) = delete;
    OffscreenPresenter& operator=(const OffscreenPresenter&) = delete;

    void SetDrawEveryFrame(bool on) { everyFrame_ = on; }

    // Draws the frame now into the target (made, or made again, at the screen's size) and
    // writes the pending captures.
    void Draw();
    // The target of the last drawn frame, or null before the first.
    const OffscreenTarget* target() const { return target_.get(); }
    std::int64_t framesDrawn() const { return framesDrawn_; }
    ScreenPainter& painter() { return painter_; }

private:
    void OnFrameEnd();

    Player& player_;
    std::unique_ptr<OffscreenTarget> target_;
    ScreenPainter painter_;
    bool everyFrame_ = false;
    std::int64_t framesDrawn_ = 0;
};

}  // namespace engine
