// The loading screen's bar, labels and download panel, on a frame loop with the Scheduler on
// the simulated clock, over a template built like the app's loading screen.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "engine/skeletal/Armature.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "shell/core/Scheduler.h"
#include "shell/ui/UILayerManager.h"
#include "shell/update/SplashLoadingUpdateUnit.h"
#include "shell/update/SplashLoadingView.h"

namespace {

using engine::Ref;
using engine::SceneObject;
using ResUpdate::SplashLoadingUpdateUnit;
using ResUpdate::SplashLoadingView;

// Counts how often an event is raised, so a test can tell one completion from none or several. The
// delegate is bound to this object's address, so the object must stay where it is while the event
// can still be raised.
struct Completion {
    int count = 0;
    void On() { ++count; }
    engine::Delegate<void()> cb() { return engine::Delegate<void()>::Bind<&Completion::On>(this); }
};

class SplashViewTest : public ::testing::Test {
protected:
    // The clock is put on fixed steps of 1/30 s before anything is created, so results don't
    // depend on how fast the machine runs. The closing frame runs with the two components in place
    // and before a test builds its view, and the tests then reach both through their static
    // instance.
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        engine::Screen::Reset();
        starter = scene.CreateObject("Starter");
        starter->AddComponent<Framework::UILayerManager>();
        starter->AddComponent<Framework::Scheduler>();
        player.RunFrame();
    }
    void TearDown() override {
        // The scene goes first, while the simulated clock and screen its objects ran with are
        // still set; only then are the globals put back for the next test.
        scene.Clear();
        engine::Screen::Reset();
        engine::Time::Reset();
    }

    // The loading screen's hierarchy; a path in `omit` is left out.
    Ref<SceneObject> MakeScreen(const std::set<std::string>& omit = {}) {
        auto root = scene.CreateUIObject("Open");
        auto add = [&](const std::string& path, const Ref<SceneObject>& parent, const char* kind) -> Ref<SceneObject> {
            // Matching is on the whole path, so "Txt_Progress" and "UpdateProgress/Txt_Progress"
            // can be left out separately although both objects get the same name.
            if (omit.count(path)) return {};
            // For a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole
            // path becomes the name.
            auto name = path.substr(path.rfind('/') + 1);
            auto o = scene.CreateUIObject(name, parent);
            if (std::string(kind) == "image") o->AddComponent<engine::Image>();
            if (std::string(kind) == "text") o->AddComponent<engine::Text>();
            if (std::string(kind) == "armature") o->AddComponent<engine::skeletal::Armature>();
            return o;
        };
        for (const char* p : {"Bitmap 4_1", "Bitmap 2_1", "Img_Progress"}) add(p, root, "image");
        for (const char* p : {"Txt_Progress", "Txt_Version", "Txt_ResVersion", "Txt_Content"}) add(p, root, "text");
        add("regeng", root, "armature");
        auto unit = add("UpdateProgress", root, "object");
        // An omitted parent comes back as an empty Ref, and its children are then skipped too:
        // omitting "UpdateProgress" removes the whole panel.
        if (unit) {
            add("UpdateProgress/Img_Progress", unit, "image");
            add("UpdateProgress/Txt_Progress", unit, "text");
            auto layout = add("UpdateProgress/Layout", unit, "object");
            if (layout) {
                add("UpdateProgress/Layout/Txt_Speed", layout, "text");
                add("UpdateProgress/Layout/Txt_DownloadSize", layout, "text");
            }
        }
        return root;
    }
    static std::string TextOf(const Ref<SceneObject>& root, const std::string& path) {
        return root->Find(path)->GetComponent<engine::Text>()->text();
    }
    static float FillOf(const Ref<SceneObject>& root, const std::string& path) {
        return root->Find(path)->GetComponent<engine::Image>()->fillAmount();
    }
    // Frames until the bar stops ticking; the number of frames in which it moved.
    int TicksUntilDone(SplashLoadingView& view, const Ref<SceneObject>& root) {
        int moved = 0;
        // The limit of 200 frames ends the loop if the bar never stops. It leaves room for a full
        // run of 51 moving frames.
        for (int i = 0; i < 200 && view.IsProgressing(); ++i) {
            const float before = view.GetPercent();
            player.RunFrame();
            // Only frames that changed the percentage count, so a last frame that merely ends the
            // tick would not add to the result.
            if (view.GetPercent() != before) ++moved;
        }
        (void)root;
        return moved;
    }

