/*
 * Turns injected key, mouse, touch and text events into state that stays the same between two
 * frame starts. The Inject calls only queue; BeginFrame clears what lasted one frame, applies the
 * events that are due and hands over the waiting text, and the getters read the outcome. Presses
 * and releases are spread over frames, so that a quick press and release are each seen. Everything
 * works on one static state without locking, so injection and queries belong on one thread.
 */
#include "engine/ui/Input.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/core/Errors.h"
#include "engine/core/FrameSystems.h"
#include "engine/core/Text.h"
#include "engine/core/Utf8.h"
#include "engine/log/Log.h"

namespace engine {

namespace {

constexpr int kKeyCount = 512;
// Source numbers: keys stay below 512, the mouse has one number and touches start at 200000, so
// finger 3 is 200003 and the ranges do not meet.
constexpr int kMouseSource = 100000;
constexpr int kTouchSource = 200000;

enum class EventKind { Key, MouseButton, MouseMove, Scroll, Touch };

struct QueuedEvent {
    std::int64_t applyAt = 0;  // the input frame from which it may apply
    EventKind kind = EventKind::Key;
    int code = 0;  // key, button or finger
    bool down = false;
    TouchPhase phase = TouchPhase::Began;
    // For Scroll this holds the scroll amount, not a place.
    Vector2 position;

    // Button, move and scroll share one source, which keeps a move behind a click that is still
    // waiting.
    int Source() const {
        switch (kind) {
            case EventKind::Key: return code;
            case EventKind::MouseButton:
            case EventKind::MouseMove:
            case EventKind::Scroll: return kMouseSource;
            case EventKind::Touch: return kTouchSource + code;
        }
        return 0;
    }
    // Events that open or close a press. Moves and scrolls do not count, so several of them can
    // apply in one frame.
    bool IsTransition() const {
        if (kind == EventKind::Key || kind == EventKind::MouseButton) return true;
        if (kind == EventKind::Touch) return phase == TouchPhase::Began || phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
        return false;
    }
};

struct InputState {
    // held lasts from press to release; down and up are set for a single frame. The mouse arrays
    // below follow the same scheme.
    std::bitset<kKeyCount> held, down, up;
    bool mouseHeld[3] = {false, false, false};
    bool mouseDown[3] = {false, false, false};
    bool mouseUp[3] = {false, false, false};
    Vector2 mouse;
    Vector2 mouseDelta;
    Vector2 scroll;
    bool mousePresent = false;
    std::vector<Touch> touches;
    std::deque<QueuedEvent> queue;
    std::int64_t frame = 0;
    bool simulateMouse = true;
    bool anyDown = false;
    // textQueue collects for the next frame, while textEvents is what the current frame sees.
    std::vector<TextInputEvent> textQueue, textEvents;
    std::string composition;
    bool textInputActive = false;
    Rect textInputRect;
};

InputState& S() {
    static InputState s;
    return s;
}

// Registers the frame callback on the first injection. The flag lies outside InputState on
// purpose: if Reset cleared it, the callback would be added again and each frame would advance the
// input twice.
void EnsureTicking() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    FrameSystems::Add([] { Input::BeginFrame(); });
}

// Accepts 1 to 511 and throws otherwise, which keeps the unchecked bitset indexing in range.
int KeyIndex(KeyCode key) {
    int k = static_cast<int>(key);
    if (k <= 0 || k >= kKeyCount) throw ArgumentOutOfRangeError("key code " + std::to_string(k) + " is not a key");
    return k;
}

void CheckButton(int button) {
    if (button < 0 || button > 2) throw ArgumentOutOfRangeError("mouse button " + std::to_string(button) + " is not 0, 1 or 2");
}

void Enqueue(QueuedEvent e) {
    EnsureTicking();
    S().queue.push_back(e);
}

// The pointer goes into the touches vector and is valid only until that vector grows or shrinks.
Touch* FindTouch(int finger) {
    for (auto& t : S().touches)
        if (t.fingerId == finger) return &t;
    return nullptr;
}

void Apply(const QueuedEvent& e) {
    InputState& s = S();
    switch (e.kind) {
        case EventKind::Key: {
            int k = e.code;
            // A repeated press of a held key, or a release of one that is not held, changes
            // nothing and sets no down or up flag.
            if (e.down && !s.held[k]) {
                s.held[k] = true;
                s.down[k] = true;
                s.anyDown = true;
            } else if (!e.down && s.held[k]) {
                s.held[k] = false;
                s.up[k] = true;
            }
            break;
        }
        case EventKind::MouseButton: {
            int b = e.code;
            s.mousePresent = true;
            if (e.down && !s.mouseHeld[b]) {
                s.mouseHeld[b] = true;
                s.mouseDown[b] = true;
                s.anyDown = true;
            } else if (!e.down && s.mouseHeld[b]) {
                s.mouseHeld[b] = false;
                s.mouseUp[b] = true;
            }
            break;
        }
        case EventKind::MouseMove:
            s.mousePresent = true;
            // Moves within one frame add up: from (10,10) by way of (14,10) to (20,12) the delta
            // is (10,2).
            s.mouseDelta += e.position - s.mouse;
            s.mouse = e.position;
            break;
        case EventKind::Scroll:
            s.scroll += e.position;
            break;
        case EventKind::Touch: {
            Touch* t = FindTouch(e.code);
            if (e.phase == TouchPhase::Began) {
                // A second Began for a finger that is still down must not start a new touch, or
                // the release would be missing between two presses.
                if (t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled) {
                    // Already down: a move.
                    t->deltaPosition += e.position - t->position;
                    t->position = e.position;
                    t->phase = TouchPhase::Moved;
                    break;
                }
                if (t) {
                    *t = Touch{};
                } else {
                    s.touches.emplace_back();
                    // Taken after the append, which may move the vector's elements.
                    t = &s.touches.back();
                }
                t->fingerId = e.code;
                t->position = t->rawPosition = e.position;
                t->phase = TouchPhase::Began;
                s.anyDown = true;
            } else if (t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled) {
                // Reached only for a finger that is down; moves and ends of unknown fingers are
                // dropped. The delta sums up over the frame, so going 5 to the right and 5 back
                // ends as Stationary.
                t->deltaPosition += e.position - t->position;
                t->position = e.position;
                if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled)
                    t->phase = e.phase;
                else if (t->phase != TouchPhase::Began)
                    t->phase = (t->deltaPosition == Vector2::zero()) ? TouchPhase::Stationary : TouchPhase::Moved;
            }
            break;
        }
    }
}

