// SDL's events as the engine sees them: keys (Escape and the device's back key as Escape),
// the mouse and several fingers in screen pixels with the origin at the lower-left, the
// window's size into Screen, focus, minimising and the close button into the frame loop.
// Events are made by hand; no display is needed.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Time.h"
#include "engine/loop/Player.h"
#include "engine/platform/SdlEventRouter.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"

namespace engine {
namespace {

// Writes both callbacks into one list, so a test can check the order of focus and pause calls
// against each other as well as how many there were.
struct FocusProbe : Component {
    std::vector<std::string> heard;
    void OnApplicationFocus(bool hasFocus) override { heard.push_back(hasFocus ? "focus" : "blur"); }
    void OnApplicationPause(bool paused) override { heard.push_back(paused ? "pause" : "resume"); }
};

// Input, Screen and Time hold static state that outlives a test, so the fixture resets them on
// both sides; the router is a new one each time. Tests follow one pattern: Route queues hand-made
// events, Input::BeginFrame turns them into that frame's state, then the state is read.
class SdlEventRouterTest : public ::testing::Test {
protected:
    // Window size and drawable size are equal here, so one window unit is one pixel until a test
    // sets another scale.
    void SetUp() override {
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        Input::Reset();
        Screen::Reset();
        router.SetWindowSize(640, 360, 640, 360);
    }
    void TearDown() override {
        Input::Reset();
        Screen::Reset();
        Time::Reset();
    }
    // The event is zeroed first, so fields a test leaves out are 0. The repeat flag is how SDL
    // marks the auto-repeat of a held key.
    static SDL_Event Key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    // A which of 0 stands for an ordinary mouse; SDL_TOUCH_MOUSEID marks a mouse event that SDL
    // derived from a finger.
    static SDL_Event Button(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        e.button.which = which;
        return e;
    }
    // SDL gives finger positions as fractions of the window from its top-left corner, not as
    // pixels.
    static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // For a size change data1 and data2 are the new width and height; the focus, minimise and
    // close events leave them at 0.
    static SDL_Event WindowEvent(Uint8 what, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.data1 = data1;
        e.window.data2 = data2;
        return e;
    }

    SdlEventRouter router;
};

TEST_F(SdlEventRouterTest, KeysMapToTheEngineCodesAndTheBackKeyIsEscape) {
    struct Case {
        SDL_Keycode sdl;
        KeyCode engine;
    };
    // Letters, digits and function keys are checked at both ends of their ranges, and F13, just
    // past the last one, must give None. Two SDL keys may share one engine code, as Return and the
    // keypad's Enter do.
    const Case cases[] = {
        {SDLK_ESCAPE, KeyCode::Escape}, {SDLK_AC_BACK, KeyCode::Escape}, {SDLK_a, KeyCode::A},
        {SDLK_z, KeyCode::Z},           {SDLK_0, KeyCode::Alpha0},        {SDLK_9, KeyCode::Alpha9},
        {SDLK_F1, KeyCode::F1},         {SDLK_F12, KeyCode::F12},         {SDLK_RETURN, KeyCode::Return},
        {SDLK_KP_ENTER, KeyCode::Return}, {SDLK_SPACE, KeyCode::Space},   {SDLK_BACKSPACE, KeyCode::Backspace},
        {SDLK_LEFT, KeyCode::LeftArrow}, {SDLK_UP, KeyCode::UpArrow},     {SDLK_PAGEDOWN, KeyCode::PageDown},
        {SDLK_LSHIFT, KeyCode::LeftShift}, {SDLK_RALT, KeyCode::RightAlt}, {SDLK_MENU, KeyCode::Menu},
        {SDLK_F13, KeyCode::None},      {SDLK_VOLUMEUP, KeyCode::None},
    };
    for (const Case& c : cases) EXPECT_EQ(SdlEventRouter::KeyFromSdl(c.sdl), c.engine) << SDL_GetKeyName(c.sdl);
}

TEST_F(SdlEventRouterTest, AKeyPressReachesTheInputHelpersOnceWhileHeld) {
    EXPECT_TRUE(router.Route(Key(SDL_KEYDOWN, SDLK_AC_BACK)));
    EXPECT_TRUE(router.Route(Key(SDL_KEYDOWN, SDLK_AC_BACK, true)));  // auto-repeat
    // The press and its auto-repeat were queued together and must still come out as a single
    // key-down.
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyDown("escape"));
    // A repeat in a later frame must not count as a new press: the key stays held, but GetKeyDown
    // is false.
    router.Route(Key(SDL_KEYDOWN, SDLK_AC_BACK, true));
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape)) << "a held key is one press";
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    router.Route(Key(SDL_KEYUP, SDLK_AC_BACK));
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    // A key without an engine code is refused, and nothing is left in the queue for the next
    // frame.
    EXPECT_FALSE(router.Route(Key(SDL_KEYDOWN, SDLK_VOLUMEUP)));
    EXPECT_EQ(Input::pendingEvents(), 0u);
}

