// The desktop's on-screen keyboard: the panel's keys and their taps, the visible height the
// desktop host reports while a text field has the focus, a headless run's screenshot of a name
// field raised above the panel (an expected image), and on a private X server real clicks and
// key presses typing into a field (an input method's events too), with SDL's text input on exactly
// while it has the focus.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DesktopHost.h"
#include "app/DesktopPlayer.h"
#include "app/KeyboardPanel.h"
#include "app/SubCommand.h"
#include "engine/core/Time.h"
#include "engine/host/HostBridge.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/render/ScreenCapture.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Input.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Screen.h"
#include "shell/ui/TouchKeyboardAdjuster.h"
#include "shell/ui/UILayerManager.h"
#include "shell/ui/UILayerName.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace fs = std::filesystem;

namespace {

using host::KeyboardPanel;

// Time, screen, input and host bridge are shared by the whole process, so the fixture resets them
// around each test; otherwise a resolution or an active text input would leak into the next one.
class TouchKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Screen::Reset();
        engine::Input::Reset();
    }
    void TearDown() override {
        // The bridge is emptied first, so a host that a test installed is no longer reachable
        // while the state it reports on is being reset.
        engine::HostBridge::Install(nullptr);
        engine::Input::Reset();
        engine::Screen::Reset();
        engine::Time::Reset();
    }
};

TEST_F(TouchKeyboard, ThePanelsKeysFillItsRowsInsideTheWindow) {
    // A wide window, a 4:3 one and an upright one: the rows must fit each shape without overlap.
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{2048, 1536}, std::pair{800, 1280}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const auto keys = KeyboardPanel::Layout(w, h);
        // The sum is the five rows from top to bottom, 41 keys in all.
        ASSERT_EQ(keys.size(), 10u + 10u + 9u + 8u + 4u);
        const int top = h - KeyboardPanel::HeightFor(h);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const SDL_Rect& r = keys[i].rect;
            EXPECT_GE(r.x, 0) << keys[i].label;
            EXPECT_LE(r.x + r.w, w) << keys[i].label;
            EXPECT_GE(r.y, top) << keys[i].label;
            EXPECT_LE(r.y + r.h, h) << keys[i].label;
            // Starting at i + 1 checks each pair once and never a key against itself.
            for (std::size_t j = i + 1; j < keys.size(); ++j)
                EXPECT_FALSE(SDL_HasIntersection(&r, &keys[j].rect)) << keys[i].label << " and " << keys[j].label;
        }
        // The first row has ten keys, numbers 0 to 9, so number 10 is the first of the second row.
        // Two pixels in from its corner is safely inside the key.
        EXPECT_EQ(KeyboardPanel::KeyAt(keys, keys[10].rect.x + 2, keys[10].rect.y + 2)->label, "q");
    }
    EXPECT_EQ(KeyboardPanel::HeightFor(720), 302);
    EXPECT_EQ(KeyboardPanel::HeightFor(1536), 645);
}