    // Declared first and so destroyed last: the capture still covers messages logged while the
    // player and the scene are torn down. The player is built on the scene and has to follow it.
    engine::LogCapture log;
    engine::Scene scene;
    engine::Player player{scene};
    Ref<SceneObject> starter;
};

TEST_F(SplashViewTest, AFullBarTakesFiftyOneTicksAndReachesOneHundred) {
    auto root = MakeScreen();
    auto view = std::make_shared<SplashLoadingView>(root);
    EXPECT_EQ(TextOf(root, "Txt_Progress"), "0%");
    EXPECT_EQ(view->layer(), Framework::UILayerManager::instance->GetLayer(Framework::UILayerName::View));
    EXPECT_TRUE(view->armatureComponent());
    ASSERT_TRUE(view->updateUnit());
    Completion done;
    view->EventProgressCompleted.AddListener(done.cb());

    view->SetProgress(3, 3);
    // Progress is reported as running straight after the call, before any frame has moved the bar.
    EXPECT_TRUE(view->IsProgressing());
    EXPECT_EQ(TicksUntilDone(*view, root), 51) << "fifty steps of 0.02 in 32-bit floats stay below 1";
    // Exact float equality holds because the last step lands on the target itself instead of
    // adding another 0.02.
    EXPECT_EQ(view->GetPercent(), 1.0f);
    EXPECT_EQ(TextOf(root, "Txt_Progress"), "100%");
    EXPECT_EQ(FillOf(root, "Img_Progress"), 1.0f);
    EXPECT_EQ(done.count, 1);
    // Ten more frames would show a tick that kept running and raised the event again.
    player.RunFrames(10);
    EXPECT_EQ(done.count, 1);
}

TEST_F(SplashViewTest, TwoThirdsTakeThirtyFourTicksAndShowSixtySix) {
    auto root = MakeScreen();
    auto view = std::make_shared<SplashLoadingView>(root);
    view->SetProgress(2, 3);
    EXPECT_EQ(view->toPercent(), 2.0f / 3.0f);
    // 33 steps of 0.02 come to about 0.66, still short of 0.6667, so the 34th step closes the gap.
    EXPECT_EQ(TicksUntilDone(*view, root), 34);
    EXPECT_EQ(view->GetPercent(), 2.0f / 3.0f);
    // The label cuts the fraction off instead of rounding: 66.67 shows as 66%.
    EXPECT_EQ(TextOf(root, "Txt_Progress"), "66%");
}

TEST_F(SplashViewTest, FiveTicksShowNinePercent) {
    auto root = MakeScreen();
    auto view = std::make_shared<SplashLoadingView>(root);
    view->SetProgress(1, 1);
    player.RunFrames(5);
    EXPECT_EQ(TextOf(root, "Txt_Progress"), "9%") << "five 32-bit steps of 0.02 are 0.099999994";
}

// A lower target must neither pull the bar back nor leave a waiter hanging: the event is still
// raised, although the bar has nothing to travel.
TEST_F(SplashViewTest, ABarAheadOfItsTargetStaysAndRaisesOnce) {
    auto root = MakeScreen();
    auto view = std::make_shared<SplashLoadingView>(root);
    view->SetProgress(9, 10);
    TicksUntilDone(*view, root);
    ASSERT_EQ(view->GetPercent(), 0.9f);
    Completion done;
    // The listener is added after the run to 0.9 has finished, so the count covers only the second
    // SetProgress.
    view->EventProgressCompleted.AddListener(done.cb());
    view->SetProgress(2, 3);
    EXPECT_TRUE(view->IsProgressing());
    player.RunFrame();
    EXPECT_FALSE(view->IsProgressing()) << "the tick stops at the next frame";
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(view->GetPercent(), 0.9f) << "the bar only moves forward";
    EXPECT_EQ(TextOf(root, "Txt_Progress"), "90%");
    player.RunFrames(5);
    EXPECT_EQ(done.count, 1);
    // A finished counter may have been removed from the list already or still be in it marked as
    // unused; either shows that the tick has ended.
    EXPECT_TRUE(Framework::Scheduler::instance->frameCounters().empty() ||
                Framework::Scheduler::instance->frameCounters().front().IsUnuse());
}

