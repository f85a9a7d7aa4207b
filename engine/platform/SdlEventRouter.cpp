/*
 * Turns SDL events into calls on Input, Player and Screen. Route is the entry: an optional filter
 * sees the event first, then a switch translates positions, fingers, buttons and keys with the
 * helpers above it. Mouse and finger positions go through ToScreen, which depends on the sizes
 * last given to SetWindowSize, so those must be set before positions mean anything. Finger ids
 * last from a finger's down event to its up event.
 */
#include "engine/platform/SdlEventRouter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/loop/Player.h"
#include "engine/ui/Screen.h"

namespace engine {

// Sizes are kept at 1 or more because ToScreen and the resize case divide by the window size, and
// a window may report 0.
void SdlEventRouter::SetWindowSize(int width, int height, int pixelWidth, int pixelHeight) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    pixelWidth_ = std::max(pixelWidth, 1);
    pixelHeight_ = std::max(pixelHeight, 1);
    Screen::SetResolution(pixelWidth_, pixelHeight_);
}

// Scales window coordinates to pixels and turns y over, since SDL counts from the top and the
// screen from the bottom. For an 800x600 window of 1600x1200 pixels, (100, 50) becomes (200, 1199
// - 100) = (200, 1099).
Vector2 SdlEventRouter::ToScreen(float x, float y) const {
    const float sx = static_cast<float>(pixelWidth_) / static_cast<float>(width_);
    const float sy = static_cast<float>(pixelHeight_) / static_cast<float>(height_);
    return {x * sx, static_cast<float>(pixelHeight_ - 1) - y * sy};
}

int SdlEventRouter::FingerOf(SDL_FingerID finger) const {
    for (const Finger& f : fingers_)
        if (f.sdl == finger) return f.id;
    return -1;
}

// Gives a new finger the lowest number not in use, and a known finger the one it has. With 0 and 1
// down, lifting 0 lets the next finger be 0 again while the other stays 1.
int SdlEventRouter::TakeFinger(SDL_FingerID finger) {
    if (int id = FingerOf(finger); id >= 0) return id;
    int id = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; })) ++id;
    fingers_.push_back({finger, id});
    return id;
}

void SdlEventRouter::ReleaseFinger(SDL_FingerID finger) {
    std::erase_if(fingers_, [finger](const Finger& f) { return f.sdl == finger; });
}

KeyCode SdlEventRouter::KeyFromSdl(SDL_Keycode key) {
    // Letters, digits and the control characters share their codes with SDL's.
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<KeyCode>(key);
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyCode>(key);
    // Relies on the function keys being consecutive in both enumerations: SDLK_F5 is 4 past
    // SDLK_F1 and becomes KeyCode::F1 + 4.
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (key - SDLK_F1));
    switch (key) {
        case SDLK_ESCAPE:
        // The back button of Android devices arrives as this key and acts as Escape.
        case SDLK_AC_BACK: return KeyCode::Escape;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return KeyCode::Return;
        case SDLK_PAUSE: return KeyCode::Pause;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_INSERT: return KeyCode::Insert;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RALT: return KeyCode::RightAlt;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_MENU:
        case SDLK_APPLICATION: return KeyCode::Menu;
        // Route takes None as a key the engine has no use for and reports the event as not
        // handled.
        default: return KeyCode::None;
    }
}

namespace {
// SDL numbers the middle button 2 and the right one 3, while the engine has right as 1 and middle
// as 2, so subtracting one would swap them. Extra buttons give -1 and are ignored.
int ButtonOf(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}
}  // namespace

void SdlEventRouter::RequestClose() {
    // Closing the window ends the session too: the close and the quit that follows are one.
    if (closeRequested_) return;
    // Set before the handlers run, so a handler that leads back here does not start a second
    // round.
    closeRequested_ = true;
    OnCloseRequested.Invoke();
    // Handlers have run by now and may have asked to quit themselves; the test keeps this call
    // from following theirs with exit code 0.
    if (player_ && !player_->quitRequested()) player_->Quit(0);
}