TEST_F(TouchKeyboard, ThePanelShowsWithTheFocusAndItsKeysType) {
    KeyboardPanel panel;
    const int w = 1280, h = 720;
    const auto keys = KeyboardPanel::Layout(w, h);
    // A label that is not on the panel fails the test and gives (0, 0), a point above the panel.
    auto centre = [&](const std::string& label) {
        for (const auto& k : keys)
            if (k.label == label) return SDL_Point{k.rect.x + k.rect.w / 2, k.rect.y + k.rect.h / 2};
        ADD_FAILURE() << "no key " << label;
        return SDL_Point{};
    };
    // Press and release are both sent before the results are combined, so a refused press does not
    // keep the release from the panel. True means that the panel took both.
    auto tap = [&](const std::string& label) {
        const SDL_Point p = centre(label);
        const bool down = panel.Pointer(true, p.x, p.y, w, h);
        const bool up = panel.Pointer(false, p.x, p.y, w, h);
        return down && up;
    };
    // Off, or on without a focused field: nothing shown, nothing taken.
    EXPECT_FALSE(panel.shown());
    EXPECT_FALSE(tap("q"));
    panel.SetEnabled(true);
    EXPECT_FALSE(panel.shown());
    EXPECT_EQ(panel.VisibleHeight(h), h);
    EXPECT_FALSE(tap("q"));
    // This switch stands in for a focused field: the test has none, and the panel goes by this
    // state alone.
    engine::Input::SetTextInputActive(true);
    EXPECT_TRUE(panel.shown());
    EXPECT_EQ(panel.VisibleHeight(h), h - 302);

    for (const char* k : {"q", "空格", "删除", "a", ".", "完成"}) EXPECT_TRUE(tap(k)) << k;
    // A press on the panel between keys is the panel's too; one above it is the app's.
    EXPECT_TRUE(panel.Pointer(true, 2, h - 2, w, h));
    EXPECT_TRUE(panel.Pointer(false, 2, h - 2, w, h));
    // At a height of 720 the panel begins at 720 - 302 = 418, so y = 100 lies well above it.
    EXPECT_FALSE(panel.Pointer(true, 640, 100, w, h));
    // A press that leaves its key types nothing, and its release is still the panel's.
    const SDL_Point z = centre("z");
    // The press begins on z but ends outside the panel. The key is dropped, yet the panel keeps
    // the release, or the app would get a release without its press.
    EXPECT_TRUE(panel.Pointer(true, z.x, z.y, w, h));
    EXPECT_TRUE(panel.Pointer(false, 640, 100, w, h));
    engine::Input::BeginFrame();
    // The taps on q, space, delete, a, full stop and done arrive in order as one string. Delete
    // adds a backspace character and takes nothing out; applying it is left to the reader of the
    // string. No z appears, since that press was abandoned.
    EXPECT_EQ(engine::Input::inputString(), "q \ba.\n");
}

TEST_F(TouchKeyboard, TheDesktopHostReportsTheHeightAboveThePanel) {
    host::DesktopHostOptions o;
    o.machineIdPath = "/nonexistent";
    o.logCalls = false;
    auto desktopHost = std::make_shared<host::DesktopHost>(o);
    engine::HostBridge::Install(desktopHost);
    engine::Screen::SetResolution(1280, 720);
    // The question goes through the bridge by class and method name, as a call to the phone's
    // activity would, so the installed host is tested and not the panel directly.
    auto visible = [] { return engine::HostBridge::CallStatic<std::int32_t>(Framework::TouchKeyboardAdjuster::HostActivityClass,
                                                                           "getWindowVisibleDisplayHeight"); };
    EXPECT_EQ(visible(), 720);  // no panel: the whole screen
    engine::Scene scene;
    engine::Player player(scene);
    {
        // The inner block limits the desktop player's life, while the host installed above
        // outlives it.
        host::DesktopPlayer desktop(player);
        desktop.EnableTouchKeyboard();
        EXPECT_EQ(visible(), 720);
        engine::Input::SetTextInputActive(true);
        EXPECT_EQ(visible(), 720 - 302);
        engine::Screen::SetResolution(1024, 768);
        // The height follows the new resolution at once: 768 - 323 = 445 pixels remain visible.
        EXPECT_EQ(visible(), 768 - 323);
        engine::Input::SetTextInputActive(false);
        EXPECT_EQ(visible(), 768);
        // Text input is left on when the player goes. If the host still counted the panel, the
        // check after the block would give 445 and not 768.
        engine::Input::SetTextInputActive(true);
    }
    // The player gone, the host answers from the screen again.
    EXPECT_EQ(visible(), 768);
}

// ---- a whole headless run ----

const char* kNameLesson = R"lua(
local frames = 0
function Main()
  local layer = Framework.UILayerManager.instance:GetLayer(Framework.UILayerName.Top):GetTransform()
  local panel = Engine.GameObject("Parents", Engine.RectTransform, Engine.Image)
  panel.transform:SetParent(layer, false)
  panel:GetComponent("Image").color = Engine.Color(0.86, 0.93, 1, 1)
  local rt = panel:GetComponent("RectTransform")
  rt.anchorMin = Engine.Vector2(0, 0); rt.anchorMax = Engine.Vector2(1, 1); rt.sizeDelta = Engine.Vector2(0, 0)
  field = Engine.InputField.Create(panel.transform, "孩子的名字")
  field.caretBlinkRate = 0
  field.gameObject:GetComponent("RectTransform").anchoredPosition = Engine.Vector2(0, -200)
  adjuster = Framework.TouchKeyboardAdjuster.Get(field.gameObject.transform, panel.transform)