TEST_F(SdlEventRouterTest, TheMouseIsInScreenPixelsFromTheLowerLeft) {
    router.Route(Button(SDL_MOUSEBUTTONDOWN, 100, 50));
    Input::BeginFrame();
    EXPECT_TRUE(Input::RawMouseButtonDown(0));
    // The row is flipped within 360 rows: 360 - 1 - 50 = 309.
    EXPECT_EQ(Input::RawMousePosition(), Vector2(100, 309));
    router.Route(Button(SDL_MOUSEBUTTONUP, 0, 359));
    router.Route(Button(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT));
    // The left release and the right press were queued together, yet they arrive in separate
    // frames. This first frame has the release at its own position; the press at (10, 10) waits
    // for the next BeginFrame.
    Input::BeginFrame();
    EXPECT_TRUE(Input::RawMouseButtonUp(0));
    EXPECT_EQ(Input::RawMousePosition(), Vector2(0, 0)) << "the bottom row is y = 0";
    Input::BeginFrame();
    EXPECT_TRUE(Input::RawMouseButtonDown(1));

    // A window drawn at twice its size in pixels.
    router.SetWindowSize(640, 360, 1280, 720);
    EXPECT_EQ(Screen::width(), 1280);
    // Scaled by two first, then flipped in pixels: x = 100 * 2 = 200, y = 720 - 1 - 50 * 2 = 619.
    EXPECT_EQ(router.ToScreen(100, 50), Vector2(200, 619));
}

TEST_F(SdlEventRouterTest, MouseEventsThatSdlMadeFromFingersAreLeftOut) {
    // The finger already arrives as a touch, so taking this event too would count one tap twice.
    EXPECT_FALSE(router.Route(Button(SDL_MOUSEBUTTONDOWN, 100, 50, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // Only preciseY is set, so the scroll delta must come from it and not from the whole-number y,
    // which stays 0.
    wheel.wheel.preciseY = -2.0f;
    EXPECT_TRUE(router.Route(wheel));
    Input::BeginFrame();
    EXPECT_FALSE(Input::RawMouseButton(0));
    EXPECT_FLOAT_EQ(Input::mouseScrollDelta().y, -2.0f);
}

TEST_F(SdlEventRouterTest, EachFingerIsATouchOfItsOwnWithTheLowestFreeId) {
    router.Route(Finger(SDL_FINGERDOWN, 7001, 0.25f, 0.5f));
    router.Route(Finger(SDL_FINGERDOWN, 7002, 0.75f, 0.0f));
    Input::BeginFrame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    // 0.25 * 640 = 160 across; 0.5 * 360 = 180 down, which flips to 360 - 1 - 180 = 179.
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(160, 179));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).position, Vector2(480, 359));
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);

    router.Route(Finger(SDL_FINGERMOTION, 7002, 0.5f, 0.5f));
    router.Route(Finger(SDL_FINGERUP, 7001, 0.25f, 0.5f));
    Input::BeginFrame();
    // A lifted finger is still listed in the frame where it ends, so its Ended phase can be seen.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(1).position, Vector2(320, 179));

    // The lifted finger's id is free again; a motion of a finger that is not down is nothing.
    router.Route(Finger(SDL_FINGERDOWN, 7003, 1.0f, 1.0f));
    // 7001 held id 0 and was lifted, so 7003 gets 0 although 7002 still holds 1.
    EXPECT_EQ(router.FingerOf(7003), 0);
    EXPECT_FALSE(router.Route(Finger(SDL_FINGERMOTION, 7001, 0.1f, 0.1f)));
    Input::BeginFrame();
    ASSERT_EQ(Input::touchCount(), 2);
    // The fractions 1.0 give x = 640 and y = -1, one pixel outside on each axis, and are clamped
    // to (639, 0). The new finger is at index 1 with id 0: the index of a touch is not its finger
    // id.
    EXPECT_EQ(Input::GetTouch(1).position, Vector2(639, 0)) << "kept on the screen";
    EXPECT_EQ(router.fingersDown(), 2u);
}

TEST_F(SdlEventRouterTest, ResizingSetsTheScreenAndTellsTheListeners) {
    std::vector<std::pair<int, int>> sizes;
    router.OnResized.Add([&](int w, int h) { sizes.emplace_back(w, h); });
    // Read after SetUp has set the first size, so only the resize event can account for a higher
    // revision.
    const auto revision = Screen::revision();
    EXPECT_TRUE(router.Route(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 900, 300)));
    EXPECT_EQ(Screen::width(), 900);
    EXPECT_EQ(Screen::height(), 300);
    EXPECT_EQ(Screen::safeArea().width, 900);
    EXPECT_GT(Screen::revision(), revision);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], std::make_pair(900, 300));
}

