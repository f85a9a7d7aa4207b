#pragma once
// The desktop's stand-in for a phone's on-screen keyboard (`quillbay run --touch-keyboard`): a
// panel of key rows over the bottom HeightFraction of the window, shown while a text field
// has the focus (Input::textInputActive). The host's visible window height leaves it out, so
// that content kept above the keyboard (Framework.TouchKeyboardAdjuster) rises over it, as on
// a device. Its keys take taps and clicks (they type, delete, and "完成" submits); presses on
// the panel never reach the app, as a device's keyboard keeps them from the app too. The
// window's keys type as before.
#include <SDL2/SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace host {

class KeyboardPanel {
public:
    static constexpr float HeightFraction = 0.42f;

    struct Key {
        enum class Kind { Text, Backspace, Submit };
        std::string label;
        std::string text;  // what it types (Kind::Text)
        Kind kind = Kind::Text;
        SDL_Rect rect{};   // window pixels, top-left origin
    };

    KeyboardPanel() = default;
    ~KeyboardPanel();
    KeyboardPanel(const KeyboardPanel&) = delete;
    KeyboardPanel& operator=(const KeyboardPanel&) = delete;

    void SetEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // Enabled and a text field has the focus.
    bool shown() const;
    // The panel's height in pixels for a window of that size.
    static int HeightFor(int windowHeight);
    // The window's height less the panel while it is shown.
    int VisibleHeight(int windowHeight) const;

    // The keys laid out for a window of width x height pixels.
    static std::vector<Key> Layout(int width, int height);
    // The key at a window pixel (top-left origin), or null.
    static const Key* KeyAt(const std::vector<Key>& keys, int x, int y);

    // Draws the panel while it is shown (the screen painter's overlay).
    void Draw(SDL_Renderer* renderer, int width, int height);
    // A press or release at a window pixel (top-left origin): true when the panel took it.
    // A release on the key that was pressed types it.
    bool Pointer(bool down, int x, int y, int width, int height);
    // Types a key as a tap on it would.
    static void Press(const Key& key);

private:
    SDL_Surface* Label(const std::string& text, int size);

    bool enabled_ = false;
    int pressed_ = -1;  // index of the key held, -1: none
    bool holding_ = false;
    std::map<std::pair<std::string, int>, SDL_Surface*> labels_;
};

}  // namespace host