end
function Update()
  frames = frames + 1
  if frames == 3 then Engine.Input.Tap(640, 160) end
  if frames == 8 then Engine.Input.InjectText("读书 ok") end
  if frames == 12 then print("state", field.isFocused, field.text, adjuster:GetKeyboardHeight()) end
  if frames == 20 then Engine.Input.InjectTextKey("return") end
  if frames == 24 then print("after", field.isFocused, adjuster:GetKeyboardHeight()) end
end
)lua";

class TouchKeyboardRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The capture state is shared by the process, so it is cleared before and after each test,
        // and by the test itself between two runs.
        engine::ScreenCapture::Reset();
        fs::create_directories(app_ + "/Resources/64/Lua");
        // The stream is a temporary that closes at the end of this statement, so the script is
        // completely written before a run reads it.
        std::ofstream(app_ + "/Resources/64/Lua/Main.lua", std::ios::binary) << kNameLesson;
    }
    void TearDown() override { engine::ScreenCapture::Reset(); }
    // The script's print lines land in out_ and the log in err_. Both hold the latest run only,
    // while the data folder stays the same for all runs of a test.
    int Run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"run", app_, "--data", dir_ / "data", "--headless", "--simulated", "--agree-privacy"};
        args.insert(args.end(), extra.begin(), extra.end());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = host::RunSubCommand(args);
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        return code;
    }
    testsupport::TempDir dir_;
    engine::LogCapture log_;
    std::string app_ = dir_ / "app";
    std::string out_, err_;
};

// The lesson taps the field in its frame 3, enters text in 8, prints its state in 12, presses
// Enter in 20 and prints again in 24. A run of 16 frames thus ends with the panel up, and one of
// 32 after it has gone.
TEST_F(TouchKeyboardRun, ANameFieldIsRaisedAboveThePanelAndComesBackDown) {
    const std::string raised = dir_ / "raised.png";
    ASSERT_EQ(Run({"--touch-keyboard", "--frames", "16", "--screenshot", raised}), 0) << err_;
    // print separates its values by tabs: focused, the text, and the keyboard height, which is the
    // panel's 302 pixels.
    EXPECT_NE(out_.find("state\ttrue\t读书 ok\t302"), std::string::npos) << out_ << err_;
    const auto img = qbtest::ReadPng(raised);
    ASSERT_EQ(img.width, 1280);
    EXPECT_TRUE(qbtest::MatchesImage(img, std::string(QB_SOURCE_DIR) + "/tests/app/golden/name_field_above_keyboard.png"));
    // The field's centre is 156 units (120 and half its height) above the panel's top edge,
    // 302 pixels from the bottom: white there, the panel's grey below.
    EXPECT_EQ(img.At(860, 720 - 458), (std::array<int, 4>{255, 255, 255, 255}));
    // Row 420 is two pixels below the panel's upper edge at row 418, so this also pins the panel's
    // height.
    EXPECT_EQ(img.At(1, 720 - 300), (std::array<int, 4>{208, 212, 220, 255}));

    // Enter ends the editing: the panel goes and the field is back where it started.
    const std::string lowered = dir_ / "lowered.png";
    engine::ScreenCapture::Reset();
    ASSERT_EQ(Run({"--touch-keyboard", "--frames", "32", "--screenshot", lowered}), 0) << err_;
    EXPECT_NE(out_.find("after\tfalse\t0"), std::string::npos) << out_;
    const auto down = qbtest::ReadPng(lowered);
    ASSERT_EQ(down.width, 1280);
    // The field sits 200 below the middle, 360 - 200 = 160 from the bottom, the same point the
    // lesson taps.
    EXPECT_EQ(down.At(640, 720 - 160), (std::array<int, 4>{255, 255, 255, 255}));       // the field at its start
    // Row 620 was covered by the panel in the first picture. It must now match the plain
    // background, taken from that picture at row 100, above the panel.
    EXPECT_EQ(down.At(640, 720 - 100), img.At(640, 100));                                 // sky, no panel
}