// The first touch in the list stands in for the mouse. Later fingers have no effect on it while
// the first one remains.
bool SimulatedDown(bool (*pred)(const Touch&)) {
    const InputState& s = S();
    if (!s.simulateMouse || s.touches.empty()) return false;
    return pred(s.touches.front());
}

}  // namespace

void Input::BeginFrame() {
    InputState& s = S();
    // Advanced before the queue is read: an event injected during frame N carries N + 1 and so
    // becomes due in the very next call.
    ++s.frame;
    s.down.reset();
    s.up.reset();
    s.anyDown = false;
    for (int b = 0; b < 3; ++b) s.mouseDown[b] = s.mouseUp[b] = false;
    s.mouseDelta = Vector2::zero();
    s.scroll = Vector2::zero();
    // A finished touch stays visible for the one frame in which it ended. It has to be removed
    // before the loop below, which would otherwise set it back to Stationary and keep it for good.
    std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vector2::zero();
    }

    // One press or release per source per frame; once a source waits, everything after it
    // from the same source waits too, so that the order of its events is kept.
    std::vector<int> blocked;
    // Sources that had a press or release in this frame.
    std::vector<int> changed;
    auto has = [](const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); };
    std::deque<QueuedEvent> keep;
    for (const QueuedEvent& e : s.queue) {
        int src = e.Source();
        // Example: button down, move and button up are injected together in frame N. The down
        // applies in N + 1; the move finds its source changed and waits, and the up waits behind
        // it. In N + 2 the move and then the up apply. Other sources are not held back.
        if (has(blocked, src) || e.applyAt > s.frame || has(changed, src)) {
            if (!has(blocked, src)) blocked.push_back(src);
            keep.push_back(e);
            continue;
        }
        Apply(e);
        if (e.IsTransition()) changed.push_back(src);
    }
    // What was kept is still in injection order, which the next frame relies on.
    s.queue.swap(keep);

    // Text is not spread out: everything queued arrives in one frame. Clearing first leaves an
    // empty queue after the swap.
    s.textEvents.clear();
    s.textEvents.swap(s.textQueue);
    // The last composition event wins, and committed text ends the composition. Backspace and
    // submit leave it alone.
    for (const TextInputEvent& t : s.textEvents)
        if (t.kind == TextInputEvent::Kind::Composition) s.composition = t.text;
        else if (t.kind == TextInputEvent::Kind::Text) s.composition.clear();
}

