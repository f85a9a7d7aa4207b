/*
 * Paints one frame in a fixed order: scene and UI, overlay, then captures, so that captured
 * pictures include the overlay. The state sits behind a shared pointer, which lets copies of the
 * painter work as one.
 */
#include "engine/render/ScreenPainter.h"

#include "engine/render/FrameRenderer.h"
#include "engine/render/ScreenCapture.h"

namespace engine {

struct ScreenPainter::State {
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<FrameRenderer> frame;
    Overlay overlay;
};

ScreenPainter::ScreenPainter() : state_(std::make_shared<State>()) {}

void ScreenPainter::SetOverlay(Overlay overlay) { state_->overlay = std::move(overlay); }

void ScreenPainter::operator()(SDL_Renderer* renderer, int width, int height) {
    if (!renderer) return;
    // Renderers are told apart by address alone, so call Release before destroying one: a new
    // renderer at the same address would otherwise get the old frame renderer.
    if (state_->renderer != renderer || !state_->frame) {
        state_->frame = std::make_unique<FrameRenderer>(renderer);
        state_->renderer = renderer;
    }
    state_->frame->DrawFrame();
    if (state_->overlay) state_->overlay(renderer, width, height);
    if (ScreenCapture::HasPending()) ScreenCapture::WritePending(renderer);
}

FrameRenderer* ScreenPainter::frameRenderer() const { return state_->frame.get(); }

void ScreenPainter::Release() {
    // The overlay is kept; the next paint makes a new frame renderer.
    state_->frame.reset();
    state_->renderer = nullptr;
}

}  // namespace engine
