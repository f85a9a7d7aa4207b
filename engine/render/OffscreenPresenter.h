#pragma once
// The headless stand-in for the window: at the end of each frame in which a screen
// capture is pending (ScreenCapture), it draws the frame into an off-screen target the size of
// the screen and writes the captures. Frames without a capture are not drawn, so headless runs
// cost nothing for drawing. DrawEveryFrame makes it draw every frame (benchmarks, checks).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/loop/Player.h"

namespace engine {

class FrameRenderer;
class OffscreenTarget;

class OffscreenPresenter {
public:
    explicit OffscreenPresenter(Player& player);
    ~OffscreenPresenter();
    OffscreenPresenter(const OffscreenPresenter&) = delete;
    OffscreenPresenter& operator=(const OffscreenPresenter&) = delete;

    // Captures the frame with that number (Time::frameCount, 1 for the first frame) to path.
    void CaptureAtFrame(std::int64_t frame, std::string path);
    void SetDrawEveryFrame(bool on) { everyFrame_ = on; }

    // Draws the frame now into the target (made or resized to the screen).
    void Draw();
    // The target of the last drawn frame, or null before the first.
    const OffscreenTarget* target() const { return target_.get(); }
    std::int64_t framesDrawn() const { return framesDrawn_; }

private:
    void OnFrameEnd();

    Player& player_;
    std::unique_ptr<OffscreenTarget> target_;
    std::unique_ptr<FrameRenderer> renderer_;
    std::int64_t captureFrame_ = -1;
    std::string capturePath_;
    bool everyFrame_ = false;
    std::int64_t framesDrawn_ = 0;
};

}  // namespace engine
