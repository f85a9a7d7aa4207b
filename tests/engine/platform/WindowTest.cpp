// The window on a private X server (Xvfb): it opens with a renderer, gives the Screen its size,
// draws its colour, takes a real pointer click and real keys (XTEST) into the input state,
// follows a resize, and its close button ends the frame loop. Frames are stepped on the
// simulated clock; the X server's events are awaited frame by frame, never by sleeping.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Time.h"
#include "engine/loop/Player.h"
#include "engine/platform/Window.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "tests/support/XServer.h"

namespace engine {
namespace {

// A real window runs against a private X server, with input going in through the server and pixels
// and sizes read back. SetUp starts the server before it opens the window, then attaches the
// window to the player, so that running a frame takes in the window's events and presents a
// picture. X events arrive at no fixed frame, so tests that depend on one step frames until a
// condition holds. Input, Screen and Time are global and are reset around a test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp here but TearDown still runs, so Window::Close must cope with a
        // window that was never opened.
        if (!x.Start()) GTEST_SKIP() << "no X server for the window tests: " << x.why();
        Time::Reset();
        Time::UseSimulatedClock(1.0 / 30.0);
        Input::Reset();
        Screen::Reset();
        WindowOptions options;
        options.width = 640;
        options.height = 360;
        options.clearColor = {0.2f, 0.4f, 0.6f, 1.0f};
        ASSERT_TRUE(window.Open(options)) << window.error();
        window.Attach(player);
    }
    void TearDown() override {
        window.Close();
        scene.Clear();
        Input::Reset();
        Screen::Reset();
        Time::Reset();
    }
    // Steps frames until done() (the X server's events arrive with some frame).
    bool FramesUntil(const std::function<bool()>& done, int max = 3000) {
        // The condition is tested before each frame, so stepping stops on the very frame that met
        // it. States that last one frame, such as GetKeyDown, can then still be read. It is called
        // once more for the result and must have no side effects.
        for (int i = 0; i < max && !done(); ++i) player.RunFrame();
        return done();
    }

    // The order of these members matters. They are destroyed in reverse: the window first, then
    // the player that refers to the scene, then the scene, and last the server the window was
    // connected to.
    testsupport::XServer x;
    Scene scene;
    Player player{scene};
    Window window;
};

TEST_F(WindowTest, OpensWithARendererAndGivesTheScreenItsSize) {
    EXPECT_TRUE(window.isOpen());
    EXPECT_FALSE(window.rendererName().empty());
    EXPECT_EQ(Screen::width(), 640);
    EXPECT_EQ(Screen::height(), 360);
    EXPECT_EQ(Screen::safeArea().height, 360);
    player.RunFrames(3);
    EXPECT_EQ(window.framesPresented(), 3);

    int w = 0, h = 0;
    auto pixels = window.ReadPixels(w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 360);
    ASSERT_EQ(pixels.size(), 640u * 360u * 4u);
    for (std::size_t i : {std::size_t{0}, pixels.size() / 2, pixels.size() - 4}) {
        // Rounds down to a multiple of 4, so that i is the red byte of a pixel.
        i -= i % 4;
        // The clear colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153.
        EXPECT_NEAR(pixels[i + 0], 51, 1);
        EXPECT_NEAR(pixels[i + 1], 102, 1);
        EXPECT_NEAR(pixels[i + 2], 153, 1);
    }
}

TEST_F(WindowTest, TheDrawHookDrawsOverTheClearedFrame) {
    window.SetDrawHook([](SDL_Renderer* r, int w, int h) {
        SDL_SetRenderDrawColor(r, 255, 0, 0, 255);
        // The height is h - h / 2 so that an odd h leaves no row bare: 361 gives a start of 180
        // and a height of 181. The renderer's y runs downwards.
        SDL_Rect lower{0, h / 2, w, h - h / 2};
        SDL_RenderFillRect(r, &lower);
    });
    int w = 0, h = 0;
    auto pixels = window.ReadPixels(w, h);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w) * h * 4);
    auto at = [&](int px, int py) { return &pixels[(static_cast<std::size_t>(py) * w + px) * 4]; };
    EXPECT_NEAR(at(10, 10)[0], 51, 1) << "the upper half keeps the clear colour";
    EXPECT_EQ(at(10, h - 10)[0], 255);
    EXPECT_EQ(at(10, h - 10)[2], 0);
}