// Returns true when the event was used, by the filter or by a case here, and false when it was
// left alone. An event the filter takes reaches nothing below.
bool SdlEventRouter::Route(const SDL_Event& e) {
    if (filter_ && filter_(e)) return true;
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;  // the fingers come on their own
            Input::InjectMouseMove(ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return false;
            const int button = ButtonOf(e.button.button);
            if (button < 0) return false;
            // The press happens where the button went down, even when no motion came before it.
            Input::InjectMouseMove(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            Input::InjectMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
            float dx = e.wheel.preciseX, dy = e.wheel.preciseY;
            // A flipped wheel reports its amounts with the opposite sign, so (0, 1.5) is turned
            // into (0, -1.5) to give the same direction on every setup.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            Input::InjectScroll({dx, dy});
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are fractions of the window.
            const Vector2 at = ToScreen(e.tfinger.x * static_cast<float>(width_), e.tfinger.y * static_cast<float>(height_));
            // A finger on the far edge has the fraction 1.0, which lies one step outside. At
            // 1600x1200 pixels with two pixels per window unit, (1.0, 1.0) maps to (1600, -1) and
            // is brought back to (1599, 0).
            const Vector2 clamped{std::clamp(at.x, 0.0f, static_cast<float>(pixelWidth_ - 1)),
                                  std::clamp(at.y, 0.0f, static_cast<float>(pixelHeight_ - 1))};
            if (e.type == SDL_FINGERDOWN) {
                Input::InjectTouch(TakeFinger(e.tfinger.fingerId), TouchPhase::Began, clamped);
            } else {
                const int id = FingerOf(e.tfinger.fingerId);
                // A move or lift of a finger whose down event was not routed here, for example
                // because the filter took it, has no id and is dropped.
                if (id < 0) return false;
                if (e.type == SDL_FINGERUP) {
                    Input::InjectTouch(id, TouchPhase::Ended, clamped);
                    // Frees the number for the next finger; without it the ids would climb with
                    // each touch.
                    ReleaseFinger(e.tfinger.fingerId);
                } else {
                    Input::InjectTouch(id, TouchPhase::Moved, clamped);
                }
            }
            return true;
        }
        // The text sits in a fixed array inside the event, so strnlen keeps the read within it
        // even if no terminator is found.
        case SDL_TEXTINPUT:
            // Typed text, or what the input method settled on (UTF-8; Input cleans it).
            Input::InjectText(std::string_view(e.text.text, strnlen(e.text.text, sizeof(e.text.text))));
            return true;
        case SDL_TEXTEDITING:
            // The input method's unfinished text; empty when the composition ends.
            Input::InjectComposition(std::string_view(e.edit.text, strnlen(e.edit.text, sizeof(e.edit.text))),
                                     e.edit.start);
            return true;
#if SDL_VERSION_ATLEAST(2, 0, 22)
        case SDL_TEXTEDITING_EXT:
            if (e.editExt.text) {
                Input::InjectComposition(e.editExt.text, e.editExt.start);
                // For this event SDL allocates the text and leaves freeing it to the receiver. It
                // must come after the injection, and the same event must not be routed again.
                SDL_free(e.editExt.text);
            }
            return true;
#endif
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // While text is taken, backspace and enter edit it, held keys repeating.
            if (e.type == SDL_KEYDOWN && Input::textInputActive()) {
                const SDL_Keycode k = e.key.keysym.sym;
                // This runs ahead of the repeat test below, so a held backspace goes on deleting
                // while a held enter submits once. The first press carries on and is injected as
                // an ordinary key too.
                if (k == SDLK_BACKSPACE) Input::InjectTextBackspace();
                else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
                    if (!e.key.repeat) Input::InjectTextSubmit();
                }
            }
            if (e.key.repeat) return true;  // a held key is one press
            const KeyCode key = KeyFromSdl(e.key.keysym.sym);
            if (key == KeyCode::None) return false;
            Input::InjectKey(key, e.type == SDL_KEYDOWN);
            return true;
        }
        case SDL_QUIT:
            RequestClose();
            return true;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    // The pixels per window coordinate stay what they were.
                    const int w = std::max(e.window.data1, 1), h = std::max(e.window.data2, 1);
                    // The new pixel size follows from the old ratio, so it has to be worked out
                    // before SetWindowSize overwrites the old sizes. Going from 800 to 1000 wide
                    // with 1600 pixels gives 1000 * 1600 / 800 = 2000. Doubles keep the product
                    // from overflowing an int.
                    const int pw = static_cast<int>(std::lround(static_cast<double>(w) * pixelWidth_ / width_));
                    const int ph = static_cast<int>(std::lround(static_cast<double>(h) * pixelHeight_ / height_));
                    SetWindowSize(w, h, pw, ph);
                    // Sent after SetWindowSize, so listeners get pixel sizes, already clamped, and
                    // find Screen up to date.
                    OnResized.Invoke(pixelWidth_, pixelHeight_);
                    return true;
                }
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // Without a player the focus and pause events have no effect but still count
                    // as handled.
                    if (player_) player_->SetApplicationFocus(true);
                    return true;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (player_) player_->SetApplicationFocus(false);
                    return true;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (player_) player_->SetApplicationPause(true);
                    return true;
                case SDL_WINDOWEVENT_RESTORED:
                    if (player_) player_->SetApplicationPause(false);
                    return true;
                case SDL_WINDOWEVENT_CLOSE:
                    RequestClose();
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

}  // namespace engine