TEST_F(TouchKeyboardRun, WithoutTheSwitchNoPanelIsDrawnAndNothingRises) {
    const std::string shot = dir_ / "plain.png";
    ASSERT_EQ(Run({"--frames", "16", "--screenshot", shot}), 0) << err_;
    // The field has the focus and the text as before; only the height differs, 0 in place of 302.
    // The switch therefore changes the panel, not the typing.
    EXPECT_NE(out_.find("state\ttrue\t读书 ok\t0"), std::string::npos) << out_;
    const auto img = qbtest::ReadPng(shot);
    ASSERT_EQ(img.width, 1280);
    EXPECT_EQ(img.At(640, 720 - 160), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(img.At(640, 720 - 40), img.At(640, 100));
}

// ---- a window on a private X server ----

class TouchKeyboardWindow : public TouchKeyboard {
protected:
    void SetUp() override {
        TouchKeyboard::SetUp();
        // Skipping leaves SetUp at once, but TearDown still runs. The desktop pointer is null
        // then, and resetting it does nothing.
        if (!x.Start()) GTEST_SKIP() << "no X server for the window tests: " << x.why();
        engine::Time::UseSimulatedClock(1.0 / 30);
        engine::Screen::SetResolution(1280, 720);
        auto starter = scene.CreateObject("Starter");
        ui = starter->AddComponent<Framework::UILayerManager>();
        ui->SetPreferResolution(0, 0);
        auto layer = engine::Ref<engine::SceneObject>(&ui->GetLayer(Framework::UILayerName::Top)->GetTransform()->gameObject());
        field = engine::InputField::Create(layer, "名字");
        // With the field 100 above the middle of a 720-pixel window, its centre is at window row
        // 360 - 100 = 260, where the test clicks.
        field->gameObject().rectTransform()->SetAnchoredPosition({0, 100});
        desktop = std::make_unique<host::DesktopPlayer>(player);
        engine::WindowOptions options;
        options.width = 1280;
        options.height = 720;
        ASSERT_TRUE(desktop->OpenWindow(options)) << desktop->error();
        desktop->EnableTouchKeyboard();
        // A click sent before the window is on the screen would not reach it, so frames run until
        // it has been exposed.
        ASSERT_TRUE(FramesUntil([&] { return desktop->window().exposed(); })) << "the window never showed";
    }
    void TearDown() override {
        // The window goes first, while the scene, the player and the X server it depends on still
        // exist. The shared state is reset by the base class only after that.
        desktop.reset();
        scene.Clear();
        TouchKeyboard::TearDown();
    }
    // Events of the X server arrive in real time, not at a known frame, so the tests wait for a
    // result and not for a count. The condition is tested before each frame, and once more at the
    // end for a result that came with the last one.
    bool FramesUntil(const std::function<bool()>& done, int max = 20000) {
        for (int i = 0; i < max && !done(); ++i) player.RunFrame();
        return done();
    }
    // The X server takes clicks in screen coordinates. With the window at (100, 50), its point
    // (640, 260) becomes (740, 310).
    std::pair<int, int> OnScreen(int wx, int wy) {
        int x0 = 0, y0 = 0;
        SDL_GetWindowPosition(desktop->window().sdlWindow(), &x0, &y0);
        return {x0 + wx, y0 + wy};
    }
    bool ClickWindow(int wx, int wy) {
        auto [sx, sy] = OnScreen(wx, wy);
        return x.Click(sx, sy);
    }
    // The layout is computed for the 1280 by 720 window of SetUp and must be changed along with
    // it. An unknown label gives (0, 0), outside the panel.
    SDL_Point KeyCentre(const std::string& label) {
        for (const auto& k : KeyboardPanel::Layout(1280, 720))
            if (k.label == label) return {k.rect.x + k.rect.w / 2, k.rect.y + k.rect.h / 2};
        return {};
    }

    // The server is declared first and so destroyed last, after the window that is connected to
    // it. The scene likewise comes before the player, which is built on it.
    testsupport::XServer x;
    engine::Scene scene;
    engine::Player player{scene};
    engine::Ref<Framework::UILayerManager> ui;
    engine::Ref<engine::InputField> field;
    std::unique_ptr<host::DesktopPlayer> desktop;
};

TEST_F(TouchKeyboardWindow, RealClicksAndKeysTypeIntoTheFieldAndThePanel) {
    EXPECT_FALSE(SDL_IsTextInputActive()) << "text input is off while no field has the focus";
    ASSERT_TRUE(ClickWindow(640, 360 - 100));
    ASSERT_TRUE(FramesUntil([&] { return field->isFocused(); })) << "the click never focused the field";
    // The focus was seen at the end of a frame; one more lets SDL's text input and the panel
    // follow it before they are checked.
    player.RunFrame();
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_TRUE(desktop->keyboardPanel().shown());

    // Keys of the X keyboard type through SDL's text input (at the window under the pointer).
    for (unsigned long k : {XK_m, XK_i, XK_a}) {
        ASSERT_TRUE(x.Key(k, true));
        ASSERT_TRUE(x.Key(k, false));
    }
    ASSERT_TRUE(FramesUntil([&] { return field->text() == "mia"; })) << "typed: " << field->text();

    // An input method's events, as SDL delivers them from one (pushed into the window's queue):
    // the composition shows after the text, then the characters it settles on replace it.
    SDL_Event edit{};
    edit.type = SDL_TEXTEDITING;
    edit.edit.windowID = desktop->window().windowId();
    SDL_strlcpy(edit.edit.text, "du shu", sizeof(edit.edit.text));
    // The cursor stands after the sixth character, the end of "du shu".
    edit.edit.start = 6;
    // SDL returns 1 when the event was queued and 0 when a filter dropped it, so anything else
    // would leave the wait below without its event.
    ASSERT_EQ(SDL_PushEvent(&edit), 1);
    ASSERT_TRUE(FramesUntil([&] { return field->compositionString() == "du shu"; }));
    EXPECT_EQ(field->textComponent()->text(), "miadu shu");
    SDL_Event ended{};
    // An editing event with empty text ends the composition. It is queued before the text event,
    // so the characters are added to "mia" and not after a leftover "du shu".
    ended.type = SDL_TEXTEDITING;
    ended.edit.windowID = desktop->window().windowId();
    SDL_Event commit{};
    commit.type = SDL_TEXTINPUT;
    commit.text.windowID = desktop->window().windowId();
    SDL_strlcpy(commit.text.text, "读书", sizeof(commit.text.text));
    ASSERT_EQ(SDL_PushEvent(&ended), 1);
    ASSERT_EQ(SDL_PushEvent(&commit), 1);
    ASSERT_TRUE(FramesUntil([&] { return field->text() == "mia读书"; })) << field->text();
    EXPECT_EQ(field->compositionString(), "");
    // The two characters take six bytes in UTF-8, but two presses must remove them: a backspace
    // deletes a whole character.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(x.Key(XK_BackSpace, true));
        ASSERT_TRUE(x.Key(XK_BackSpace, false));
    }
    ASSERT_TRUE(FramesUntil([&] { return field->text() == "mia"; })) << field->text();

    // The panel's keys type too, and the clicks on them leave the field focused.
    for (const char* key : {"q", "删除", "删除"}) {
        const SDL_Point p = KeyCentre(key);
        ASSERT_TRUE(ClickWindow(p.x, p.y));
        // The click is only waiting in the queue here, since no frame has run, so this is the text
        // before the key. The three keys lead from "mia" to "miaq", back to "mia" and on to "mi".
        const std::string before = field->text();
        ASSERT_TRUE(FramesUntil([&] { return field->text() != before; })) << key;
    }
    EXPECT_EQ(field->text(), "mi");
    EXPECT_TRUE(field->isFocused());

    // "完成" submits: the focus goes, and with it the panel and SDL's text input.
    const SDL_Point done = KeyCentre("完成");
    ASSERT_TRUE(ClickWindow(done.x, done.y));
    ASSERT_TRUE(FramesUntil([&] { return !field->isFocused(); }));
    player.RunFrame();
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_FALSE(desktop->keyboardPanel().shown());
    // The done key sends a line end, which submits the field and is not added to its text.
    EXPECT_EQ(field->text(), "mi");
}

}  // namespace
