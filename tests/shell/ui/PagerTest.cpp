// The paged slider and its tabs on a real canvas with the engine's event system, input injected
// through the engine's input (a finger dragged and tapped over frames), tweens and the frame
// loop on the simulated clock, the pager built from an object template as content builds it.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/scene/BindingsScene.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"
#include "engine/script/Stack.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UITemplates.h"
#include "shell/ui/BindingsUI.h"
#include "shell/ui/HorizonalSliderComponent.h"
#include "shell/ui/PageUnit.h"
#include "shell/ui/Tab.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/LuaEval.h"

namespace {

using engine::Ref;
using engine::SceneObject;
using engine::Vector2;
using Framework::HorizonalSliderComponent;
using Framework::PageUnit;
using Framework::Tab;

// A page that writes its hooks into a shared trace ("focus 2", "unfocus 0", ...).
class TracePage : public PageUnit {
public:
    // Points to the fixture's list and does not own it. It is null until MakePage sets it, which
    // happens after the component has been added.
    std::vector<std::string>* trace = nullptr;
    int index = 0;

protected:
    // The four hooks write down the order in which they run, and the tests compare that order as a
    // whole.
    void OnFocus() override { Note("focus"); }
    void OnUnFocus() override { Note("unfocus"); }
    void OnShow() override { Note("show"); }
    void OnHide() override { Note("hide"); }

private:
    void Note(const char* what) {
        // A hook may run before the test has set the pointer; such a call is not noted.
        if (trace) trace->push_back(std::string(what) + " " + std::to_string(index));
    }
};

// A pager 400 x 300: pages 400 x 240 above a tab row whose two templates stand 40 apart.
std::string PagerTemplate(const std::string& drop = "") {
    // Writes one child with a comma after it, or nothing if its name is the one to drop. Dropping
    // a name removes it wherever it occurs, so "Select" disappears from both tabs, and a dropped
    // parent takes its children along.
    auto node = [&](const std::string& name, const std::string& body) {
        return name == drop ? std::string() : "{\"name\": \"" + name + "\", " + body + "},";
    };
    // The two looks differ in size and colour. The inactive "End" child closes the list, because
    // each real child ends in a comma and JSON allows none after the last entry.
    auto tab = [&](const std::string& name, float x) {
        return node(name, "\"rect\": {\"sizeDelta\": [24, 24], \"anchoredPosition\": [" + std::to_string(x) +
                              ", 0]}, \"children\": [" +
                              node("Select", "\"rect\": {\"sizeDelta\": [24, 24]}, \"components\": [{\"type\": \"Image\", "
                                             "\"color\": [1, 0.6, 0.1, 1]}]") +
                              node("UnSelect", "\"rect\": {\"sizeDelta\": [16, 16]}, \"components\": [{\"type\": \"Image\", "
                                               "\"color\": [0.7, 0.7, 0.7, 1]}]") +
                              "{\"name\": \"End\", \"active\": false}]");
    };
    // Pages is 240 high around y 30 and Progress 60 high around y -120, so they cover -90 to 150
    // and -150 to -90 and together fill the 300 of the pager. The tests aim their touches by these
    // numbers.
    std::string json = R"({"version": 1, "root": {"name": "Pager", "rect": {"sizeDelta": [400, 300]},
        "components": [{"type": "Image", "color": [0.95, 0.95, 0.9, 1]}, {"type": "RectMask2D"},
                       {"type": "HorizonalSliderComponent"}],
        "children": [)" +
                       node("Pages", R"("rect": {"sizeDelta": [400, 240], "anchoredPosition": [0, 30]})") +
                       node("Progress", "\"rect\": {\"sizeDelta\": [400, 60], \"anchoredPosition\": [0, -120]}, "
                                        "\"children\": [" +
                                            tab("Tab_1", -20) + tab("Tab_2", 20) + "{\"name\": \"End\", \"active\": false}]") +
                       R"({"name": "End", "active": false}]}})";
    return json;
}

class PagerTest : public ::testing::Test {
protected:
    // Resets the engine's global state before building the canvas. Tests with several cases clear
    // the scene and call this again for each one, so it must also work in the middle of a test.
    void SetUp() override {
        engine::Time::Reset();
        // With a simulated clock the frames do not depend on the speed of the machine, so a
        // tween's progress after a given number of frames can be checked exactly.
        engine::Time::UseSimulatedClock(1.0 / 64.0);
        engine::Screen::Reset();
        engine::Screen::SetResolution(1280, 720);
        engine::Input::Reset();
        engine::Tweens::KillAll();
        // The kinds must be registered before a template is used, as it names its components by
        // strings such as "Image" and "HorizonalSliderComponent".
        engine::ui::RegisterTemplateComponents();
        engine::ui::RegisterComponentKinds();
        Framework::RegisterUIComponentKinds();
        player.SetTargetFrameRate(64);  // 1/64 s per frame: exact in binary
        auto canvasObject = scene.CreateUIObject("Canvas");
        canvas = canvasObject->AddComponent<engine::Canvas>();
        // Touches reach the pages through this raycaster and the event system below, so the tests
        // take the same route as a real finger.
        canvasObject->AddComponent<engine::GraphicRaycaster>();
        es = scene.CreateObject("EventSystem")->AddComponent<engine::EventSystem>();
        player.RunFrame();
    }
    void TearDown() override {
        // The objects go before the tweens and input are reset, so the next test finds no snap
        // still running and no finger still down.
        scene.Clear();
        engine::Tweens::KillAll();
        engine::Input::Reset();
        engine::Screen::Reset();
        engine::Time::Reset();
    }

