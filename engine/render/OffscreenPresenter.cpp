/*
 * Hooks the player's end-of-frame event and draws through one painter into an off-screen target,
 * which is kept from frame to frame while the screen size stays the same.
 */
#include "engine/render/OffscreenPresenter.h"

#include "engine/render/OffscreenTarget.h"
#include "engine/render/ScreenCapture.h"
#include "engine/ui/Screen.h"

namespace engine {

OffscreenPresenter::OffscreenPresenter(Player& player) : player_(player) {
    player_.OnFrameEnd += Event<>::Handler::Bind<&OffscreenPresenter::OnFrameEnd>(this);
}

OffscreenPresenter::~OffscreenPresenter() {
    player_.OnFrameEnd -= Event<>::Handler::Bind<&OffscreenPresenter::OnFrameEnd>(this);
    painter_.Release();  // its textures belong to the target's renderer
}

void OffscreenPresenter::Draw() {
    const int w = Screen::width(), h = Screen::height();
    if (!target_ || target_->width() != w || target_->height() != h) {
        // Release comes before the old target is destroyed, because the painter's textures belong
        // to that target's renderer. It also makes the painter start afresh should the new
        // renderer get the old one's address.
        painter_.Release();
        target_ = std::make_unique<OffscreenTarget>(w, h);
    }
    painter_(target_->renderer(), w, h);
    ++framesDrawn_;
}

void OffscreenPresenter::OnFrameEnd() {
    if (everyFrame_ || ScreenCapture::HasPending()) Draw();
}

}  // namespace engine