TEST_F(SdlEventRouterTest, FocusMinimisingAndTheCloseButtonReachTheFrameLoop) {
    Scene scene;
    Player player(scene);
    auto probe = scene.CreateObject("Probe")->AddComponent<FocusProbe>();
    router.SetPlayer(&player);
    int closes = 0;
    router.OnCloseRequested.Add([&] { ++closes; });

    // The second loss of focus changes nothing and must not be heard again: five events give four
    // callbacks.
    router.Route(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    router.Route(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    router.Route(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    router.Route(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    router.Route(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(probe->heard, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    EXPECT_FALSE(player.quitRequested());

    // SDL follows the closing of the last window with SDL_QUIT, so both arrive for one click on
    // the close button; the listeners must hear one request.
    router.Route(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    router.Route(quit);
    EXPECT_TRUE(player.quitRequested());
    EXPECT_EQ(player.exitCode(), 0);
    EXPECT_EQ(closes, 1);
    scene.Clear();
}

TEST_F(SdlEventRouterTest, TheCloseButtonKeepsAnExitCodeTheAppAlreadyChose) {
    Scene scene;
    Player player(scene);
    router.SetPlayer(&player);
    // The app quits first. The close that follows would by itself give code 0, as the test above
    // shows, and must not overwrite the 3.
    player.Quit(3);
    router.Route(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    EXPECT_EQ(player.exitCode(), 3);
}

TEST_F(SdlEventRouterTest, TextAndCompositionBecomeTextEventsInOrder) {
    auto text = [](const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
        return e;
    };
    // The start of the edit becomes the cursor of the composition event: 2 is the place after
    // "du".
    auto edit = [](const char* utf8, int start) {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        SDL_strlcpy(e.edit.text, utf8, sizeof(e.edit.text));
        e.edit.start = start;
        return e;
    };
    // Backspace and enter are text events only while something takes text; held backspace
    // repeats.
    EXPECT_TRUE(router.Route(Key(SDL_KEYDOWN, SDLK_BACKSPACE)));
    Input::BeginFrame();
    EXPECT_TRUE(Input::textEvents().empty());
    // From here on backspace and enter give text events as well as key events.
    Input::SetTextInputActive(true);
    ASSERT_TRUE(router.Route(edit("du", 2)));
    // An empty composition is passed on as an event of its own, not swallowed.
    ASSERT_TRUE(router.Route(edit("", 0)));
    ASSERT_TRUE(router.Route(text("读书")));
    // These are the first two bytes of a three-byte UTF-8 character. Each stray byte becomes one
    // U+FFFD, hence two of them in events[3].
    ASSERT_TRUE(router.Route(text("\xE8\xAF")));  // cut: replaced
    router.Route(Key(SDL_KEYDOWN, SDLK_BACKSPACE));
    router.Route(Key(SDL_KEYDOWN, SDLK_BACKSPACE, true));
    router.Route(Key(SDL_KEYDOWN, SDLK_RETURN));
    router.Route(Key(SDL_KEYDOWN, SDLK_RETURN, true));
    Input::BeginFrame();
    const auto& events = Input::textEvents();
    // Two compositions, two texts, two backspaces and one submit: the repeat of backspace counts,
    // the repeat of enter does not.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].kind, TextInputEvent::Kind::Composition);
    EXPECT_EQ(events[0].text, "du");
    EXPECT_EQ(events[0].cursor, 2);
    EXPECT_EQ(events[1].text, "");
    EXPECT_EQ(events[2].kind, TextInputEvent::Kind::Text);
    EXPECT_EQ(events[2].text, "读书");
    EXPECT_EQ(events[3].text, "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(events[4].kind, TextInputEvent::Kind::Backspace);
    EXPECT_EQ(events[5].kind, TextInputEvent::Kind::Backspace);
    EXPECT_EQ(events[6].kind, TextInputEvent::Kind::Submit);
    // The input string leaves compositions out and writes a backspace as \b and a submit as \n.
    EXPECT_EQ(Input::inputString(), "读书\xEF\xBF\xBD\xEF\xBF\xBD\b\b\n");
    EXPECT_TRUE(Input::GetKey(KeyCode::Backspace));  // the key itself as before
    // Text events last for one frame; the next BeginFrame starts with none.
    Input::BeginFrame();
    EXPECT_TRUE(Input::textEvents().empty());
    EXPECT_EQ(Input::inputString(), "");
}

}  // namespace
}  // namespace engine
