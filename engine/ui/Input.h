#pragma once
// The input state of the current frame: keys, mouse buttons, mouse position and scroll, and
// touches (several fingers). Devices, tests and scripts inject events; they are queued and
// applied at the start of a frame (Input::BeginFrame, run by the frame loop), at most one
// press or release per key, button or finger per frame, so that a press and a release
// injected together are seen as a press in one frame and a release in the next. The device's
// back key arrives as KeyCode::Escape.
//
// Positions are screen pixels with the origin at the lower-left corner.
//
// With simulateMouseWithTouches (the default, as on phones), the mouse queries also report
// the first touch: button 0 is held while a finger is down and the mouse position follows it.
// The event system reads the mouse and the touches apart (RawMouse*, touches).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Rect.h"
#include "engine/scene/Vector2.h"
#include "engine/scene/Vector3.h"

namespace engine {

enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Pause = 19,
    Escape = 27,
    Space = 32,
    Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Delete = 127,
    UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276,
    Insert = 277, Home = 278, End = 279, PageUp = 280, PageDown = 281,
    F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    RightShift = 303, LeftShift = 304, RightControl = 305, LeftControl = 306, RightAlt = 307, LeftAlt = 308,
    Menu = 319,
    Mouse0 = 323, Mouse1 = 324, Mouse2 = 325,
};

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 rawPosition;     // where the finger went down
    Vector2 deltaPosition;   // since the last frame
    float deltaTime = 0.0f;  // since the last change
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

// One piece of text input, in the order the window (or a test) gave it:
//   Text         committed text (what a key typed, or what an input method settled on)
//   Composition  the input method's unfinished text (preedit), replacing the previous one;
//                empty when the composition ended or was cancelled; cursor in characters
//   Backspace    remove the character before the caret (also repeated while held)
//   Submit       the enter key
struct TextInputEvent {
    enum class Kind { Text = 0, Composition = 1, Backspace = 2, Submit = 3 };
    Kind kind = Kind::Text;
    std::string text;
    int cursor = 0;
};

class Input {
public:
    // ---- queries (the state of the current frame) ----
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // Key names: "a".."z", "0".."9", "escape", "space", "return", "enter", "backspace", "tab",
    // "delete", "up", "down", "left", "right", "home", "end", "page up", "page down",
    // "insert", "f1".."f12", "left shift", "right shift", "left ctrl", "right ctrl",
    // "left alt", "right alt", "menu", "pause", "mouse 0".."mouse 2". Raises
    // engine::ArgumentError naming an unknown name.
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    static KeyCode KeyFromName(std::string_view name);
    static bool anyKey();
    static bool anyKeyDown();

    // Buttons 0 (left), 1 (right), 2 (middle).
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector3 mousePosition();
    static Vector2 mouseScrollDelta();
    static bool mousePresent();

    static int touchCount();
    // Raises engine::IndexError when index is not in [0, touchCount).
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();

    // "Horizontal" and "Vertical": -1, 0 or 1 from the arrow keys and WASD; "Mouse X" and
    // "Mouse Y": the mouse movement of this frame in pixels; "Mouse ScrollWheel": the
    // scroll of this frame. Raises engine::ArgumentError naming an unknown axis.
    static float GetAxis(std::string_view axisName);
    static float GetAxisRaw(std::string_view axisName) { return GetAxis(axisName); }

    static bool simulateMouseWithTouches();
    static void SetSimulateMouseWithTouches(bool on);

    // The mouse alone, without simulated touches (the event system).
    static bool RawMouseButton(int button);
    static bool RawMouseButtonDown(int button);
    static bool RawMouseButtonUp(int button);
    static Vector2 RawMousePosition();

    // ---- text input (input fields read it; keys above stay as they are) ----
    // The text input events of this frame, in order.
    static const std::vector<TextInputEvent>& textEvents();
    // The committed text of this frame, "\b" for each backspace and "\n" for each submit.
    static std::string inputString();
    // The input method's unfinished text as it stands (empty when there is none).
    static const std::string& compositionString();
    // Whether something takes text now (a focused input field). The window starts the
    // platform's text input (and the input method) while it is on, and stops it when off; the
    // desktop player shows its on-screen keyboard panel meanwhile. rect: where the text is
    // typed, screen pixels (the input method puts its candidates next to it).
    static void SetTextInputActive(bool on, Rect rect = {});
    static bool textInputActive();
    static Rect textInputRect();

    // Text events, applied all together at the next frame. Texts are cleaned first: bytes
    // that are not UTF-8 become U+FFFD and control characters are dropped (with a warning);
    // a piece longer than MaxTextEventBytes is cut at a character.
    static constexpr std::size_t MaxTextEventBytes = 4096;
    static void InjectText(std::string_view utf8);
    static void InjectComposition(std::string_view utf8, int cursor = -1);
    static void InjectTextBackspace();
    static void InjectTextSubmit();

    // ---- injection (applied from the next frame on) ----
    static void InjectKey(KeyCode key, bool down);
    static void InjectMouseButton(int button, bool down);
    static void InjectMouseMove(Vector2 position);
    static void InjectScroll(Vector2 delta);
    // Began puts a finger down, Moved and Stationary move it, Ended and Canceled lift it.
    static void InjectTouch(int fingerId, TouchPhase phase, Vector2 position);
    // A tap: the finger goes down at position in the next frame and up in the frame after.
    static void Tap(Vector2 position, int fingerId = 0);
    // A drag: down at from in the next frame, then frames moves to to, one per frame, then up
    // in the frame after the last move (frames at least 1).
    static void Drag(Vector2 from, Vector2 to, int frames, int fingerId = 0);
    // A key press and release over two frames.
    static void PressKey(KeyCode key);
    // Events still queued.
    static std::size_t pendingEvents();

    // While refused, the script-facing injection (Engine.Input.InjectKey, Tap, ...) drops what
    // it is given and says so in the log; the window's own input and the injection above go on.
    // A modal question for a person (the parental gate) refuses it while it is open, so that
    // content cannot answer in the person's place.
    static void SetScriptInjectionRefused(bool refused);
    static bool scriptInjectionRefused();

    // Applies the queued events for a new frame. The frame loop runs it at the start of each
    // frame once anything has used the input; tests without a frame loop call it themselves.
    static void BeginFrame();
    // Forgets every state and queued event (tests).
    static void Reset();
};

}  // namespace engine