const std::vector<TextInputEvent>& Input::textEvents() { return S().textEvents; }

// Flattens the frame's text events into characters, with backspace as \b and submit as \n.
// Composition text is left out because it is not committed yet.
std::string Input::inputString() {
    std::string out;
    for (const TextInputEvent& t : S().textEvents) {
        switch (t.kind) {
            case TextInputEvent::Kind::Text: out += t.text; break;
            case TextInputEvent::Kind::Backspace: out += '\b'; break;
            case TextInputEvent::Kind::Submit: out += '\n'; break;
            case TextInputEvent::Kind::Composition: break;
        }
    }
    return out;
}

const std::string& Input::compositionString() { return S().composition; }

// Switching off drops the given rectangle and any unfinished composition.
void Input::SetTextInputActive(bool on, Rect rect) {
    S().textInputActive = on;
    S().textInputRect = on ? rect : Rect{};
    if (!on) S().composition.clear();
}
bool Input::textInputActive() { return S().textInputActive; }
Rect Input::textInputRect() { return S().textInputRect; }

namespace {
std::string CleanTextEvent(std::string_view utf8, const char* what) {
    bool replaced = false;
    // Cleaning comes before cutting, because finding a sequence's start below relies on valid
    // UTF-8.
    std::string text = Utf8::Sanitize(utf8, true, &replaced);
    if (text.size() > Input::MaxTextEventBytes) {
        // text[cut] is the first byte to be dropped. If it is a continuation byte, the cut moves
        // back to the lead byte. With a limit of 10 and a three-byte character at 8 to 10, the cut
        // goes from 10 to 8 and the character is dropped whole.
        std::size_t cut = Input::MaxTextEventBytes;  // the text is valid now: back to a sequence's start
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
        Log::Warning(std::string("Input.") + what + ": a text of " + std::to_string(utf8.size()) + " bytes was cut to " +
                     std::to_string(text.size()));
    }
    if (replaced)
        Log::Warning(std::string("Input.") + what + ": text with bytes that are not UTF-8 or with control characters was "
                     "cleaned: \"" + LogExcerpt(utf8, 60) + "\"");
    return text;
}
}  // namespace

void Input::InjectText(std::string_view utf8) {
    EnsureTicking();
    std::string text = CleanTextEvent(utf8, "InjectText");
    if (text.empty()) return;
    S().textQueue.push_back({TextInputEvent::Kind::Text, std::move(text), 0});
}

// Unlike InjectText this queues empty text too: an empty composition is how the current one is
// cleared.
void Input::InjectComposition(std::string_view utf8, int cursor) {
    EnsureTicking();
    std::string text = CleanTextEvent(utf8, "InjectComposition");
    const int length = static_cast<int>(Utf8::Length(text));
    // Checked against Utf8::Length rather than the byte count; a value outside the text means its
    // end.
    if (cursor < 0 || cursor > length) cursor = length;
    S().textQueue.push_back({TextInputEvent::Kind::Composition, std::move(text), cursor});
}