TEST_F(SplashViewTest, VersionsContentAndTheBarFrame) {
    auto root = MakeScreen();
    auto view = std::make_shared<SplashLoadingView>(root);
    view->SetVersion("1.2.0", "1.2.0.3");
    EXPECT_EQ(TextOf(root, "Txt_Version"), "App: v1.2.0");
    EXPECT_EQ(TextOf(root, "Txt_ResVersion"), "Res: v1.2.0.3");
    view->SetContent("初始化底层模块中...");
    EXPECT_EQ(TextOf(root, "Txt_Content"), "初始化底层模块中...");
    view->EnableProgress(false);
    for (const char* p : {"Bitmap 4_1", "Bitmap 2_1", "Img_Progress", "Txt_Content"})
        EXPECT_FALSE(root->Find(p)->activeSelf()) << p;
    // The percentage label is not part of the frame that EnableProgress switches, so it stays
    // visible while the bar and the content text are hidden.
    EXPECT_TRUE(root->Find("Txt_Progress")->activeSelf());
    view->EnableProgress(true);
    for (const char* p : {"Bitmap 4_1", "Bitmap 2_1", "Img_Progress", "Txt_Content"})
        EXPECT_TRUE(root->Find(p)->activeSelf()) << p;
}

TEST_F(SplashViewTest, AMissingChildIsNamedWhenFirstUsed) {
    auto root = MakeScreen({"Txt_Progress", "Txt_ResVersion", "UpdateProgress"});
    std::shared_ptr<SplashLoadingView> view;
    ASSERT_NO_THROW(view = std::make_shared<SplashLoadingView>(root)) << "making the view uses no child yet";
    try {
        view->SetVersion("1.0", "1.0.1");
        FAIL() << "no error";
    } catch (const engine::NullReferenceError& e) {
        EXPECT_STREQ(e.what(), "SplashLoadingView: the template has no \"Txt_ResVersion\" with a Text");
    }
    // The view hands out an update unit even without its panel in the template; the error comes
    // only when the unit is used.
    EXPECT_THROW(view->updateUnit()->SetActive(true), engine::NullReferenceError);
    try {
        view->updateUnit()->SetProgress(1, 2);
        FAIL() << "no error";
    } catch (const engine::NullReferenceError& e) {
        EXPECT_STREQ(e.what(), "SplashLoadingUpdateUnit: the template has no \"UpdateProgress\"");
    }

    // The bar's tick reports once and stops.
    view->SetProgress(1, 1);
    // The missing label is met inside the tick, where the error goes to the log instead of to the
    // caller of SetProgress. Five frames leave time for repeated reports if the tick did not stop
    // after the first.
    player.RunFrames(5);
    EXPECT_FALSE(view->IsProgressing());
    int reports = 0;
    for (const auto& m : log.Lines())
        if (m.text.find("SplashLoadingView: the template has no \"Txt_Progress\" with a Text") != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);
}

TEST_F(SplashViewTest, ADroppedViewLeavesNoTickBehind) {
    auto root = MakeScreen();
    auto view = std::make_shared<SplashLoadingView>(root);
    view->SetProgress(1, 1);
    // The view is dropped before its first tick, with a full run still ahead of it. The frames
    // that follow must leave no counter in use.
    view.reset();
    player.RunFrames(3);
    for (const auto& c : Framework::Scheduler::instance->frameCounters()) EXPECT_TRUE(c.IsUnuse());
}

class DownloadPanelTest : public SplashViewTest {
protected:
    void SetUp() override {
        SplashViewTest::SetUp();
        root = MakeScreen();
        panel = root->Find("UpdateProgress");
        // The unit is built on the panel itself, so paths in these tests start below
        // "UpdateProgress". No view is involved; the tests call the unit directly and move the
        // clock by hand.
        unit = std::make_shared<SplashLoadingUpdateUnit>(panel);
    }
    std::string Speed() { return TextOf(panel, "Layout/Txt_Speed"); }
    std::string Size() { return TextOf(panel, "Layout/Txt_DownloadSize"); }

    Ref<SceneObject> root, panel;
    std::shared_ptr<SplashLoadingUpdateUnit> unit;
};

