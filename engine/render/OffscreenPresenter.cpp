#include "engine/render/OffscreenPresenter.h"

#include <utility>

#include "engine/core/Time.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/render/ScreenCapture.h"
#include "engine/ui/Screen.h"

namespace engine {

OffscreenPresenter::OffscreenPresenter(Player& player) : player_(player) {
    player_.OnFrameEnd += Event<>::Handler::Bind<&OffscreenPresenter::OnFrameEnd>(this);
}

OffscreenPresenter::~OffscreenPresenter() {
    player_.OnFrameEnd -= Event<>::Handler::Bind<&OffscreenPresenter::OnFrameEnd>(this);
    renderer_.reset();  // its textures belong to the target's renderer
}

void OffscreenPresenter::CaptureAtFrame(std::int64_t frame, std::string path) {
    captureFrame_ = frame;
    capturePath_ = std::move(path);
}

void OffscreenPresenter::Draw() {
    const int w = Screen::width(), h = Screen::height();
    if (!target_ || target_->width() != w || target_->height() != h) {
        renderer_.reset();
        target_ = std::make_unique<OffscreenTarget>(w, h);
        renderer_ = std::make_unique<FrameRenderer>(target_->renderer());
    }
    renderer_->DrawFrame();
    ++framesDrawn_;
}

void OffscreenPresenter::OnFrameEnd() {
    if (captureFrame_ > 0 && Time::frameCount() == captureFrame_) {
        ScreenCapture::Capture(capturePath_);
        captureFrame_ = -1;
    }
    if (!everyFrame_ && !ScreenCapture::HasPending()) return;
    Draw();
    if (ScreenCapture::HasPending()) ScreenCapture::WritePending(target_->renderer());
}

}  // namespace engine