    // A pager from the template (with one child left out) under the canvas.
    Ref<HorizonalSliderComponent> MakePager(const std::string& drop = "") {
        // The template is kept in the fixture so that it lives as long as the pager, unless a test
        // lets it go on purpose.
        tpl = engine::ObjectTemplate::Parse(PagerTemplate(drop), "Pager.prefab");
        auto root = tpl->Instantiate(Ref<SceneObject>(&canvas->gameObject()));
        return root->GetComponent<HorizonalSliderComponent>();
    }
    Ref<TracePage> MakePage(int index) {
        // The page starts under the canvas and not under the pager, so moving it into the
        // container is left to AddPage.
        auto o = scene.CreateUIObject("Page" + std::to_string(index), Ref<SceneObject>(&canvas->gameObject()));
        o->rectTransform()->SetSizeDelta({400, 240});
        o->rectTransform()->SetAnchoredPosition({999, 5});  // put in place by AddPage, its y kept
        o->AddComponent<engine::Image>()->SetColor({0.3f * static_cast<float>(index), 0.5f, 0.8f, 1.0f});
        auto page = o->AddComponent<TracePage>();
        page->trace = &trace;
        page->index = index;
        return page;
    }
    Ref<HorizonalSliderComponent> PagerWithPages(int n) {
        auto pager = MakePager();
        for (int i = 0; i < n; ++i) pager->AddPage(MakePage(i));
        // Adding a page hides it, which runs its hook; those notes are dropped so that a test sees
        // just what it causes itself.
        trace.clear();
        return pager;
    }
    float PagesX(const Ref<HorizonalSliderComponent>& p) { return p->pagesTransform()->anchoredPosition().x; }
    // The screen point of a canvas position (the canvas covers the screen at scale 1).
    static Vector2 Screen(Vector2 canvasPos) { return Vector2{640.0f, 360.0f} + canvasPos; }
    // A finger dragged over the page area by dx pixels in `frames` moves, released, then the
    // snap played out.
    void DragBy(float dx, int frames = 4, float fromX = 0.0f) {
        // One frame is for the press, `frames` for the moves and one for the release: 6 for the
        // default of 4. The snap needs 13 more frames, so call Settle before reading an end
        // position.
        engine::Input::Drag(Screen({fromX, 30}), Screen({fromX + dx, 30}), frames);
        player.RunFrames(frames + 2);
    }
    // 20 frames of 1/64 s are about 0.31 s, longer than the snap's 0.2 s.
    void Settle() { player.RunFrames(20); }
    // Checks both objects, so a tab showing both looks or neither of them fails as well.
    bool Looks(const Ref<Tab>& tab, bool selected) {
        return tab->selectObject()->activeSelf() == selected && tab->unSelectObject()->activeSelf() == !selected;
    }

