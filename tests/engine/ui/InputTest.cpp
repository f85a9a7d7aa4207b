// The input state: keys, mouse buttons and touches injected between frames, one press or
// release per key, button or finger per frame.
#include "UIFixture.h"

namespace {

using namespace uitest;

// Checks that injected input waits in a queue until a frame begins and is then turned into state
// that can be asked for. A single key, button or finger advances by one press or release per
// frame, so a quick tap cannot vanish between two frames, while different keys or fingers can
// change together. The tests inject first, begin a frame and then read. The last one covers the
// screen size and its safe area, which need no frame.
TEST_F(UITest, AKeyPressAndReleaseSpanTwoFrames) {
    Input::InjectKey(KeyCode::Escape, true);
    Input::InjectKey(KeyCode::Escape, false);
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey("escape"));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_TRUE(Input::anyKeyDown());
    // The release queued along with the press takes effect now. Down and up hold for one frame
    // only, as the next frame shows.
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
}

TEST_F(UITest, HeldKeysDriveTheAxes) {
    Input::InjectKey(KeyCode::LeftArrow, true);
    Input::InjectKey(KeyCode::W, true);
    // Two different keys do not wait for each other, so one frame applies both. An unknown axis or
    // key name throws instead of reading as zero or not pressed.
    Input::BeginFrame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), -1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1.0f);
    EXPECT_THROW(Input::GetAxis("Jump"), ArgumentError);
    EXPECT_THROW(Input::GetKey("hyperspace"), ArgumentError);
}

TEST_F(UITest, MouseStateAndMovement) {
    Input::InjectMouseMove({10, 20});
    // This frame sets the starting position, so the next one measures a movement of 15 - 10 = 5 on
    // the x axis.
    Input::BeginFrame();
    Input::InjectMouseMove({15, 30});
    Input::InjectMouseButton(1, true);
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), (Vector3{15, 30, 0}));
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 5.0f);
    EXPECT_THROW(Input::GetMouseButton(3), ArgumentOutOfRangeError);
}

TEST_F(UITest, TouchesFollowTheirPhasesAndSimulateTheMouse) {
    Input::InjectTouch(0, TouchPhase::Began, {100, 100});
    Input::InjectTouch(1, TouchPhase::Began, {300, 100});
    Input::InjectTouch(0, TouchPhase::Moved, {110, 100});
    Input::BeginFrame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{100, 100}));  // the move waits a frame
    // The first finger also acts as the left mouse button. The raw query leaves this simulation
    // out and reports that no real button is down.
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::RawMouseButton(0));
    // Finger 1 ends in the frame in which finger 0's delayed move arrives. An ended touch stays
    // listed for that frame and is gone in the next, when the count drops to 1 and index 1 throws.
    Input::InjectTouch(1, TouchPhase::Ended, {300, 100});
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{10, 0}));
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Ended);
    Input::BeginFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::mousePosition(), (Vector3{110, 100, 0}));
    EXPECT_THROW(Input::GetTouch(1), IndexError);
}

TEST_F(UITest, ScreenSizeAndSafeArea) {
    Screen::SetResolution(2400, 1080);
    EXPECT_EQ(Screen::width(), 2400);
    EXPECT_EQ(Screen::safeArea(), (Rect{0, 0, 2400, 1080}));
    Screen::SetSafeArea({80, 0, 2240, 1080});
    // Setting the resolution keeps a safe area that still fits: 80 + 2240 = 2320 is within 2400.
    // At 1280 wide it does not fit, so the safe area becomes the full screen again.
    Screen::SetResolution(2400, 1080);
    EXPECT_EQ(Screen::safeArea().x, 80.0f);
    Screen::SetResolution(1280, 720);  // the old safe area no longer fits
    EXPECT_EQ(Screen::safeArea(), (Rect{0, 0, 1280, 720}));
    EXPECT_THROW(Screen::SetResolution(0, 720), ArgumentOutOfRangeError);
    EXPECT_THROW(Screen::SetSafeArea({0, 0, 2000, 720}), ArgumentOutOfRangeError);
}

}  // namespace
