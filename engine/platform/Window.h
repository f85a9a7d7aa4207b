#pragma once
// The desktop player's window: a resizable SDL window with SDL's accelerated renderer where
// one exists (the software renderer otherwise). Attached to a Player, it reads the window's
// events at the start of every frame (SdlEventRouter: input, size, focus, close) and draws and
// presents at its end: it clears to its colour, then the draw hook draws into the renderer.
// Its pixel size is the Screen's (and its safe area, the whole window), from when it opens
// and at every resize. The platform's text input (and input method) is on exactly while
// Input::textInputActive() (a focused text field), placed at Input::textInputRect(). Main
// thread only; one window at a time.
#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/Color.h"
#include "engine/core/Event.h"
#include "engine/platform/SdlEventRouter.h"

namespace engine {

class Player;

struct WindowOptions {
    std::string title = "Quillbay";
    int width = 1280;  // window coordinates
    int height = 720;
    bool resizable = true;
    // SDL's software renderer even where an accelerated one exists.
    bool softwareRenderer = false;
    Color clearColor{0.0f, 0.0f, 0.0f, 1.0f};
};

class Window {
public:
    // Draws one frame into the renderer, whose output is width x height pixels.
    using DrawHook = std::function<void(SDL_Renderer* renderer, int width, int height)>;

    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // Whether the session names a display to open a window on (X11 or Wayland).
    static bool DisplayAvailable();

    // Opens the window and its renderer; false, with error() saying why, when there is no
    // display or SDL cannot make them.
    bool Open(const WindowOptions& options = {});
    void Close();
    bool isOpen() const { return window_ != nullptr; }
    // The window system has put the window on the screen (it takes pointer input from then
    // on); false again while it is hidden or minimised.
    bool exposed() const { return exposed_; }
    const std::string& error() const { return error_; }

    // Reads events at each frame's start and presents at its end; the close button quits the
    // player, focus changes reach it. Detach (or the window's destruction) unhooks it.
    void Attach(Player& player);
    void Detach();

    // Reads every waiting event (also without a player).
    void PumpEvents();
    // Clears, draws (the hook) and presents.
    void Present();
    void SetDrawHook(DrawHook hook) { draw_ = std::move(hook); }
    void SetClearColor(Color c) { options_.clearColor = c; }

    // Asks the window system for another size (window coordinates); the resize arrives as an
    // event with the following frames.
    void SetSize(int width, int height);
    int pixelWidth() const { return router_.pixelWidth(); }
    int pixelHeight() const { return router_.pixelHeight(); }

    // The frame drawn once more (cleared, then the hook) and read back instead of presented:
    // RGBA, 4 bytes a pixel, the top row first. Empty when the window is not open.
    std::vector<std::uint8_t> ReadPixels(int& width, int& height);

    bool accelerated() const { return accelerated_; }
    std::string rendererName() const;
    SDL_Window* sdlWindow() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    std::uint32_t windowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }
    SdlEventRouter& router() { return router_; }

    // (pixel width, pixel height) after each resize, once Screen has the new size.
    Event<int, int>& OnResized() { return router_.OnResized; }
    std::int64_t framesPresented() const { return presented_; }

private:
    void OnFrameBegin() { PumpEvents(); }
    void OnFrameEnd() { Present(); }
    void UpdateSize();
    void SyncTextInput();
    void Draw();

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool accelerated_ = false;
    bool exposed_ = false;
    bool videoInit_ = false;
    std::string error_;
    SdlEventRouter router_;
    Player* player_ = nullptr;
    DrawHook draw_;
    std::int64_t presented_ = 0;
    bool textInput_ = true;  // SDL starts with text input on
    SDL_Rect textRect_{0, 0, 0, 0};
};

}  // namespace engine
