#pragma once
// Draws the frame into whatever SDL_Renderer it is handed, then writes the pending screen
// captures from it: the draw hook of the window (engine::Window::SetDrawHook), and what the
// off-screen presenter calls. Copies share one FrameRenderer, made again when the renderer
// changes (its textures belong to the renderer). Keep the painter (or a copy) no longer than
// the renderer lives.
#include <functional>
#include <memory>

struct SDL_Renderer;

namespace engine {

class FrameRenderer;

class ScreenPainter {
public:
    ScreenPainter();

    // Drawn over each frame (after the scene and the UI) before the captures are written: what
    // the platform itself shows on top of the app, such as the desktop's on-screen keyboard.
    using Overlay = std::function<void(SDL_Renderer* renderer, int width, int height)>;

    void operator()(SDL_Renderer* renderer, int width, int height);
    // Shared by the copies of this painter.
    void SetOverlay(Overlay overlay);
    // The frame renderer of the last renderer painted into (null before the first frame).
    FrameRenderer* frameRenderer() const;
    // Drops the frame renderer and its textures (before the renderer goes away).
    void Release();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace engine