void Input::InjectTextBackspace() {
    EnsureTicking();
    S().textQueue.push_back({TextInputEvent::Kind::Backspace, {}, 0});
}

void Input::InjectTextSubmit() {
    EnsureTicking();
    S().textQueue.push_back({TextInputEvent::Kind::Submit, {}, 0});
}

namespace {
bool g_scriptInjectionRefused = false;
}  // namespace

void Input::SetScriptInjectionRefused(bool refused) { g_scriptInjectionRefused = refused; }
bool Input::scriptInjectionRefused() { return g_scriptInjectionRefused; }

// Returns to the initial state and drops all queued events, but lets the frame number run on. The
// refusal flag lives outside InputState and so is cleared separately.
void Input::Reset() {
    g_scriptInjectionRefused = false;
    bool simulate = true;
    std::int64_t frame = S().frame;
    S() = InputState{};
    S().simulateMouse = simulate;
    S().frame = frame;
}

// Mouse key codes are answered by the button functions and so include the simulated mouse. The
// subtraction needs Mouse0 to Mouse2 to be consecutive.
bool Input::GetKey(KeyCode key) {
    if (key == KeyCode::Mouse0 || key == KeyCode::Mouse1 || key == KeyCode::Mouse2)
        return GetMouseButton(static_cast<int>(key) - static_cast<int>(KeyCode::Mouse0));
    return S().held[KeyIndex(key)];
}
bool Input::GetKeyDown(KeyCode key) {
    if (key == KeyCode::Mouse0 || key == KeyCode::Mouse1 || key == KeyCode::Mouse2)
        return GetMouseButtonDown(static_cast<int>(key) - static_cast<int>(KeyCode::Mouse0));
    return S().down[KeyIndex(key)];
}
bool Input::GetKeyUp(KeyCode key) {
    if (key == KeyCode::Mouse0 || key == KeyCode::Mouse1 || key == KeyCode::Mouse2)
        return GetMouseButtonUp(static_cast<int>(key) - static_cast<int>(KeyCode::Mouse0));
    return S().up[KeyIndex(key)];
}

// Ignores case and throws for an unknown name. Letters and digits are cast directly, so their
// KeyCode values must equal the lower-case character codes.
KeyCode Input::KeyFromName(std::string_view name) {
    std::string n(name);
    for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return static_cast<KeyCode>(n[0]);
    if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return static_cast<KeyCode>(n[0]);
    // "f12" gives 12 and thus F1 + 11. Names such as "f0", "f13" or "fx" miss the range check, go
    // on to the table and end in the error.
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
        int i = 0;
        for (std::size_t k = 1; k < n.size(); ++k) {
            if (n[k] < '0' || n[k] > '9') { i = -1; break; }
            i = i * 10 + (n[k] - '0');
        }
        if (i >= 1 && i <= 12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i - 1);
    }
    struct Named { const char* name; KeyCode key; };
    static const Named names[] = {
        {"escape", KeyCode::Escape}, {"space", KeyCode::Space}, {"return", KeyCode::Return}, {"enter", KeyCode::Return},
        {"backspace", KeyCode::Backspace}, {"tab", KeyCode::Tab}, {"delete", KeyCode::Delete}, {"up", KeyCode::UpArrow},
        {"down", KeyCode::DownArrow}, {"left", KeyCode::LeftArrow}, {"right", KeyCode::RightArrow}, {"home", KeyCode::Home},
        {"end", KeyCode::End}, {"page up", KeyCode::PageUp}, {"page down", KeyCode::PageDown}, {"insert", KeyCode::Insert},
        {"left shift", KeyCode::LeftShift}, {"right shift", KeyCode::RightShift}, {"left ctrl", KeyCode::LeftControl},
        {"right ctrl", KeyCode::RightControl}, {"left alt", KeyCode::LeftAlt}, {"right alt", KeyCode::RightAlt},
        {"menu", KeyCode::Menu}, {"pause", KeyCode::Pause}, {"mouse 0", KeyCode::Mouse0}, {"mouse 1", KeyCode::Mouse1},
        {"mouse 2", KeyCode::Mouse2},
    };
    for (const auto& k : names)
        if (n == k.name) return k.key;
    throw ArgumentError("\"" + std::string(name) + "\" is not a key name");
}