TEST_F(WindowTest, ARealClickReachesTheInputAtItsPixel) {
    ASSERT_TRUE(FramesUntil([&] { return window.exposed(); })) << "the window never showed";
    int wx = 0, wy = 0;
    // The pointer is moved in the server's coordinates, so the window's own position is added to
    // the pixel aimed at.
    SDL_GetWindowPosition(window.sdlWindow(), &wx, &wy);
    ASSERT_TRUE(x.MovePointer(wx + 100, wy + 50));
    ASSERT_TRUE(x.Button(1, true));
    ASSERT_TRUE(FramesUntil([] { return Input::RawMouseButton(0); })) << "the press never arrived";
    EXPECT_EQ(Input::RawMousePosition(), Vector2(100, 309));
    ASSERT_TRUE(x.Button(1, false));
    EXPECT_TRUE(FramesUntil([] { return Input::RawMouseButtonUp(0); }));
}

TEST_F(WindowTest, RealKeysReachTheInputAndEscapeIsTheBackKey) {
    ASSERT_TRUE(FramesUntil([&] { return window.exposed(); })) << "the window never showed";
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window.sdlWindow(), &wx, &wy);
    // X can send keys to the window under the pointer, so the pointer is put over the middle of
    // the window first.
    ASSERT_TRUE(x.MovePointer(wx + 320, wy + 180));
    ASSERT_TRUE(x.Key(XK_Escape, true));
    ASSERT_TRUE(FramesUntil([] { return Input::GetKey(KeyCode::Escape); })) << "the key never arrived";
    EXPECT_TRUE(Input::GetKeyDown("escape"));
    ASSERT_TRUE(x.Key(XK_Escape, false));
    // Escape's release is sent before the A key. Once A has arrived, Escape must be up, which the
    // last check relies on.
    ASSERT_TRUE(x.Key(XK_a, true));
    ASSERT_TRUE(x.Key(XK_a, false));
    EXPECT_TRUE(FramesUntil([] { return Input::GetKeyDown(KeyCode::A); }));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
}

TEST_F(WindowTest, AResizeReachesTheScreen) {
    std::pair<int, int> told{0, 0};
    window.OnResized().Add([&](int w, int h) { told = {w, h}; });
    window.SetSize(900, 300);
    ASSERT_TRUE(FramesUntil([] { return Screen::width() == 900 && Screen::height() == 300; }))
        << Screen::width() << " x " << Screen::height();
    EXPECT_EQ(told, std::make_pair(900, 300));
    EXPECT_EQ(window.pixelWidth(), 900);
    player.RunFrame();
    int w = 0, h = 0;
    window.ReadPixels(w, h);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 300);
}

TEST_F(WindowTest, TheCloseButtonEndsTheFrameLoop) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = window.windowId();
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    // RunFrames returns how many frames it ran: the first one takes the close event, and the other
    // 99 are not run.
    EXPECT_EQ(player.RunFrames(100), 1);
    EXPECT_TRUE(player.quitRequested());
    EXPECT_EQ(player.exitCode(), 0);
}

TEST_F(WindowTest, DetachedTheWindowNoLongerPresents) {
    player.RunFrame();
    window.Detach();
    player.RunFrames(2);
    // The two frames after Detach still run but present nothing, so the count stays at the first
    // frame's 1.
    EXPECT_EQ(window.framesPresented(), 1);
}

}  // namespace
}  // namespace engine
