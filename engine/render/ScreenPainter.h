#pragma once
// Draws the frame into whatever SDL_Renderer it is handed, then writes the pending screen
// captures from it: the draw hook of the window (engine::Window::SetDrawHook), and what the
// off-screen presenter calls. Copies share one FrameRenderer, made again when the renderer
// changes (its textures belong to the renderer). Keep the painter (or a copy) no longer than
// the renderer lives.
#include <memory>

struct SDL_Renderer;

namespace engine {

class FrameRenderer;

class ScreenPainter {
public:
    ScreenPainter();

    void operator()(SDL_Renderer* renderer, int width, int height);
    // The frame renderer of the last renderer painted into (null before the first frame).
    FrameRenderer* frameRenderer() const;
    // Drops the frame renderer and its textures (before the renderer goes away).
    void Release();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace engine
