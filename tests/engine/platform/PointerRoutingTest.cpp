// SDL's mouse and finger events, routed into the engine, become pointer events of the UI's
// event system: each finger a pointer of its own (two buttons held by two fingers at once),
// the mouse's left button a click at the pixel SDL names, on the frames the loop runs.
#include <gtest/gtest.h>

#include "engine/loop/Player.h"
#include "engine/platform/SdlEventRouter.h"
#include "tests/engine/ui/UIFixture.h"

namespace uitest {
namespace {

class PointerRoutingTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Time::UseSimulatedClock(1.0 / 30.0);
        router.SetWindowSize(1920, 1080, 1920, 1080);
        auto canvas = MakeCanvas();
        left = MakeImage("Left", Ref<SceneObject>(&canvas->gameObject()), {200, 200}, {-400, 0});
        right = MakeImage("Right", Ref<SceneObject>(&canvas->gameObject()), {200, 200}, {400, 0});
        left->gameObject().AddComponent<Recorder>(&log);
        right->gameObject().AddComponent<Recorder>(&log);
        MakeEventSystem();
        player.RunFrame();
    }
    static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static SDL_Event Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // The events of the window coordinates' centre of each image, top-left origin.
    static constexpr float kLeftX = (960.0f - 400.0f) / 1920.0f, kRightX = (960.0f + 400.0f) / 1920.0f, kMidY = 0.5f;

    engine::SdlEventRouter router;
    engine::Player player{scene};
    Ref<Image> left, right;
};

TEST_F(PointerRoutingTest, TwoFingersHoldTwoButtonsAsPointersOfTheirOwn) {
    router.Route(Finger(SDL_FINGERDOWN, 501, kLeftX, kMidY));
    router.Route(Finger(SDL_FINGERDOWN, 502, kRightX, kMidY));
    player.RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"Left:enter", "Left:down", "Right:enter", "Right:down"}));
    log.clear();

    router.Route(Finger(SDL_FINGERUP, 502, kRightX, kMidY));
    player.RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"Right:up", "Right:click", "Right:exit"})) << "the left finger still holds";
    EXPECT_EQ(right->gameObject().GetComponent<Recorder>()->lastPointer, 1);
    log.clear();

    router.Route(Finger(SDL_FINGERUP, 501, kLeftX, kMidY));
    player.RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"Left:up", "Left:click", "Left:exit"}));
    EXPECT_EQ(left->gameObject().GetComponent<Recorder>()->lastPointer, 0);
}

TEST_F(PointerRoutingTest, AMouseClickLandsOnThePixelSdlNames) {
    // Window row 540 of 1080 is screen row 539: inside the right image (rows 440 to 640).
    router.Route(Mouse(SDL_MOUSEBUTTONDOWN, 1360, 540));
    router.Route(Mouse(SDL_MOUSEBUTTONUP, 1360, 540));
    player.RunFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"Right:enter", "Right:down", "Right:up", "Right:click"}));
    EXPECT_EQ(right->gameObject().GetComponent<Recorder>()->lastPointer, engine::PointerEventData::kMouseLeft);

    // Beside both images nothing is hit.
    log.clear();
    router.Route(Mouse(SDL_MOUSEBUTTONDOWN, 960, 100));
    router.Route(Mouse(SDL_MOUSEBUTTONUP, 960, 100));
    player.RunFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"Right:exit"}));
}

}  // namespace
}  // namespace uitest
