#pragma once
// Turns SDL's events into the engine's: mouse and fingers into the input state that the event
// system reads (Input: each finger a pointer of its own), keys into Input's key codes (the
// device's back key, and Escape, as KeyCode::Escape), the window's size into Screen, its focus
// into Player::SetApplicationFocus (and its minimising into SetApplicationPause), and its close
// button into Player::Quit(0), so that the app shuts down as it normally does. Typed and
// composed text (SDL's text input and editing events, which input methods send) becomes
// Input's text events; while text input is on, backspace (repeating while held) and enter
// become text events too.
//
// Positions: SDL gives window coordinates with the origin at the top-left; Input wants screen
// pixels with the origin at the lower-left. A point (x, y) of a window drawn into width x height
// pixels becomes (x, height - 1 - y), scaled by the pixels per window coordinate when they
// differ (high-density displays).
#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Event.h"
#include "engine/ui/Input.h"

namespace engine {

class Player;

class SdlEventRouter {
public:
    // player may be null: focus and close then only raise the events below.
    explicit SdlEventRouter(Player* player = nullptr) : player_(player) {}

    void SetPlayer(Player* player) { player_ = player; }
    // The window's size in window coordinates and in pixels (they differ on high-density
    // displays). Screen takes the pixel size.
    void SetWindowSize(int width, int height, int pixelWidth, int pixelHeight);
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }

    // Routes one event; false when the event is not one the engine takes.
    bool Route(const SDL_Event& event);
    // Sees every event first; an event it answers true for goes no further (the desktop's
    // on-screen keyboard panel keeps the presses on it from the app). Null: none.
    using Filter = std::function<bool(const SDL_Event&)>;
    void SetFilter(Filter filter) { filter_ = std::move(filter); }

    // KeyCode::None for keys the engine has no code for.
    static KeyCode KeyFromSdl(SDL_Keycode key);
    // A window point in screen pixels (lower-left origin).
    Vector2 ToScreen(float x, float y) const;
    // The engine's finger id of an SDL finger (the lowest free id from 0 when it went down),
    // or -1 when that finger is not down.
    int FingerOf(SDL_FingerID finger) const;
    std::size_t fingersDown() const { return fingers_.size(); }

    // (pixel width, pixel height) after the window's size changed.
    Event<int, int> OnResized;
    // The close button (or the session's quit request), once.
    Event<> OnCloseRequested;
    bool closeRequested() const { return closeRequested_; }

private:
    int TakeFinger(SDL_FingerID finger);
    void ReleaseFinger(SDL_FingerID finger);
    void RequestClose();

    Player* player_ = nullptr;
    Filter filter_;
    int width_ = 1;
    int height_ = 1;
    int pixelWidth_ = 1;
    int pixelHeight_ = 1;
    struct Finger {
        SDL_FingerID sdl;
        int id;
    };
    std::vector<Finger> fingers_;
    bool closeRequested_ = false;
};

}  // namespace engine