TEST_F(DownloadPanelTest, SpeedChangesAtMostEveryHalfSecond) {
    unit->Reset();
    engine::Time::AdvanceSimulated(0.3);
    unit->SetProgress(1024, 4096);
    EXPECT_EQ(Size(), "1KB/4KB");
    EXPECT_EQ(Speed(), "") << "not half a second yet";
    EXPECT_EQ(FillOf(panel, "Img_Progress"), 0.25f) << "the bar jumps at once";
    EXPECT_EQ(TextOf(panel, "Txt_Progress"), "25%");

    engine::Time::AdvanceSimulated(0.3);
    unit->SetProgress(3072, 4096);
    EXPECT_EQ(Size(), "3KB/4KB");
    // The measuring span starts at Reset, and the call at 0.3 s did not restart it: 3072 / 0.6 =
    // 5120 bytes per second, which is 5KB with 1024 bytes to the KB. Measured from the earlier
    // call's 1024 bytes, it would be lower.
    EXPECT_EQ(Speed(), "5KB/S") << "3072 bytes over 0.6 s";

    engine::Time::AdvanceSimulated(0.3);
    unit->SetProgress(4000, 4096);
    // 4000 / 1024 = 3.906, shown with one decimal. Only 0.3 s have passed since the speed was last
    // written, so that text stays.
    EXPECT_EQ(Size(), "3.9KB/4KB");
    EXPECT_EQ(Speed(), "5KB/S") << "the byte text changed, the speed text did not";
}

TEST_F(DownloadPanelTest, NoProgressShowsZeroBytesPerSecond) {
    unit->Reset();
    engine::Time::AdvanceSimulated(0.5);
    unit->SetProgress(0, 2048);
    EXPECT_EQ(Speed(), "0B/S");
    engine::Time::AdvanceSimulated(0.5);
    unit->SetProgress(1024, 2048);
    engine::Time::AdvanceSimulated(0.5);
    unit->SetProgress(1024, 2048);
    // Speed counts the bytes since its last update, not since the start; an average over the whole
    // download would still be above zero here.
    EXPECT_EQ(Speed(), "0B/S") << "the same byte count half a second later";
    EXPECT_EQ(Size(), "1KB/2KB");
}

TEST_F(DownloadPanelTest, TheBarOnlyMovesForwardUntilItIsReset) {
    unit->SetActive(true);
    unit->SetProgress(3000, 4000);
    EXPECT_EQ(TextOf(panel, "Txt_Progress"), "75%");
    // The download starts again from its first byte (the server would not continue it).
    unit->SetProgress(1000, 4000);
    EXPECT_EQ(FillOf(panel, "Img_Progress"), 0.75f);
    EXPECT_EQ(TextOf(panel, "Txt_Progress"), "75%");
    // 1000 is below 1024 and stays in bytes, while 4000 becomes 3.9KB.
    EXPECT_EQ(Size(), "1000B/3.9KB") << "the bytes are told as they are";
    unit->SetProgress(3500, 4000);
    // 3500 / 4000 = 0.875, cut to 87%. The bar moves again because this is above the 0.75 it was
    // holding.
    EXPECT_EQ(TextOf(panel, "Txt_Progress"), "87%") << "past where it stood, it moves on";
    unit->Reset();
    unit->SetProgress(1000, 4000);
    EXPECT_EQ(TextOf(panel, "Txt_Progress"), "25%") << "a reset starts afresh";
}

TEST_F(DownloadPanelTest, HidingResetsAndNothingToFetchShowsZero) {
    unit->SetActive(true);
    unit->SetProgress(512, 1024);
    EXPECT_EQ(TextOf(panel, "Txt_Progress"), "50%");
    unit->SetActive(false);
    EXPECT_FALSE(panel->activeSelf());
    // Hiding clears the bar as well, so the 50% of this download cannot hold back the next one,
    // which the forward-only rule would otherwise do.
    EXPECT_EQ(FillOf(panel, "Img_Progress"), 0.0f);
    EXPECT_EQ(TextOf(panel, "Txt_Progress"), "0%");
    // 0 / 0 is not a number in floating point, so an empty download needs its own answer: 0%.
    unit->SetProgress(0, 0);
    EXPECT_EQ(TextOf(panel, "Txt_Progress"), "0%") << "a total of 0 shows an empty bar";
    EXPECT_EQ(Size(), "0B/0B");
}

}  // namespace
