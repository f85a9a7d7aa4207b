// The parental gate as a person meets it: its layout for phones, tablets and notched screens,
// the two shape textures, questions and answers through its buttons, Escape and the close
// button, exactly one callback per gate whatever the order of events, one gate at a time, and
// the gate drawn over the blurred frame (an expected image, tests/shell/native/golden;
// QB_UPDATE_GOLDEN=1 rewrites it).
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/BlurPass.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Graphics.h"
#include "engine/render/OffscreenPresenter.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "shell/native/ParentShopGateResources.h"
#include "tests/shell/native/NativeTestSupport.h"
#include "tests/support/ImageCompare.h"

namespace {

using Tovik::ParentShopGate;

// Counts what a gate's callbacks did; the counts outlive the test (a gate still open when
// the scene is cleared reports cancelled then).
struct Outcome {
    // Kept on the heap, apart from Outcome, because a callback can run after the Outcome of a test
    // body is gone.
    struct Counts {
        int verified = 0;
        int cancelled = 0;
    };
    // Must stay above the two references: members are initialised in declaration order, and both
    // bind to what this points at.
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    int& verified = counts->verified;
    int& cancelled = counts->cancelled;
    ParentShopGate::Callback Verified() {
        // Captures the shared pointer by value, so each callback keeps the counts alive by itself.
        // Capturing "this" would dangle when the scene is cleared after the test body.
        return [c = counts] { ++c->verified; };
    }
    ParentShopGate::Callback Cancelled() {
        return [c = counts] { ++c->cancelled; };
    }
};

// Adds shorthand for opening a gate with counted callbacks and for reading its question. The
// helpers look at the current gate each time, so they follow it to a new question but need one to
// be open.
class Gate : public nativetest::Bridge {
protected:
    // Returns whichever gate is current: if one is already open, Show drops the request and the
    // older gate comes back. The pointer is raw and must not be used once that gate's object is
    // destroyed.
    ParentShopGate* Open(Outcome& o) {
        ParentShopGate::Show(o.Verified(), o.Cancelled());
        return ParentShopGate::Current();
    }
    std::string Product() const {
        auto* g = ParentShopGate::Current();
        return std::to_string(g->a() * g->b());
    }
    // A wrong answer with as many digits as the product.
    std::string Wrong() const {
        // Only the last digit changes, so the length stays the same and the value always differs:
        // 56 becomes "57", and 49 becomes "40", because 9 wraps to 0 instead of adding a digit.
        const std::string p = Product();
        std::string w = p;
        w.back() = static_cast<char>(p.back() == '9' ? '0' : p.back() + 1);
        return w;
    }
    std::string Shown(const char* path) const {
        auto o = scene.Find(std::string("ParentShopGate/Layout/Panel/") + path);
        return o ? o->GetComponent<engine::Text>()->text() : "<none>";
    }
};

// ---- layout ----

TEST(ParentShopGateLayout, ThePanelFitsPhonesTabletsAndNotchedScreens) {
    struct Case {
        const char* name;
        engine::Vector2 viewport;
        engine::Rect safe;
        engine::Rect panel;
    };
    // The phone row worked through: the height is 0.85 * 1080 = 918, the width 918 * 1430 / 773.1
    // = 1698.02, and x = (2400 - 1698.02) / 2 = 350.99. For the notched row the same is done
    // inside the safe area, whose left edge is added: 132 + (2076 - 1598.97) / 2 = 370.52. On the
    // tablet the scale is 0.876, so x = (2048 - 1252.63) / 2 - 20 * 0.876 = 380.17.
    const Case cases[] = {
        // 20:9: centred, 85 % of the height (918 of 1080).
        {"phone 2400x1080", {2400, 1080}, {0, 0, 2400, 1080}, {350.9895f, 81.0f, 1698.0210f, 918.0f}},
        // 4:3: the canvas scale (2048 / 2338) and offset by (-20, -36) times it.
        {"tablet 2048x1536", {2048, 1536}, {0, 0, 2048, 1536}, {380.1677f, 397.8621f, 1252.6262f, 677.2065f}},
        // Notch on the left, rounded corners below: centred in the safe area, 85 % of its height.
        {"notched 2340x1080", {2340, 1080}, {132, 0, 2076, 1017}, {370.5151f, 76.2750f, 1598.9697f, 864.4500f}},
        // Aspect 1.68: t = 0.45, between the two.
        {"1680x1000", {1680, 1000}, {0, 0, 1680, 1000}, {250.5264f, 170.0653f, 1161.0843f, 627.7163f}},
        // No safe area: the whole screen.
        {"no safe area", {1280, 720}, {0, 0, 0, 0}, {73.9930f, 54.0f, 1132.0140f, 612.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Static and computed from its two arguments, so no gate or screen is needed here; the
        // next test ties the result to a real panel.
        const engine::Rect r = ParentShopGate::CalculatePanelRect(c.viewport, c.safe);
        EXPECT_NEAR(r.x, c.panel.x, 0.02f);
        EXPECT_NEAR(r.y, c.panel.y, 0.02f);
        EXPECT_NEAR(r.width, c.panel.width, 0.02f);
        EXPECT_NEAR(r.height, c.panel.height, 0.02f);
        // The panel may be scaled but never stretched, whatever the shape of the screen.
        EXPECT_NEAR(r.width / r.height, 1430.0f / 773.1f, 1e-3f);
    }
}

TEST_F(Gate, TheOpenPanelFillsTheRectangleAndFollowsTheScreen) {
    Outcome o;
    engine::Screen::SetResolution(2400, 1080);
    Open(o);
    ASSERT_TRUE(WaitAccepting());
    auto* g = ParentShopGate::Current();
    auto* canvas = g->gameObject().GetComponent<engine::Canvas>().Get();
    auto background = g->panel()->gameObject().GetComponent<engine::RawImage>();
    // Measures the panel as it is shown: corners 0 and 2 are opposite, so their difference gives
    // width and height.
    auto shown = [&] {
        canvas->RaycastGraphics();
        const auto& c = background->screenCorners();
        return engine::Rect(c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y);
    };
    // Half a pixel of tolerance, wider than in the table test, since these values have passed
    // through the canvas transforms.
    auto expectPanel = [&](engine::Rect want) {
        const engine::Rect got = shown();
        EXPECT_NEAR(got.x, want.x, 0.5f);
        EXPECT_NEAR(got.y, want.y, 0.5f);
        EXPECT_NEAR(got.width, want.width, 0.5f);
        EXPECT_NEAR(got.height, want.height, 0.5f);
    };
    expectPanel(ParentShopGate::CalculatePanelRect({2400, 1080}, {0, 0, 2400, 1080}));
    // Turned to a tablet, then a safe area: laid out again in the next frame.
    engine::Screen::SetResolution(2048, 1536);
    // One frame must be enough, so the gate has to notice the new size by itself while it is open.
    Frames(1);
    expectPanel(ParentShopGate::CalculatePanelRect({2048, 1536}, {0, 0, 2048, 1536}));
    engine::Screen::SetResolution(2340, 1080);
    // Set after the resolution and before the frame, so both changes are picked up in a single
    // layout.
    engine::Screen::SetSafeArea({132, 0, 2076, 1017});
    Frames(1);
    expectPanel(ParentShopGate::CalculatePanelRect({2340, 1080}, {132, 0, 2076, 1017}));
    // The title is laid out at the size it is shown at.
    auto title = scene.Find("ParentShopGate/Layout/Panel/Title")->GetComponent<engine::Text>();
    const float k = g->layout()->localScale().x;
    // The layout scale rounded up to a whole number and never below 1. A scale of 1.2 gives 2: the
    // font is made at 108 and the text scaled by 0.5, so it takes the same room but has enough
    // pixels. A scale of 0.8 gives 1 and leaves the 54 as it is.
    const int m = static_cast<int>(std::ceil(std::max(k, 1.0f)));
    EXPECT_EQ(title->fontSize(), 54 * m);
    EXPECT_FLOAT_EQ(title->transform().localScale().x, 1.0f / static_cast<float>(m));
}

// ---- shapes ----

TEST(ParentShopGateShapes, TheTexturesHoldTheDiscAndTheRoundedSquare) {
    // Both makers are static, so the pixels can be checked without opening a gate.
    auto disc = ParentShopGate::MakeShapeTexture();
    auto square = ParentShopGate::MakeCloseTexture();
    ASSERT_EQ(disc->width(), 128);
    ASSERT_EQ(disc->height(), 128);
    EXPECT_EQ(disc->name(), "ParentGateRoundedShape");
    EXPECT_EQ(square->name(), "ParentGateCloseShape");
    struct Px {
        int x, y;
        std::uint32_t alpha;
    };
    // alpha = clamp01(64 - |(x + 0.5 - 64, y + 0.5 - 64)|), to the nearest 255th.
    for (const Px& p : std::vector<Px>{{64, 64, 255}, {0, 64, 127}, {127, 64, 127}, {64, 0, 127}, {0, 0, 0}, {19, 19, 255},
                                       {18, 18, 0}, {1, 50, 15}, {1, 54, 199}}) {
        SCOPED_TRACE(testing::Message() << "disc " << p.x << "," << p.y);
        // The colour is white throughout and only the low byte, the alpha, varies. At (0, 64) the
        // distance from the centre is 63.502, so alpha is 0.498 * 255 = 127. At (18, 18) it is
        // 64.35, beyond the radius, which gives 0.
        EXPECT_EQ(disc->GetPixel(p.x, p.y), 0xFFFFFF00u | p.alpha);
    }
    // A square of half side 34 with corners of radius 30: alpha = clamp01(0.5 - d).
    for (const Px& p : std::vector<Px>{{64, 64, 255}, {0, 64, 255}, {0, 0, 0}, {4, 4, 0}, {7, 7, 0}, {8, 8, 24}, {9, 9, 255},
                                       {0, 127, 0}, {127, 127, 0}}) {
        SCOPED_TRACE(testing::Message() << "close " << p.x << "," << p.y);
        // Here d is the distance outside the rounded outline. At (8, 8) the point lies 55.5 - 34 =
        // 21.5 beyond the inner square on both axes, which is 30.406 along the diagonal, so d =
        // 0.406 and alpha = 0.094 * 255 = 24. One pixel further out it is already 0.
        EXPECT_EQ(square->GetPixel(p.x, p.y), 0xFFFFFF00u | p.alpha);
    }
}

TEST_F(Gate, ThePillsAndTheCloseShapeAreSlicedSoTheirEndsStayRound) {
    Outcome o;
    Open(o);
    auto image = [&](const char* path) { return scene.Find(std::string("ParentShopGate/Layout/Panel/") + path)->GetComponent<engine::Image>(); };
    auto answerPill = image("AnswerPill");
    EXPECT_EQ(answerPill->type(), engine::Image::Type::Sliced);
    // Borders of 63 on both sides take up 126 of the 128 texels, so only the narrow middle is
    // stretched and the half discs keep their shape.
    EXPECT_EQ(answerPill->sprite()->border().x, 63.0f);
    EXPECT_FLOAT_EQ(answerPill->pixelsPerUnitMultiplier(), 126.0f / 127.0f);
    // A digit button shows the whole disc, so it needs no slicing.
    EXPECT_EQ(image("Digit7")->type(), engine::Image::Type::Simple);
    // Equal to the corner radius of the close texture, so the corners fall entirely inside the
    // borders.
    EXPECT_EQ(image("Close")->sprite()->border().x, 30.0f);
    EXPECT_FLOAT_EQ(image("Close/Cross1")->transform().localRotation(), 45.0f);
    EXPECT_FLOAT_EQ(image("Close/Cross2")->transform().localRotation(), -45.0f);
    // The digits stand where a person looks for them: 1 to 5 above, 6 to 9 and 0 below.
    auto* g = ParentShopGate::Current();
    ASSERT_TRUE(WaitAccepting());
    // Compares each digit with its right neighbour, so 1 to 4 cover the row up to 5.
    for (int d = 1; d < 5; ++d) {
        EXPECT_NEAR(g->ButtonCentre(d).y, g->ButtonCentre(d + 1).y, 0.01f);
        EXPECT_LT(g->ButtonCentre(d).x, g->ButtonCentre(d + 1).x);
    }
    // A larger y is higher on the screen, so this places the row of 1 above the row of 6.
    EXPECT_GT(g->ButtonCentre(1).y, g->ButtonCentre(6).y);
    EXPECT_GT(g->ButtonCentre(0).x, g->ButtonCentre(9).x);
}

// ---- questions and answers ----

TEST_F(Gate, AWrongAnswerShakesAndAsksAgainThenTheRightOnePasses) {
    Outcome o;
    // Fixes the questions and so must come before the gate opens and draws its first one.
    ParentShopGate::SeedQuestions(7);
    auto* g = Open(o);
    // Digits tapped while the gate opens are ignored.
    Tap(3);
    EXPECT_TRUE(g->digits().empty());
    ASSERT_TRUE(WaitAccepting());
    EXPECT_EQ(Shown("FactorA"), std::to_string(g->a()));
    EXPECT_EQ(Shown("FactorB"), std::to_string(g->b()));
    EXPECT_GE(g->a(), 2);
    EXPECT_LE(g->b(), 9);
    // Kept to show later that the question really changed.
    const int firstA = g->a(), firstB = g->b();
    // Taken once before any tap: both the partial answer and the last digit must come from the
    // same wrong number.
    const std::string wrong = Wrong();
    // All but the last digit: shown, and the gate waits.
    TapDigits(wrong.substr(0, wrong.size() - 1));
    // With a one-digit product this part is empty, and the check then expects an empty answer
    // field.
    EXPECT_EQ(Shown("Answer"), wrong.substr(0, wrong.size() - 1));
    EXPECT_TRUE(g->accepting());
    Tap(wrong.back() - '0');
    // Judged wrong: the panel shakes, digits are ignored meanwhile, then a new question.
    EXPECT_FALSE(g->accepting());
    // Tap has run three frames, so the panel is caught in mid-shake. It moves sideways only: x
    // leaves its resting place at -20 while y stays at -36.
    EXPECT_NE(g->panel()->anchoredPosition().x, -20.0f);
    EXPECT_FLOAT_EQ(g->panel()->anchoredPosition().y, -36.0f);
    // Must be thrown away and not saved up; the empty digits after the shake confirm it.
    Tap(1);
    Frames(10);
    EXPECT_TRUE(g->accepting());
    // An exact comparison: the shake has to put the panel back, or it would drift a little with
    // every wrong answer.
    EXPECT_EQ(g->panel()->anchoredPosition().x, -20.0f);
    EXPECT_TRUE(g->digits().empty());
    EXPECT_EQ(Shown("Answer"), "");
    EXPECT_FALSE(g->a() == firstA && g->b() == firstB);
    // A wrong answer settles nothing, so neither callback may have run yet.
    EXPECT_EQ(o.verified + o.cancelled, 0);
    TapDigits(Product());
    EXPECT_TRUE(WaitClosed());
    EXPECT_EQ(o.verified, 1);
    EXPECT_EQ(o.cancelled, 0);
    // The gate counts as closed before its object need be gone, so a few frames pass before the
    // scene is searched.
    Frames(2);
    EXPECT_FALSE(scene.Find("ParentShopGate"));
}

TEST_F(Gate, TheSameOrderedPairNeverComesTwiceInARow) {
    // A fixed seed: whether the swapped pair comes within the draws is then no matter of chance.
    ParentShopGate::SeedQuestions(20270103);
    Outcome o;
    auto* g = Open(o);
    ASSERT_TRUE(WaitAccepting());
    // Both factors are single digits, so 10 * a + b gives each ordered pair its own number: 3 and
    // 7 become 37, 7 and 3 become 73.
    int last = 10 * g->a() + g->b();
    bool swappedSeen = false;
    for (int i = 0; i < 400; ++i) {
        // Draws directly, without answering, so 400 questions cost no frames.
        g->NextQuestion();
        const int now = 10 * g->a() + g->b();
        EXPECT_NE(now, last);
        EXPECT_TRUE(g->a() >= 2 && g->a() <= 9 && g->b() >= 2 && g->b() <= 9);
        // Swaps the digits of the last pair: 37 becomes 10 * 7 + 3 = 73. Equal factors such as 44
        // cannot count by mistake, as a repeat is already ruled out above.
        swappedSeen = swappedSeen || now == 10 * (last % 10) + last / 10;
        last = now;
    }
    EXPECT_TRUE(swappedSeen);  // the swapped pair may come
}

TEST_F(Gate, OneDigitProductsAreJudgedAtTheFirstDigit) {
    Outcome o;
    // Looks for a seed whose first product is below 10, such as 2 * 3. Gates with larger products
    // are cancelled and must be fully closed first, because Show does nothing while one is open.
    for (std::uint64_t seed = 1; seed < 200; ++seed) {
        ParentShopGate::SeedQuestions(seed);
        auto* g = Open(o);
        if (g->a() * g->b() >= 10) {
            ParentShopGate::Cancel();
            ASSERT_TRUE(WaitClosed());
            continue;
        }
        ASSERT_TRUE(WaitAccepting());
        Tap(0);  // 0 is never a product of 2..9
        EXPECT_FALSE(g->accepting());
        // The rejected digit stays in place during the shake and is cleared with the next
        // question.
        EXPECT_EQ(g->digits(), "0");
        Frames(12);
        EXPECT_TRUE(g->accepting());
        EXPECT_TRUE(ParentShopGate::IsOpen());
        ParentShopGate::Cancel();
        ASSERT_TRUE(WaitClosed());
        // Only this count is checked, since each skipped seed has added to the cancelled one.
        EXPECT_EQ(o.verified, 0);
        return;
    }
    // Reached only if the loop never found a fitting question; without it the test would pass
    // having checked nothing.
    FAIL() << "no seed gave a one-digit product";
}

// ---- closing ----

TEST_F(Gate, EscapeCallsCancelledOnce) {
    Outcome o;
    Open(o);
    ASSERT_TRUE(WaitAccepting());
    engine::Input::PressKey(engine::KeyCode::Escape);
    Frames(1);
    // Falls into the fade-out, when the gate is still there to receive it but its outcome is
    // already fixed.
    engine::Input::PressKey(engine::KeyCode::Escape);  // a second press while it closes
    EXPECT_TRUE(WaitClosed());
    Frames(3);
    EXPECT_EQ(o.cancelled, 1);
    EXPECT_EQ(o.verified, 0);
}

TEST_F(Gate, ExactlyOneCallbackRunsWhateverTheOrderOfEvents) {
    enum Step { RightAnswer, WrongAnswer, Escape, CloseButton, CancelCall, DestroyObject, EscapeWhileOpening, Nothing };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int verified;
    };
    // Each row gives its steps in order and whether verified is expected; cancelled must then be
    // the opposite. The first step that settles the gate wins, except that destroying the object
    // during the fade-out turns a right answer into a cancel, so the verified callback cannot run
    // before the gate has closed.
    const std::vector<Case> cases = {
        {"right, then escape", {RightAnswer, Escape}, 1},
        {"right, then close button", {RightAnswer, CloseButton}, 1},
        {"right, then Cancel()", {RightAnswer, CancelCall}, 1},
        {"escape, then right", {Escape, RightAnswer}, 0},
        {"close button, then right", {CloseButton, RightAnswer}, 0},
        {"Cancel(), then escape, then right", {CancelCall, Escape, RightAnswer}, 0},
        {"wrong, then escape during the shake, then right", {WrongAnswer, Escape, RightAnswer}, 0},
        {"escape while opening, then right", {EscapeWhileOpening, RightAnswer}, 0},
        {"object destroyed", {DestroyObject, RightAnswer}, 0},
        // Destroyed while it fades out after the right answer: not verified after all.
        {"right, then the object destroyed", {RightAnswer, DestroyObject}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        auto* g = Open(o);
        std::string product;
        for (Step s : c.steps) {
            // Waits until the gate takes input, but not for the step meant for the opening phase
            // nor while the gate is closing, when it would never accept. IsOpen is tested before g
            // is used, because g dangles once the object is destroyed.
            if (s != EscapeWhileOpening && ParentShopGate::IsOpen() && !g->closing()) WaitAccepting();
            // Read afresh before each step, since a wrong answer changes the question.
            if (ParentShopGate::IsOpen()) product = Product();
            switch (s) {
                case RightAnswer:
                    if (ParentShopGate::IsOpen()) {
                        // Calls Enter without running frames, so the next step meets the gate
                        // right at the start of its fade-out.
                        for (char d : product) g->Enter(d - '0');  // straight in, as fast as can be
                    }
                    break;
                case WrongAnswer:
                    if (ParentShopGate::IsOpen()) TapDigits(Wrong());
                    break;
                case Escape:
                case EscapeWhileOpening:
                    engine::Input::PressKey(engine::KeyCode::Escape);
                    Frames(1);
                    break;
                case CloseButton:
                    if (ParentShopGate::IsOpen()) Tap(-1);
                    break;
                case CancelCall:
                    ParentShopGate::Cancel();
                    break;
                case DestroyObject:
                    if (auto obj = scene.Find("ParentShopGate")) engine::Scene::Destroy(obj);
                    // Lets the destruction take effect before the next step looks for the gate.
                    Frames(1);
                    break;
                case Nothing:
                    break;
            }
        }
        EXPECT_TRUE(WaitClosed());
        // Leaves time for a second callback, if there were one, to show up in the counts.
        Frames(12);
        EXPECT_EQ(o.verified, c.verified);
        // Together with the line above: one callback in total, never both and never none.
        EXPECT_EQ(o.cancelled, 1 - c.verified);
        EXPECT_FALSE(scene.Find("ParentShopGate"));
    }
}

TEST_F(Gate, ASecondRequestWhileAGateIsOpenIsDropped) {
    // Run for both endings, as a dropped request must not be answered by either of them.
    for (const bool pass : {true, false}) {
        SCOPED_TRACE(pass);
        Outcome first, second;
        auto* g = Open(first);
        ParentShopGate::Show(second.Verified(), second.Cancelled());
        EXPECT_EQ(ParentShopGate::Current(), g);
        ASSERT_TRUE(WaitAccepting());
        // Tried again once the gate accepts input, this time with no cancel callback.
        ParentShopGate::Show(second.Verified(), nullptr);
        if (pass) PassGate();
        else CancelGate();
        Frames(5);
        EXPECT_EQ(first.verified, pass ? 1 : 0);
        EXPECT_EQ(first.cancelled, pass ? 0 : 1);
        // A dropped request is not reported as cancelled either, so a caller cannot count on
        // hearing back.
        EXPECT_EQ(second.verified + second.cancelled, 0);
        EXPECT_EQ(scene.RootObjects().size(), 2u);  // Starter and EventSystem: nothing of the gate
    }
}

TEST_F(Gate, ACallbackMayOpenTheNextGate) {
    Outcome o;
    auto* first = ParentShopGate::Current();
    // The inner Show runs from the first gate's verified callback. It would be dropped if the
    // first gate still counted as open then, so the gate must let go before it calls back.
    ParentShopGate::Show([&] { ParentShopGate::Show(o.Verified(), o.Cancelled()); }, nullptr);
    first = ParentShopGate::Current();
    ASSERT_TRUE(WaitAccepting());
    TapDigits(Product());
    // WaitClosed would not do: the second gate opens as the first one ends, so IsOpen never turns
    // false in between. The loop watches for a different gate instead.
    for (int i = 0; i < 30 && ParentShopGate::Current() == first; ++i) Frames(1);
    EXPECT_TRUE(ParentShopGate::IsOpen());
    EXPECT_NE(ParentShopGate::Current(), first);
    PassGate();
    EXPECT_EQ(o.verified, 1);
}

TEST_F(Gate, TheGateRunsInRealTimeWhateverTheTimeScale) {
    Outcome o;
    // Stops scaled time completely, so an animation that used it would never finish and the waits
    // below would run out.
    engine::Time::SetTimeScale(0.0f);
    Open(o);
    EXPECT_TRUE(WaitAccepting());
    PassGate();
    engine::Time::SetTimeScale(1.0f);
    EXPECT_EQ(o.verified, 1);
}

TEST_F(Gate, ScriptsOpenAndCancelAGateButOnlyAPersonPassesIt) {
    // IsOpen is read as a property, without a call. The callbacks made here write to the call log,
    // so the dropped "second" would be visible if it ever ran.
    lua.DoString(R"lua(
        G = Tovik.ParentShopGate
        assert(G.IsOpen == false)
        G.Show(make("verified"), make("cancelled"))
        assert(G.IsOpen == true and NM:IsParentShopGateOpen())
        G.Show(make("second"))  -- dropped
    )lua");
    ASSERT_TRUE(WaitAccepting());
    // The second Cancel meets a gate that is already closing and must not report again.
    lua.DoString("G.Cancel() G.Cancel()");
    EXPECT_TRUE(WaitClosed());
    // Calls() also empties the log, so the check after the next gate sees only that gate's entry.
    EXPECT_EQ(Calls(), "cancelled()");
    lua.DoString("G.Show(make('verified'))");
    // The digits come through engine::Input from C++, the way a person's taps do, which the gate
    // accepts.
    PassGate();
    EXPECT_EQ(Calls(), "verified()");
    lua.DoString("assert(G.IsOpen == false)");
}

// ---- resources ----

TEST(ParentShopGateResources, TheBuiltInResourcesShipWithTheProgram) {
    // Must come before the first Load: this test has no fixture and no gate that would register
    // them.
    Tovik::RegisterParentShopGateResources();
    auto background = engine::Resources::Load<engine::Texture2D>("ParentShopGate/Background");
    ASSERT_TRUE(background);
    // Solved for the texture itself, its width over height must be about 1.921, so that the factor
    // in front brings it to the panel's 1.8497.
    EXPECT_NEAR(0.96292585 * background->width() / background->height(), 1430.0 / 773.1, 0.01);
    for (const char* sound : {"ParentShopGate/wrong", "ParentShopGate/right"}) {
        auto clip = engine::Resources::Load<engine::AudioClip>(sound);
        ASSERT_TRUE(clip) << sound;
        // The bounds catch an empty or cut-off sound as well as one that would run on long after
        // the shake or the fade.
        EXPECT_GT(clip->length(), 0.2f) << sound;
        EXPECT_LT(clip->length(), 1.0f) << sound;
    }
    auto shader = engine::Resources::Load<engine::Shader>("ParentShopGate/Blur");
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->name(), "ParentShopGate/Blur");
    std::string direction;
    // Returns the pass the shader stands for and writes the name of its direction property into
    // the second argument.
    auto pass = engine::Graphics::BlurPassOf(*shader, &direction);
    ASSERT_TRUE(pass);
    EXPECT_EQ(direction, "_Direction");
    EXPECT_EQ(pass->weights().size(), 5u);
    auto fonts = Tovik::ParentShopGateAssets::Load();
    ASSERT_TRUE(fonts.chinese && fonts.numbers);
    // One sample per font: a Chinese character for the texts and the multiplication sign for the
    // question.
    EXPECT_TRUE(fonts.chinese->HasGlyph(U'家'));
    EXPECT_TRUE(fonts.numbers->HasGlyph(U'×'));
}

// ---- drawn ----

// A lesson screen behind the gate: coloured blocks and a "shop" link.
void MakeLessonScreen(engine::Scene& scene) {
    auto canvas = scene.CreateUIObject("Lesson");
    canvas->AddComponent<engine::Canvas>();
    // Adds a coloured block under the canvas, placed from its centre, and returns it so that
    // another object can be put inside. Later blocks lie over earlier ones, so the order of the
    // calls matters.
    auto block = [&](engine::Vector2 size, engine::Vector2 at, engine::Color c) {
        auto o = scene.CreateUIObject("Block", canvas);
        o->rectTransform()->SetSizeDelta(size);
        o->rectTransform()->SetAnchoredPosition(at);
        o->AddComponent<engine::Image>()->SetColor(c);
        return o;
    };
    // As large as the 640x360 screen, so no part of the captured frame is left without a known
    // colour.
    block({640, 360}, {0, 0}, {0.55f, 0.82f, 0.95f, 1.0f});
    block({640, 90}, {0, -135}, {0.42f, 0.75f, 0.35f, 1.0f});
    block({120, 120}, {-200, 20}, {0.95f, 0.35f, 0.3f, 1.0f});
    block({60, 60}, {210, 110}, {1.0f, 0.9f, 0.2f, 1.0f});
    auto link = block({160, 50}, {200, -60}, {0.2f, 0.3f, 0.7f, 1.0f});
    auto text = scene.CreateUIObject("Text", link);
    text->rectTransform()->SetSizeDelta({160, 50});
    auto t = text->AddComponent<engine::Text>();
    t->SetText("商店 shop");
    t->SetFontSize(26);
    t->SetAlignment(engine::TextAnchor::MiddleCenter);
    t->SetColor({1, 1, 1, 1});
}

TEST_F(Gate, TheOpenGateIsDrawnOverTheBlurredFrame) {
    // Set before the scene is built, so the blocks fill the screen exactly and the sizes below are
    // fixed.
    engine::Screen::SetResolution(640, 360);
    MakeLessonScreen(scene);
    // Has to exist before the gate opens: the capture needs a frame that is really drawn, and
    // without one there is no blurred picture, as the last test shows.
    engine::OffscreenPresenter presenter(player);  // draws the frames that capture the screen
    // The factors are part of the expected image, so another seed would mean another image.
    ParentShopGate::SeedQuestions(11);
    Outcome o;
    auto* g = Open(o);
    ASSERT_TRUE(WaitAccepting());
    ASSERT_TRUE(g->blurred());
    // A quarter of the screen in each direction: 640 / 4 and 360 / 4.
    EXPECT_EQ(g->blurred()->width(), 160);
    EXPECT_EQ(g->blurred()->height(), 90);
    // The capture shows the lesson without the gate: sky above, and the red block's edge soft.
    const std::uint32_t sky = g->blurred()->GetPixel(80, 5);
    // Red is the top byte of a pixel. The sky has 0.55 * 255 = 140, and far from any edge the blur
    // must leave it nearly unchanged.
    EXPECT_NEAR(static_cast<int>(sky >> 24), 140, 3);
    const std::uint32_t edge = g->blurred()->GetPixel(40, 42);  // the red block's left edge
    const int red = static_cast<int>(edge >> 24);
    // Between the sky's 140 and the block's 0.95 * 255 = 242, clear of both, so the pixel can only
    // be a mixture of the two.
    EXPECT_GT(red, 150);
    EXPECT_LT(red, 235);
    // The request for the screen was used up; one left behind would capture a later frame for
    // nobody.
    EXPECT_FALSE(engine::ScreenCapture::HasPending());

    engine::OffscreenTarget target(640, 360);
    engine::FrameRenderer drawer(target.renderer());
    // Drawn once more into a target of its own, so the comparison sees the finished gate and not a
    // frame of its opening.
    drawer.DrawFrame();
    qbtest::RgbaImage img{target.width(), target.height(), target.Pixels()};
    EXPECT_TRUE(qbtest::MatchesImage(img, std::string(QB_SOURCE_DIR) + "/tests/shell/native/golden/gate_open.png"));
}

TEST_F(Gate, WithoutAnythingThatDrawsTheBackdropIsTheDimLayerAlone) {
    Outcome o;
    auto* g = Open(o);
    ASSERT_TRUE(WaitAccepting());
    // No presenter is attached here, so no frame is ever captured. The gate must still open and
    // accept digits instead of waiting for a picture.
    EXPECT_FALSE(g->blurred());
    EXPECT_FLOAT_EQ(g->backdropAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(g->panelAlpha(), 1.0f);
    // Once the gate accepts digits its opening has ended: both alphas and the panel's scale stand
    // at their final 1.
    EXPECT_FLOAT_EQ(g->panel()->localScale().x, 1.0f);
}

}  // namespace