    // Collects log lines so that tests can demand silence, or exactly one warning.
    engine::LogCapture log;
    engine::Scene scene;
    // Refers to the scene above, which must therefore be declared first.
    engine::Player player{scene};
    std::shared_ptr<engine::ObjectTemplate> tpl;
    Ref<engine::Canvas> canvas;
    Ref<engine::EventSystem> es;
    std::vector<std::string> trace;
};

TEST_F(PagerTest, TheTemplateGivesPageWidthTabRowAndHiddenTabTemplates) {
    auto pager = PagerWithPages(3);
    ASSERT_TRUE(pager);
    EXPECT_EQ(pager->pageWidth(), 400.0f);
    // Pages alone select nothing: the index stays at -1 until one is chosen.
    EXPECT_EQ(pager->SelectIndex(), -1);
    // The container moves left to show later pages, so the last of n pages is at -(n - 1) times
    // the width: -(3 - 1) * 400 = -800.
    EXPECT_EQ(pager->minPositionX(), -800.0f);
    EXPECT_EQ(pager->maxPositionX(), 0.0f);
    // The message is built just when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
    auto progress = pager->progressTransform();
    // The two template tabs are hidden and serve as patterns; the visible tabs are further
    // objects, one for each page.
    EXPECT_FALSE(progress->Find("Tab_1")->gameObject().activeSelf());
    EXPECT_FALSE(progress->Find("Tab_2")->gameObject().activeSelf());
    ASSERT_EQ(pager->tabs().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& page = pager->pages()[static_cast<std::size_t>(i)];
        EXPECT_EQ(page->transform().parent().Get(), pager->pagesTransform().Get());
        // Each page stands one width to the right of the one before, and its y of 5 from MakePage
        // is kept.
        EXPECT_EQ(page->gameObject().rectTransform()->anchoredPosition(), (Vector2{400.0f * static_cast<float>(i), 5.0f}));
        EXPECT_FALSE(page->IsShowing()) << "a page is hidden when it is added";
        EXPECT_FALSE(page->IsFocusing());
        const auto& tab = pager->tabs()[static_cast<std::size_t>(i)];
        EXPECT_EQ(tab->Index(), i);
        EXPECT_TRUE(tab->gameObject().activeSelf());
        EXPECT_TRUE(Looks(tab, false)) << "a new tab shows its unselected look";
        // The templates stand at -20 and 20, which gives a spacing of 40 around 0, so three tabs
        // are at -40, 0 and 40.
        EXPECT_EQ(tab->gameObject().rectTransform()->anchoredPosition(), (Vector2{40.0f * static_cast<float>(i - 1), 0.0f}));
    }
    // Adding the same page again changes nothing.
    pager->AddPage(pager->pages()[1]);
    EXPECT_EQ(pager->pages().size(), 3u);
    // With three pages the last valid index is 2. One too many throws instead of being clamped.
    EXPECT_THROW(pager->SetSelectIndex(3), engine::ArgumentError);
    EXPECT_THROW(pager->AddPage({}), engine::NullReferenceError);
}

TEST_F(PagerTest, AFourthPageLaysTheTabsOutSymmetricallyOneSpacingApart) {
    auto pager = PagerWithPages(3);
    // Added later than the others, so the existing tabs have to move as well: the first goes from
    // -40 to -60.
    pager->AddPage(MakePage(3));
    ASSERT_EQ(pager->tabs().size(), 4u);
    // Four tabs have no middle one, so they stand half a spacing off the centre: (i - 1.5) * 40.
    const float expected[] = {-60.0f, -20.0f, 20.0f, 60.0f};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(pager->tabs()[i]->gameObject().rectTransform()->anchoredPosition(), (Vector2{expected[i], 0.0f})) << i;
    EXPECT_EQ(pager->minPositionX(), -1200.0f);
}

// Drags of three pages by a share of the page width (negative: to the left), from a page.
struct DragCase {
    const char* name;
    int fromPage;
    // Each value is measured from where the finger went down, not from the value before it, so 0
    // means back at the start.
    std::vector<float> moves;  // finger x offsets in page widths, one drag through them
    int endPage;
    float lowestX;   // the container's extreme during the drag
};

TEST_F(PagerTest, DragsEndOnePageFurtherInTheirDirectionWithinTheEnds) {
    // The page nearest to the container is taken, then one more in the direction of the drag,
    // within the ends. At -0.1 the nearest is 0 and the end page 1; at -0.6 the container is at
    // -240, the nearest is 1 and the end page 2. A drag back to its start has no direction and
    // stays on the nearest.
    const DragCase cases[] = {
        {"a tenth to the left from page 0", 0, {-0.1f}, 1, -40.0f},
        {"six tenths to the left: page 1 nearest at release", 0, {-0.6f}, 2, -240.0f},
        {"a tenth to the right from page 2", 2, {0.1f}, 1, -800.0f},
        {"right on page 0: clamped at 0", 0, {0.3f}, 0, 0.0f},
        {"left on the last page: clamped", 2, {-0.3f}, 2, -800.0f},
        {"out and back to the start: nearest page only", 1, {-0.3f, 0.0f}, 1, -520.0f},
        {"a page and a half to the left", 0, {-1.5f}, 2, -600.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown runs once for the whole test, so each case clears the scene and builds the
        // canvas anew by hand.
        scene.Clear();
        SetUp();
        auto pager = PagerWithPages(3);
        pager->SetSelectIndex(c.fromPage);
        // Puts the container in place without a snap, so the drag begins from an exact position.
        pager->JumpToSelectPage();
        ASSERT_EQ(PagesX(pager), -400.0f * static_cast<float>(c.fromPage));
        trace.clear();
        const Vector2 start = Screen({0, 30});
        engine::Input::InjectTouch(0, engine::TouchPhase::Began, start);
        player.RunFrame();
        // Begins at the resting position, so a drag to the right reports that position as its
        // lowest.
        float lowest = PagesX(pager);
        for (float m : c.moves) {
            // In steps, as a finger moves.
            for (int s = 1; s <= 4; ++s) {
                // For -0.6 the four offsets are -60, -120, -180 and -240 pixels, each added to the
                // start. A value of 0 puts all four on the start itself.
                engine::Input::InjectTouch(0, engine::TouchPhase::Moved,
                                           start + Vector2{400.0f * m * static_cast<float>(s) / 4.0f, 0.0f});
                player.RunFrame();
                // The limits are checked in every frame, since a container that overshoots and is
                // pulled back at release would pass a check at the end.
                EXPECT_LE(PagesX(pager), pager->maxPositionX());
                EXPECT_GE(PagesX(pager), pager->minPositionX());
                lowest = std::min(lowest, PagesX(pager));
            }
        }
        EXPECT_TRUE(pager->isDragging());
        if (c.moves.back() == 0.0f) {
            EXPECT_EQ(PagesX(pager), -400.0f * static_cast<float>(c.fromPage));
        }
        // Lifts at the point of the last move, so the release adds no movement of its own.
        engine::Input::InjectTouch(0, engine::TouchPhase::Ended, start + Vector2{400.0f * c.moves.back(), 0.0f});
        player.RunFrame();
        EXPECT_FALSE(pager->isDragging());
        // The page is decided at the release, before the snap has moved the container there.
        EXPECT_EQ(pager->SelectIndex(), c.endPage);
        EXPECT_EQ(lowest, c.lowestX);
        Settle();
        EXPECT_EQ(PagesX(pager), -400.0f * static_cast<float>(c.endPage));
        EXPECT_TRUE(pager->pages()[static_cast<std::size_t>(c.endPage)]->IsFocusing());
        for (std::size_t i = 0; i < 3; ++i) {
            // Exactly one page may have the focus and exactly one tab the selected look, so the
            // others are checked too.
            EXPECT_EQ(pager->pages()[i]->IsFocusing(), static_cast<int>(i) == c.endPage) << i;
            EXPECT_TRUE(Looks(pager->tabs()[i], static_cast<int>(i) == c.endPage)) << i;
        }
        EXPECT_FALSE(pager->isSnapping());
    }
}

TEST_F(PagerTest, TappingTabTwoSelectsAtOnceSnapsInAFifthOfASecondThenFocuses) {
    auto pager = PagerWithPages(3);
    pager->SetSelectIndex(0);
    pager->JumpToSelectPage();
    // A jump focuses the page at once. No page was selected before, so there is no "unfocus" in
    // front of it.
    ASSERT_EQ(trace, (std::vector<std::string>{"focus 0"}));
    trace.clear();
    const auto& tabs = pager->tabs();
    ASSERT_TRUE(Looks(tabs[0], true));

    // The finger goes down on tab 2 (at x 40 of the tab row) in the next frame, up in the one after.
    engine::Input::Tap(Screen({40, -120}));
    player.RunFrame();
    EXPECT_EQ(pager->SelectIndex(), 0) << "a press alone selects nothing";
    player.RunFrame();
    EXPECT_EQ(pager->SelectIndex(), 2);
    EXPECT_EQ(trace, (std::vector<std::string>{"unfocus 0"})) << "the previous page is unfocused at the tap";
    EXPECT_TRUE(Looks(tabs[2], true));
    EXPECT_TRUE(Looks(tabs[0], false));
    EXPECT_TRUE(Looks(tabs[1], false));
    EXPECT_TRUE(pager->isSnapping());
    // The tap starts the snap but the container has not moved yet; its first step comes with the
    // next frame.
    EXPECT_EQ(PagesX(pager), 0.0f);

    // 0.2 s is 12.8 frames of 1/64 s: on its way after 12, there (and page 2 focused) after 13.
    player.RunFrames(12);
    // 12 of 12.8 frames are done, so the container is close to -800 but not there. The page must
    // not have the focus yet, because that waits for the arrival.
    EXPECT_LT(PagesX(pager), -700.0f);
    EXPECT_GT(PagesX(pager), -800.0f);
    EXPECT_FALSE(pager->pages()[2]->IsFocusing());
    EXPECT_EQ(trace, (std::vector<std::string>{"unfocus 0"}));
    // 13 frames are about 0.203 s and so pass the end of the snap, which lands exactly on the page
    // and not a little beside it.
    player.RunFrame();
    EXPECT_EQ(PagesX(pager), -800.0f);
    EXPECT_EQ(trace, (std::vector<std::string>{"unfocus 0", "focus 2"}));
    EXPECT_FALSE(pager->isSnapping());
}

TEST_F(PagerTest, ADragOverAPageButtonThatTakesThePressStillPages) {
    auto pager = PagerWithPages(3);
    pager->SetSelectIndex(0);
    pager->JumpToSelectPage();
    // A button on page 0 takes presses (its own click trigger).
    auto button = scene.CreateUIObject("Card", Ref<SceneObject>(&pager->pages()[0]->gameObject()));
    // 200 by 120 in the middle of the page, where DragBy puts its finger down, so the press lands
    // on the card first.
    button->rectTransform()->SetSizeDelta({200, 120});
    button->AddComponent<engine::Image>();
    int clicks = 0;
    struct Counter {
        int* n;
        void On(const engine::ValueList&) { ++*n; }
    } counter{&clicks};
    // The listener keeps the address of the counter on this test's stack, so no click may be sent
    // once the test has returned.
    Framework::ClickTrigger::Get(engine::Ref<engine::Transform>(&button->transform()))
        ->AddClickListener(Framework::trigger::HostCallback::Bind<&Counter::On>(&counter), std::nullopt);

    DragBy(-60.0f);
    // 60 of 400 units is less than half a page, so page 0 is still the nearest and the direction
    // adds one.
    EXPECT_EQ(pager->SelectIndex(), 1);
    Settle();
    EXPECT_EQ(PagesX(pager), -400.0f);
    EXPECT_EQ(clicks, 0) << "the drag took the press from the card";
    // A tap on the card is the card's, and pages nothing.
    pager->SetSelectIndex(0);
    pager->JumpToSelectPage();
    engine::Input::Tap(Screen({0, 30}));
    // One frame for the finger going down, one for it coming up, and one to spare.
    player.RunFrames(3);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pager->SelectIndex(), 0);
}

TEST_F(PagerTest, ScreenPixelsAreTurnedIntoCanvasUnitsAtEachDrag) {
    // The window grows to twice the size and the canvas scales with it: a drag of 120 pixels
    // is 60 units, less than half a page, and a tenth of a page is 80 pixels.
    auto pager = PagerWithPages(3);
    pager->SetSelectIndex(0);
    pager->JumpToSelectPage();
    // The pager was made at scale 1, so a ratio worked out then and kept would be wrong from here
    // on.
    engine::Screen::SetResolution(2560, 1440);
    canvas->SetScaleFactor(2.0f);
    engine::Canvas::ForceUpdateCanvases();
    // The fixture's Screen() is made for 1280 by 720, so raw pixels are used: the middle is at
    // (1280, 720) and 60 pixels above it are 30 units, the middle of the pages.
    engine::Input::InjectTouch(0, engine::TouchPhase::Began, {1280, 780});
    player.RunFrame();
    engine::Input::InjectTouch(0, engine::TouchPhase::Moved, {1160, 780});
    player.RunFrame();
    // One pixel is 1 / 2 of a unit, so the 120 pixels moved are 60 units.
    EXPECT_EQ(pager->ScreenUnit2uiUnit(), 0.5f);
    EXPECT_EQ(PagesX(pager), -60.0f);
    engine::Input::InjectTouch(0, engine::TouchPhase::Ended, {1160, 780});
    player.RunFrame();
    Settle();
    EXPECT_EQ(pager->SelectIndex(), 1);
    EXPECT_EQ(PagesX(pager), -400.0f);
}

TEST_F(PagerTest, APagerDrawnAtHalfSizeStillFollowsTheFinger) {
    auto pager = PagerWithPages(3);
    pager->SetSelectIndex(0);
    pager->JumpToSelectPage();
    // The scale is on the pager and not on the canvas, so the ratio has to take the pager's own
    // size on screen into account.
    pager->transform().SetLocalScale({0.5f, 0.5f, 1.0f});
    // The pages area at (0, 30) of the pager is 15 pixels above the screen's middle now.
    engine::Input::InjectTouch(0, engine::TouchPhase::Began, Screen({0, 15}));
    player.RunFrame();
    engine::Input::InjectTouch(0, engine::TouchPhase::Moved, Screen({-50, 15}));
    player.RunFrame();
    // At half size one pixel covers 1 / 0.5 = 2 of the pager's units.
    EXPECT_EQ(pager->ScreenUnit2uiUnit(), 2.0f);
    EXPECT_EQ(PagesX(pager), -100.0f) << "50 pixels are 100 of the pager's units";
    engine::Input::InjectTouch(0, engine::TouchPhase::Ended, Screen({-50, 15}));
    player.RunFrame();
    Settle();
    EXPECT_EQ(pager->SelectIndex(), 1);
}

TEST_F(PagerTest, ASecondFingerNeitherMovesNorEndsTheDrag) {
    auto pager = PagerWithPages(3);
    pager->SetSelectIndex(0);
    pager->JumpToSelectPage();
    engine::Input::InjectTouch(0, engine::TouchPhase::Began, Screen({100, 30}));
    player.RunFrame();
    engine::Input::InjectTouch(0, engine::TouchPhase::Moved, Screen({40, 30}));
    player.RunFrame();
    // Finger 0 went from x 100 to 40, which is 60 to the left.
    ASSERT_EQ(PagesX(pager), -60.0f);
    // Finger 1 lands on the pages, slides far to the right and lifts.
    engine::Input::InjectTouch(1, engine::TouchPhase::Began, Screen({-100, 30}));
    player.RunFrame();
    // 250 pixels to the right would push the container against its upper limit if this finger
    // counted.
    engine::Input::InjectTouch(1, engine::TouchPhase::Moved, Screen({150, 30}));
    player.RunFrame();
    EXPECT_EQ(PagesX(pager), -60.0f);
    engine::Input::InjectTouch(1, engine::TouchPhase::Ended, Screen({150, 30}));
    player.RunFrame();
    EXPECT_TRUE(pager->isDragging()) << "the second finger's release is not the drag's end";
    engine::Input::InjectTouch(0, engine::TouchPhase::Moved, Screen({-20, 30}));
    player.RunFrame();
    // Finger 0 is now at -20, which is 120 from its own press at 100. The drag goes on from there
    // as if the other finger had not been.
    EXPECT_EQ(PagesX(pager), -120.0f);
    engine::Input::InjectTouch(0, engine::TouchPhase::Ended, Screen({-20, 30}));
    player.RunFrame();
    Settle();
    EXPECT_EQ(pager->SelectIndex(), 1);
    EXPECT_EQ(PagesX(pager), -400.0f);
}

TEST_F(PagerTest, APageDestroyedByItsContentLeavesThePagerWorking) {
    auto pager = PagerWithPages(3);
    pager->SetSelectIndex(0);
    pager->JumpToSelectPage();
    // The page goes without the pager being told, as happens when content destroys its own object,
    // so the pager still has a place for it in its list.
    engine::Scene::DestroyImmediate(Ref<SceneObject>(&pager->pages()[1]->gameObject()));
    // Turns to the destroyed page itself, where there is nothing left to focus.
    DragBy(-60.0f);
    Settle();
    EXPECT_EQ(pager->SelectIndex(), 1);
    EXPECT_EQ(PagesX(pager), -400.0f) << "its place is kept";
    pager->OnTabClick(2);
    Settle();
    // Page 2 stays at two widths and does not move up into the gap.
    EXPECT_EQ(PagesX(pager), -800.0f);
    EXPECT_TRUE(pager->pages()[2]->IsFocusing());
}

TEST_F(PagerTest, ANewDragStopsTheSnapAndStartsFromWhereTheContainerIs) {
    auto pager = PagerWithPages(3);
    pager->SetSelectIndex(0);
    pager->JumpToSelectPage();
    pager->OnTabClick(2);
    // About half of the snap's 13 frames, so the container is well between the pages; the two
    // ASSERTs make sure of it.
    player.RunFrames(6);
    const float mid = PagesX(pager);
    ASSERT_LT(mid, 0.0f);
    ASSERT_GT(mid, -800.0f);
    engine::Input::InjectTouch(0, engine::TouchPhase::Began, Screen({0, 30}));
    player.RunFrame();
    EXPECT_FALSE(pager->isSnapping());
    const float held = PagesX(pager);
    // The snap may take one more step in the frame of the press, so the position may be lower than
    // the one read before it.
    EXPECT_LE(held, mid);
    EXPECT_GT(held, -800.0f);
    // Longer than a whole snap takes, so one that was only paused or started again would show.
    player.RunFrames(20);
    EXPECT_EQ(PagesX(pager), held) << "held: the snap was stopped";
    // The focus comes with the arrival, and this snap was stopped before it.
    EXPECT_FALSE(pager->pages()[2]->IsFocusing());
    engine::Input::InjectTouch(0, engine::TouchPhase::Ended, Screen({0, 30}));
    player.RunFrame();
    Settle();
    // Released where it was pressed: no page further, the snap to the selected page again.
    EXPECT_EQ(pager->SelectIndex(), 2) << "selected at the tap, not changed by a still finger";
    EXPECT_EQ(PagesX(pager), -800.0f);
    EXPECT_TRUE(pager->pages()[2]->IsFocusing());
}

TEST_F(PagerTest, PageHooksRunOnlyWhenTheirStateChanges) {
    // Used without a pager, so the trace holds just what these calls cause.
    auto page = MakePage(7);
    EXPECT_TRUE(page->IsShowing());
    EXPECT_FALSE(page->IsFocusing());
    // Both calls ask for the state the page is already in, so no hook runs.
    page->Show();
    page->UnFocus();
    EXPECT_TRUE(trace.empty());
    page->Hide();
    page->Hide();
    // Focusing works on a hidden page: being shown and having the focus are two separate states.
    page->Focus();
    page->Focus();
    page->UnFocus();
    page->Show();
    EXPECT_EQ(trace, (std::vector<std::string>{"hide 7", "focus 7", "unfocus 7", "show 7"}));
}

TEST_F(PagerTest, DestroyingThePagerStopsTheSnapAndLetsGoOfTriggerAndTabs) {
    auto pager = PagerWithPages(3);
    pager->SetSelectIndex(0);
    pager->JumpToSelectPage();
    // The pager listens for drags through the trigger on its own object. That object survives
    // below, so the trigger can be asked whether the listeners are gone.
    auto drag = Framework::DragTrigger::Get(engine::Ref<engine::Transform>(&pager->transform()));
    EXPECT_EQ(drag->hostBeginListeners().size(), 1u);
    auto tab = pager->tabs()[1];
    EXPECT_EQ(tab->EventClickCallback.Count(), 1u);
    // Taken now, because the pager cannot be asked for its container once it is destroyed.
    auto pagesObject = Ref<SceneObject>(&pager->pagesTransform()->gameObject());
    pager->OnTabClick(2);
    player.RunFrames(4);
    const float mid = PagesX(pager);
    // Destroys the component and leaves its object, so the pages, tabs and trigger live on.
    // Listeners left behind would then call a pager that is gone.
    engine::Scene::DestroyImmediate(engine::Ref<engine::Component>(pager.Get()));
    player.RunFrames(20);
    EXPECT_EQ(pagesObject->rectTransform()->anchoredPosition().x, mid) << "the snap was killed";
    EXPECT_EQ(drag->hostBeginListeners().size(), 0u);
    EXPECT_EQ(drag->hostDragListeners().size(), 0u);
    EXPECT_EQ(drag->hostEndListeners().size(), 0u);
    EXPECT_EQ(tab->EventClickCallback.Count(), 0u);
    // The pages and tabs stay; a tap on a tab reaches nobody.
    EXPECT_TRUE(tab);
    engine::Input::Tap(Screen({0, -120}));
    player.RunFrames(3);
    // "unfocus 0" comes from the tab click before the pager was destroyed. "focus 2" is missing
    // because the snap did not arrive, and the last tap adds nothing.
    EXPECT_EQ(trace, (std::vector<std::string>{"focus 0", "unfocus 0"}));
}

// A template without one of its children: one warning naming the pager and the child; the pager
// takes pages, drags and taps as far as it can.
struct MissingCase {
    // The name handed to the template as the child to leave out.
    const char* child;
    // The path as the warning must write it, with its quotes.
    const char* named;
    std::size_t tabs;
    // False when there is no container that could be moved.
    bool slides;
};

TEST_F(PagerTest, ATemplateMissingAChildIsReportedOnceAndThePagerGoesOn) {
    // Without Tab_1 there is no pattern to copy and so no tabs; without Tab_2 just the spacing is
    // lost. "Select" and "UnSelect" are missing from both templates, yet the one warning names
    // Tab_1's.
    const MissingCase cases[] = {
        {"Pages", "\"Pages\"", 3, false},
        {"Progress", "\"Progress\"", 0, true},
        {"Tab_1", "\"Progress/Tab_1\"", 0, true},
        {"Tab_2", "\"Progress/Tab_2\"", 3, true},
        {"Select", "\"Progress/Tab_1/Select\"", 3, true},
        {"UnSelect", "\"Progress/Tab_1/UnSelect\"", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        scene.Clear();
        SetUp();
        // Cleared after SetUp, so every line counted below comes from the pager.
        log.Clear();
        auto pager = MakePager(c.child);
        ASSERT_TRUE(pager);
        for (int i = 0; i < 3; ++i) pager->AddPage(MakePage(i));
        // Three pages were added, so a warning given for each page would show as more than one
        // line.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].type, engine::LogType::Warning);
        EXPECT_NE(log.Lines()[0].text.find("HorizonalSliderComponent"), std::string::npos) << log.Lines()[0].text;
        EXPECT_NE(log.Lines()[0].text.find(c.named), std::string::npos) << log.Lines()[0].text;
        EXPECT_EQ(pager->tabs().size(), c.tabs);
        if (std::string(c.child) == "Tab_2") {
            // Tab_1 stands at -20 and is 24 wide; one width further left is -20 - 24 = -44.
            EXPECT_EQ(pager->tabs()[0]->gameObject().rectTransform()->anchoredPosition(), (Vector2{-44.0f, 0.0f}))
                << "spaced by the width of Tab_1";
        }
        // A drag and a tab tap (or its page selected by hand) do not fail.
        pager->SetSelectIndex(0);
        pager->JumpToSelectPage();
        DragBy(-60.0f);
        Settle();
        // Without a container to move the swipe still turns one page.
        EXPECT_EQ(pager->SelectIndex(), 1);
        // PagesX reads the container, which the first case does not have.
        if (c.slides) {
            EXPECT_EQ(PagesX(pager), -400.0f);
        }
        if (c.tabs) {
            pager->OnTabClick(2);
            Settle();
            EXPECT_EQ(pager->SelectIndex(), 2);
            EXPECT_TRUE(pager->pages()[2]->IsFocusing());
            EXPECT_TRUE(pager->tabs()[2]->IsSelected());
        }
        // Turning pages by drag and by tab must not repeat the warning or add another one.
        EXPECT_EQ(log.Lines().size(), 1u) << log.Lines().back().text;
    }
}

TEST_F(PagerTest, TabCopiesOutliveTheTemplateThatWasLoaded) {
    auto pager = MakePager();
    // Let go before the first page is added, so the tabs have to be made without the template.
    tpl.reset();  // whoever loaded the template let it go
    for (int i = 0; i < 2; ++i) pager->AddPage(MakePage(i));
    ASSERT_EQ(pager->tabs().size(), 2u);
    EXPECT_TRUE(pager->tabs()[1]->selectObject());
    EXPECT_TRUE(log.Lines().empty());
}

// The script surface: a lesson's home screen written in Lua builds its tab page from the
// template, listens to its pages and turns them.
class PagerScriptTest : public PagerTest {
protected:
    void SetUp() override {
        // The base builds the scene and registers the component kinds first; the bindings are
        // added on top of that.
        PagerTest::SetUp();
        engine::BindScene(lua);
        engine::ui::BindUI(lua);
        Framework::BindUI(lua);
    }
    void Run(const std::string& code) { lua.DoString(code, "=lesson"); }
    std::string Eval(const std::string& expr) { return testsupport::LuaEval(lua, expr); }
    void SetGlobal(const char* name, const Ref<SceneObject>& o) {
        // Scripts get the transform and not the object, which is why the Lua code goes through
        // pagerNode.gameObject to reach components.
        engine::script::Push(lua.L(), engine::Ref<engine::Transform>(&o->transform()));
        lua_setglobal(lua.L(), name);
    }

    // A member of the derived class, so it is destroyed before the scene in the base class.
    engine::script::LuaState lua;
};

TEST_F(PagerScriptTest, ALessonBuildsItsTabPageAndHearsPagesTurn) {
    tpl = engine::ObjectTemplate::Parse(PagerTemplate(), "TabPage.prefab");
    auto root = tpl->Instantiate(Ref<SceneObject>(&canvas->gameObject()));
    SetGlobal("pagerNode", root);
    for (int i = 0; i < 3; ++i) {
        // These are plain objects without a page component; the script's AddPage takes such a node
        // and gives back its page.
        auto o = scene.CreateUIObject("Lesson" + std::to_string(i), Ref<SceneObject>(&canvas->gameObject()));
        o->rectTransform()->SetSizeDelta({400, 240});
        o->AddComponent<engine::Image>();
        SetGlobal(("lesson" + std::to_string(i)).c_str(), o);
    }
    // The listeners are added after AddPage, so the hiding on arrival is not logged. A listener
    // may be given a self value and a table of extra arguments, or neither. SetSelectIndex with
    // true jumps, so page 0 has the focus before the script ends and without a frame.
    Run(R"(
        log = {}
        local home = {name = 'home'}
        slider = Framework.HorizonalSliderComponent.Get(pagerNode)
        same = slider == Framework.HorizonalSliderComponent.Get(pagerNode)
        byKind = pagerNode.gameObject:GetComponent("HorizonalSliderComponent") == slider
        for i, node in ipairs({lesson0, lesson1, lesson2}) do
            local page = slider:AddPage(node)
            page:AddFocusListener(function(self, tag) log[#log + 1] = self.name .. ' focus ' .. tag end, home, {'p' .. (i - 1)})
            page:AddUnFocusListener(function() log[#log + 1] = 'unfocus ' .. (i - 1) end)
            page:AddHideListener(function() log[#log + 1] = 'hide ' .. (i - 1) end)
            page:AddShowListener(function() log[#log + 1] = 'show ' .. (i - 1) end)
        end
        slider:AddFocusListener(function(self, index) log[#log + 1] = self.name .. ' turned to ' .. index end, home)
        count, first = slider.pageCount, slider.SelectIndex
        slider:SetSelectIndex(0, true)
        firstFocused = slider:GetPage(0).IsFocusing
        pageIsUnit = Framework.PageUnit.Get(lesson1) == slider:GetPage(1)
    )");
    EXPECT_EQ(Eval("same"), "true");
    EXPECT_EQ(Eval("byKind"), "true");
    EXPECT_EQ(Eval("count .. ',' .. first"), "3,-1");
    EXPECT_EQ(Eval("firstFocused"), "true");
    EXPECT_EQ(Eval("pageIsUnit"), "true");
    // The page's own listener runs before the slider's, and neither a show nor a hide is logged
    // for the turn.
    EXPECT_EQ(Eval("table.concat(log, '|')"), "home focus p0|home turned to 0");

    // Without the second argument the container snaps: the old page loses the focus at once and
    // the new one gets it in the 13th frame, as with a tap on a tab.
    Run("log = {} slider:SetSelectIndex(2)");
    EXPECT_EQ(Eval("slider.SelectIndex"), "2");
    EXPECT_EQ(Eval("table.concat(log, '|')"), "unfocus 0");
    player.RunFrames(12);
    EXPECT_EQ(Eval("table.concat(log, '|')"), "unfocus 0");
    player.RunFrame();
    EXPECT_EQ(Eval("table.concat(log, '|')"), "unfocus 0|home focus p2|home turned to 2");
    EXPECT_EQ(root->transform().Find("Pages")->gameObject().rectTransform()->anchoredPosition().x, -800.0f);

    // A finger swipe is heard the same way.
    Run("log = {}");
    // To the right from page 2, so the swipe goes back to page 1.
    engine::Input::Drag(Screen({0, 30}), Screen({60, 30}), 4);
    player.RunFrames(6);
    Settle();
    EXPECT_EQ(Eval("slider.SelectIndex"), "1");
    EXPECT_EQ(Eval("table.concat(log, '|')"), "unfocus 2|home focus p1|home turned to 1");

    // Errors of the pager reach the host as Lua errors, for an index past the end, a negative one
    // and a nil page. The selected index is not touched by them.
    EXPECT_THROW(Run("slider:SetSelectIndex(3)"), engine::script::LuaError);
    EXPECT_THROW(Run("slider:GetPage(-1)"), engine::script::LuaError);
    EXPECT_THROW(Run("slider:AddPage(nil)"), engine::script::LuaError);
    EXPECT_EQ(Eval("slider.SelectIndex"), "1");
}

// A tab page as it looks on screen, drawn off-screen by the software renderer and checked
// against an expected image (tests/shell/ui/golden, QB_UPDATE_GOLDEN=1 rewrites it): held in the
// middle of a drag from page 0 towards page 1, the pager's mask shows the right part of page 0
// and the left part of page 1 and nothing of page 2, and the second tab has the selected look.
TEST_F(PagerTest, ATabPageHeldInTheMiddleOfADrag) {
    engine::Screen::SetResolution(200, 150);
    canvas->SetScaleFactor(0.4f);  // the 400 x 300 pager is 160 x 120 pixels
    engine::OffscreenTarget target(200, 150);
    engine::FrameRenderer drawer(target.renderer());
    engine::Canvas::ForceUpdateCanvases();
    auto back = scene.CreateUIObject("Back", Ref<SceneObject>(&canvas->gameObject()));
    // 500 by 375 units at a scale of 0.4 are 200 by 150 pixels, which fills the whole target.
    back->rectTransform()->SetSizeDelta({500, 375});
    back->AddComponent<engine::Image>()->SetColor({0.2f, 0.25f, 0.35f, 1.0f});
    // First among its siblings, so it is drawn behind the pager.
    back->transform().SetAsFirstSibling();
    auto pager = MakePager();
    const engine::Color colours[] = {{0.95f, 0.55f, 0.5f, 1.0f}, {0.5f, 0.8f, 0.55f, 1.0f}, {0.5f, 0.6f, 0.95f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        auto page = MakePage(i);
        page->GetComponent<engine::Image>()->SetColor(colours[i]);
        // Takes back the y of 5 from MakePage so that each page fills the container exactly.
        page->gameObject().rectTransform()->SetAnchoredPosition({0, 0});
        // A card in the middle of each page, and a bar along its left edge.
        auto card = scene.CreateUIObject("Card", Ref<SceneObject>(&page->gameObject()));
        card->rectTransform()->SetSizeDelta({160, 120});
        card->AddComponent<engine::Image>()->SetColor({1.0f, 1.0f, 0.9f, 1.0f});
        auto bar = scene.CreateUIObject("Edge", Ref<SceneObject>(&page->gameObject()));
        bar->rectTransform()->SetSizeDelta({30, 240});
        // 30 wide around -185 covers -200 to -170, the left edge of a page 400 wide.
        bar->rectTransform()->SetAnchoredPosition({-185, 0});
        bar->AddComponent<engine::Image>()->SetColor({0.15f, 0.15f, 0.2f, 1.0f});
        pager->AddPage(page);
    }
    pager->SetSelectIndex(0);
    pager->JumpToSelectPage();
    // Six tenths of a page to the left (96 pixels at this scale), held.
    const Vector2 start{150.0f, 87.0f};
    // The point (150, 87) is 12 pixels above the middle of the screen, the container's 30 units at
    // 0.4, and far enough right for 96 pixels of drag to stay on the pager.
    engine::Input::InjectTouch(0, engine::TouchPhase::Began, start);
    player.RunFrame();
    for (int s = 1; s <= 4; ++s) {
        engine::Input::InjectTouch(0, engine::TouchPhase::Moved, start - Vector2{24.0f * static_cast<float>(s), 0.0f});
        player.RunFrame();
    }
    // Four steps of 24 pixels are 96, divided by 0.4 that is 240 units. The scale has no exact
    // binary form, so a little rounding is allowed.
    ASSERT_FLOAT_EQ(PagesX(pager), -240.0f);
    // At -240 the container is past the half page at -200, so page 1 is already selected during
    // the drag and its tab has the selected look.
    ASSERT_EQ(pager->SelectIndex(), 1);
    // No release is sent, so the picture is of the held state: the last 160 units of page 0 are 64
    // pixels and the first 240 of page 1 are 96.
    drawer.DrawFrame();
    qbtest::RgbaImage img{target.width(), target.height(), target.Pixels()};
    EXPECT_TRUE(qbtest::MatchesImage(img, std::string(QB_SOURCE_DIR) + "/tests/shell/ui/golden/tab_page_mid_drag.png"));
}

// The demo's widget template, from the demo's built bundle, as the lessons' home screen
// instantiates it.
TEST_F(PagerTest, TheDemoTabPageTemplateMakesAWorkingPager) {
    auto bundle = engine::AssetBundle::LoadFromFile(std::string(QB_SOURCE_DIR) + "/demo/app/Res/ui_common.ab");
    ASSERT_TRUE(bundle);
    // A failed ASSERT returns from the test at once; the destructor unloads the bundle on that way
    // out too.
    struct Unload {
        std::shared_ptr<engine::AssetBundle> b;
        ~Unload() { b->Unload(true); }
    } unload{bundle};
    tpl = bundle->LoadAsset<engine::ObjectTemplate>("Assets/Tovik/Res/UI/Widgets/TabPage.prefab");
    ASSERT_TRUE(tpl);
    auto root = tpl->Instantiate(Ref<SceneObject>(&canvas->gameObject()));
    auto pager = root->GetComponent<HorizonalSliderComponent>();
    ASSERT_TRUE(pager);
    EXPECT_TRUE(root->GetComponent<engine::RectMask2D>());
    for (int i = 0; i < 3; ++i) pager->AddPage(MakePage(i));
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
    EXPECT_EQ(pager->pageWidth(), 1040.0f);
    ASSERT_EQ(pager->tabs().size(), 3u);
    // Shows that the template's reference to a picture in the bundle was followed into the copied
    // tab.
    EXPECT_TRUE(pager->tabs()[1]->selectObject()->GetComponent<engine::Image>()->sprite()) << "the tab dot's picture";
    // The dots stand 56 apart around 0. The sign of -0.0 does not matter, as it compares equal to
    // 0.
    EXPECT_EQ(pager->tabs()[0]->gameObject().rectTransform()->anchoredPosition(), (Vector2{-56.0f, -0.0f}));
    EXPECT_EQ(pager->tabs()[2]->gameObject().rectTransform()->anchoredPosition(), (Vector2{56.0f, 0.0f}));
    // Tab 2 sits at (56, -240) of the pager, in the middle of the screen.
    engine::Input::Tap(Screen({56, -240}));
    // One frame for the press and one for the release, which is when the tab is selected.
    player.RunFrames(2);
    EXPECT_EQ(pager->SelectIndex(), 2);
    EXPECT_TRUE(Looks(pager->tabs()[2], true));
    Settle();
    // Page 2 of a pager 1040 wide is at -2 * 1040 = -2080.
    EXPECT_EQ(PagesX(pager), -2080.0f);
}

}  // namespace