bool Input::GetKey(std::string_view name) { return GetKey(KeyFromName(name)); }
bool Input::GetKeyDown(std::string_view name) { return GetKeyDown(KeyFromName(name)); }
bool Input::GetKeyUp(std::string_view name) { return GetKeyUp(KeyFromName(name)); }

// A touch counts even with mouse simulation off, and also in the frame in which it ends.
bool Input::anyKey() {
    const InputState& s = S();
    return s.held.any() || s.mouseHeld[0] || s.mouseHeld[1] || s.mouseHeld[2] || !s.touches.empty();
}
bool Input::anyKeyDown() { return S().anyDown; }

// The Raw functions report the real mouse alone; the Get functions further down add the touch
// simulation for button 0.
bool Input::RawMouseButton(int button) {
    CheckButton(button);
    return S().mouseHeld[button];
}
bool Input::RawMouseButtonDown(int button) {
    CheckButton(button);
    return S().mouseDown[button];
}
bool Input::RawMouseButtonUp(int button) {
    CheckButton(button);
    return S().mouseUp[button];
}
Vector2 Input::RawMousePosition() { return S().mouse; }

bool Input::GetMouseButton(int button) {
    if (RawMouseButton(button)) return true;
    return button == 0 && SimulatedDown([](const Touch& t) { return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled; });
}
bool Input::GetMouseButtonDown(int button) {
    if (RawMouseButtonDown(button)) return true;
    return button == 0 && SimulatedDown([](const Touch& t) { return t.phase == TouchPhase::Began; });
}
// Works because a touch that ended stays in the list until the next frame starts.
bool Input::GetMouseButtonUp(int button) {
    if (RawMouseButtonUp(button)) return true;
    return button == 0 && SimulatedDown([](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
}
// Touches do not move the stored mouse position, so once the last touch is gone this returns to
// where the real mouse was.
Vector3 Input::mousePosition() {
    const InputState& s = S();
    if (s.simulateMouse && !s.touches.empty()) return Vector3(s.touches.front().position, 0.0f);
    return Vector3(s.mouse, 0.0f);
}
Vector2 Input::mouseScrollDelta() { return S().scroll; }
bool Input::mousePresent() { return S().mousePresent; }

int Input::touchCount() { return static_cast<int>(S().touches.size()); }
Touch Input::GetTouch(int index) {
    if (index < 0 || index >= touchCount())
        throw IndexError("touch " + std::to_string(index) + " does not exist (" + std::to_string(touchCount()) + " touches)");
    return S().touches[static_cast<std::size_t>(index)];
}
// Refers to the live list, which changes at the next frame start; GetTouch returns a copy.
const std::vector<Touch>& Input::touches() { return S().touches; }

// Key axes jump between -1, 0 and 1 without smoothing: opposite keys cancel out, and Right
// together with D is clamped from 2 to 1. The mouse axes are this frame's summed movement in
// position units. An unknown name throws.
float Input::GetAxis(std::string_view axisName) {
    const InputState& s = S();
    auto key = [&](KeyCode k) { return s.held[static_cast<int>(k)] ? 1.0f : 0.0f; };
    if (axisName == "Horizontal")
        return std::clamp(key(KeyCode::RightArrow) + key(KeyCode::D) - key(KeyCode::LeftArrow) - key(KeyCode::A), -1.0f, 1.0f);
    if (axisName == "Vertical")
        return std::clamp(key(KeyCode::UpArrow) + key(KeyCode::W) - key(KeyCode::DownArrow) - key(KeyCode::S), -1.0f, 1.0f);
    if (axisName == "Mouse X") return s.mouseDelta.x;
    if (axisName == "Mouse Y") return s.mouseDelta.y;
    if (axisName == "Mouse ScrollWheel") return s.scroll.y;
    throw ArgumentError("the input axis \"" + std::string(axisName) + "\" is not set up");
}

bool Input::simulateMouseWithTouches() { return S().simulateMouse; }
void Input::SetSimulateMouseWithTouches(bool on) { S().simulateMouse = on; }

void Input::InjectKey(KeyCode key, bool down) {
    QueuedEvent e;
    e.applyAt = S().frame + 1;
    e.kind = EventKind::Key;
    // Checks the key before anything is queued. A mouse key then becomes a button event, so it is
    // paced together with the other mouse events.
    e.code = KeyIndex(key);
    e.down = down;
    if (key == KeyCode::Mouse0 || key == KeyCode::Mouse1 || key == KeyCode::Mouse2) {
        e.kind = EventKind::MouseButton;
        e.code = static_cast<int>(key) - static_cast<int>(KeyCode::Mouse0);
    }
    Enqueue(e);
}

void Input::InjectMouseButton(int button, bool down) {
    CheckButton(button);
    QueuedEvent e;
    e.applyAt = S().frame + 1;
    e.kind = EventKind::MouseButton;
    e.code = button;
    e.down = down;
    Enqueue(e);
}

void Input::InjectMouseMove(Vector2 position) {
    QueuedEvent e;
    e.applyAt = S().frame + 1;
    e.kind = EventKind::MouseMove;
    e.position = position;
    Enqueue(e);
}

void Input::InjectScroll(Vector2 delta) {
    QueuedEvent e;
    e.applyAt = S().frame + 1;
    e.kind = EventKind::Scroll;
    e.position = delta;
    Enqueue(e);
}

void Input::InjectTouch(int fingerId, TouchPhase phase, Vector2 position) {
    // A negative id would leave the touch range of source numbers: -100000 would land on the
    // mouse's.
    if (fingerId < 0) throw ArgumentOutOfRangeError("a finger id is 0 or more");
    QueuedEvent e;
    e.applyAt = S().frame + 1;
    e.kind = EventKind::Touch;
    e.code = fingerId;
    e.phase = phase;
    e.position = position;
    Enqueue(e);
}

void Input::Tap(Vector2 position, int fingerId) {
    InjectTouch(fingerId, TouchPhase::Began, position);
    InjectTouch(fingerId, TouchPhase::Ended, position);
    // Enqueue appends, so back() is the Ended event just added. The press comes in frame N + 1 and
    // the release in N + 2, or later if this finger still has events waiting.
    S().queue.back().applyAt = S().frame + 2;
}

// With 4 frames from x = 0 to 100, injected in frame N: Began at N + 1, moves to 25, 50, 75 and
// 100 at N + 2 to N + 5, Ended at N + 6. The check for at least one frame also protects the
// division.
void Input::Drag(Vector2 from, Vector2 to, int frames, int fingerId) {
    if (frames < 1) throw ArgumentOutOfRangeError("a drag takes at least one frame of movement");
    InjectTouch(fingerId, TouchPhase::Began, from);
    std::int64_t base = S().frame + 1;
    for (int i = 1; i <= frames; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(frames);
        InjectTouch(fingerId, TouchPhase::Moved, from + (to - from) * t);
        S().queue.back().applyAt = base + i;
    }
    InjectTouch(fingerId, TouchPhase::Ended, to);
    S().queue.back().applyAt = base + frames + 1;
}

// Held for one frame as with Tap: pressed in N + 1, released in N + 2. A key that is already held
// gets no new down flag but is released.
void Input::PressKey(KeyCode key) {
    InjectKey(key, true);
    InjectKey(key, false);
    S().queue.back().applyAt = S().frame + 2;
}

// Includes events scheduled for later frames, such as the rest of a drag, as well as text waiting
// for the next frame.
std::size_t Input::pendingEvents() { return S().queue.size() + S().textQueue.size(); }

}  // namespace engine
