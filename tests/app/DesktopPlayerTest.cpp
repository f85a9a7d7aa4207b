// The desktop player on a private X server (Xvfb): a real pointer click (XTEST) on the demo's
// confirm dialog reaches the button's click listener in Lua; the window shows what a headless
// run draws of the same frame; resizing the window refits the UI layers (bars and insets
// follow the new aspect ratio) and, in a whole run, the start-up component's screen sizes;
// focus changes reach Lua as pause and resume, and the close button ends the run through its
// normal shutdown, so OnApplicationQuit runs. Frames are stepped on the simulated clock; nothing sleeps.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Boot.h"
#include "app/DesktopPlayer.h"
#include "app/ScriptBindings.h"
#include "engine/assets/Texture2D.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/AppFolders.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/render/ScreenPainter.h"
#include "engine/script/LuaState.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UITemplates.h"
#include "shell/audio/AudioManager.h"
#include "shell/native/ParentShopGate.h"
#include "shell/res/FileUtil.h"
#include "shell/core/Config.h"
#include "shell/ui/ScreenUtil.h"
#include "shell/ui/UILayerManager.h"
#include "tests/shell/res/ResTestSupport.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/XServer.h"

#include <X11/keysym.h>

namespace restest {
namespace {

const char* kLesson = R"lua(
trace = {}
local function note(s) trace[#trace + 1] = s end
local function child(t, name)
  for i = 0, t.childCount - 1 do
    local c = t:GetChild(i)
    if c.gameObject.name == name then return c end
  end
  error("no child " .. name)
end

function OpenDialog()
  Framework.ResManager.instance:Load(
    "Assets/Tovik/Res/UI/Modules/CommonView/System/ConfirmView.prefab", Framework.ResStorageType.Local,
    function(self, res)
      res:Retain()
      self.res = res
      self.dialog = res:GetAsset():Instantiate()
      Framework.UILayerManager.instance:GetLayer(Framework.UILayerName.Warn):AddChild(self.dialog.transform, false)
      local button = child(child(self.dialog.transform, "Dialog"), "Button")
      Framework.ButtonTrigger.Get(button):AddClickListener(function() note("clicked") end)
      note("shown")
    end, Lesson)
end
Lesson = {}
)lua";

class DesktopPlayerTest : public ResFixture {
protected:
    void SetUp() override {
        ResFixture::SetUp();
        if (!x.Start()) GTEST_SKIP() << "no X server for the desktop player tests: " << x.why();
        const std::string package = std::string(QB_SOURCE_DIR) + "/demo/app";
        if (!std::filesystem::exists(package + "/Res/assetPathData.bytes"))
            GTEST_SKIP() << "the demo bundles are not built (scripts/build-demo.sh)";
        engine::AppFolders::Set(dir + "/persist", package, dir + "/data");
        Framework::FileConfig::ResetFromFolders();
        paths->Decode(Framework::FileUtil::ReadAllBytes(package + "/Res/assetPathData.bytes"));
        depends->Decode(Framework::FileUtil::ReadAllBytes(package + "/Res/dependenciesData.bytes"));
        engine::Screen::Reset();
        engine::ui::RegisterTemplateComponents();
        ui = starter->AddComponent<Framework::UILayerManager>();
        ui->SetPreferResolution(0, 0);
        desktop = std::make_unique<host::DesktopPlayer>(player);
        engine::WindowOptions options;
        options.width = 1280;
        options.height = 720;
        ASSERT_TRUE(desktop->OpenWindow(options)) << desktop->error();
        ASSERT_TRUE(FramesUntil([&] { return desktop->window().exposed(); }, 5000)) << "the window never showed";
        host::BindAllScriptClasses(lua);
        lua.DoString(kLesson, "=lesson");
    }
    void TearDown() override {
        desktop.reset();
        FramesUntil([] { return Framework::ResLoader::listResLoader().empty(); });
        ResFixture::TearDown();
        engine::Screen::Reset();
    }
    std::string Trace() {
        lua.DoString("__t = table.concat(trace, '|')", "=trace");
        lua_getglobal(lua.L(), "__t");
        std::string s = lua_tostring(lua.L(), -1) ? lua_tostring(lua.L(), -1) : "";
        lua_pop(lua.L(), 1);
        return s;
    }
    // The window's point (top-left origin) on the X screen.
    std::pair<int, int> OnScreen(int wx, int wy) {
        int x0 = 0, y0 = 0;
        SDL_GetWindowPosition(desktop->window().sdlWindow(), &x0, &y0);
        return {x0 + wx, y0 + wy};
    }
    void ResizeTo(int w, int h) {
        desktop->window().SetSize(w, h);
        ASSERT_TRUE(FramesUntil([&] { return engine::Screen::width() == w && engine::Screen::height() == h; }, 20000))
            << "the window is " << engine::Screen::width() << " x " << engine::Screen::height();
    }
    static void ExpectAnchors(const engine::Ref<engine::RectTransform>& t, engine::Vector2 min, engine::Vector2 max) {
        EXPECT_NEAR(t->anchorMin().x, min.x, 1e-5) << t->gameObject().name();
        EXPECT_NEAR(t->anchorMin().y, min.y, 1e-5) << t->gameObject().name();
        EXPECT_NEAR(t->anchorMax().x, max.x, 1e-5) << t->gameObject().name();
        EXPECT_NEAR(t->anchorMax().y, max.y, 1e-5) << t->gameObject().name();
    }

    testsupport::XServer x;
    engine::script::LuaState lua;
    engine::Ref<Framework::UILayerManager> ui;
    std::unique_ptr<host::DesktopPlayer> desktop;
};

TEST_F(DesktopPlayerTest, ARealClickOnTheDialogsConfirmButtonReachesItsClickListener) {
    lua.DoString("OpenDialog()", "=open");
    ASSERT_TRUE(FramesUntil([&] { return Trace() == "shown"; })) << Trace();
    // The button sits 120 units below the middle of the 1280 x 720 window: window row 479.
    auto [px, py] = OnScreen(640, 479);
    ASSERT_TRUE(x.Click(px, py));
    EXPECT_TRUE(FramesUntil([&] { return Trace() == "shown|clicked"; }, 20000)) << Trace();

    // A click beside the button reaches nothing.
    auto [qx, qy] = OnScreen(40, 40);
    ASSERT_TRUE(x.Click(qx, qy));
    player.RunFrames(30);
    EXPECT_EQ(Trace(), "shown|clicked");
}

TEST_F(DesktopPlayerTest, TheWindowShowsWhatAHeadlessRunDraws) {
    // The window draws as quillbay run has it draw: the screen painter as its draw hook.
    engine::ScreenPainter painter;
    desktop->window().SetDrawHook(painter);
    lua.DoString("OpenDialog()", "=open");
    ASSERT_TRUE(FramesUntil([&] { return Trace() == "shown"; })) << Trace();
    for (int i = 0; i < 5; ++i) Frame();

    // The headless run's picture of the same frame: off-screen, with the software renderer.
    const std::string headless = dir + "/headless.png";
    {
        engine::OffscreenTarget target(engine::Screen::width(), engine::Screen::height());
        engine::FrameRenderer drawer(target.renderer());
        drawer.DrawFrame();
        const auto pixels = target.Pixels();
        ASSERT_TRUE(engine::WritePng(headless, pixels.data(), target.width(), target.height()));
    }
    qbtest::RgbaImage shown;
    shown.pixels = desktop->window().ReadPixels(shown.width, shown.height);
    ASSERT_EQ(shown.width, 1280);
    ASSERT_EQ(shown.height, 720);
    EXPECT_TRUE(qbtest::MatchesImage(shown, headless)) << "renderer " << desktop->window().rendererName();
    desktop->window().SetDrawHook(nullptr);  // its textures go before the window's renderer
    painter.Release();
}

TEST_F(DesktopPlayerTest, APersonPassesTheParentalGateWithRealClicksAndClosesOneWithEscape) {
    engine::ScreenPainter painter;
    desktop->window().SetDrawHook(painter);
    auto answers = std::make_shared<std::vector<std::string>>();
    using Gate = Tovik::ParentShopGate;
    Gate::Show([answers] { answers->push_back("verified"); }, [answers] { answers->push_back("cancelled"); });
    ASSERT_TRUE(FramesUntil([] { return Gate::Current() && Gate::Current()->accepting(); }, 20000));
    Gate* gate = Gate::Current();
    // The window's own frame was captured and blurred behind the panel.
    ASSERT_TRUE(gate->blurred());
    EXPECT_EQ(gate->blurred()->width(), 320);
    // The answer, digit by digit, as a person clicks it.
    const std::string product = std::to_string(gate->a() * gate->b());
    auto click = [&](int digit) {
        const engine::Vector2 at = gate->ButtonCentre(digit);  // from the lower-left corner
        auto [px, py] = OnScreen(static_cast<int>(at.x), engine::Screen::height() - static_cast<int>(at.y));
        ASSERT_TRUE(x.Click(px, py));
    };
    for (std::size_t i = 0; i < product.size(); ++i) {
        click(product[i] - '0');
        ASSERT_TRUE(FramesUntil([&] { return gate->digits().size() == i + 1 || !Gate::IsOpen(); }, 20000))
            << "digit " << i << " never arrived";
    }
    EXPECT_TRUE(FramesUntil([] { return !Gate::IsOpen(); }, 20000));
    EXPECT_EQ(*answers, std::vector<std::string>{"verified"});

    // The keyboard's Escape (the device's back key) closes the next one, not verified.
    Gate::Show([answers] { answers->push_back("verified"); }, [answers] { answers->push_back("cancelled"); });
    ASSERT_TRUE(FramesUntil([] { return Gate::Current() && Gate::Current()->accepting(); }, 20000));
    auto [mx, my] = OnScreen(640, 360);
    ASSERT_TRUE(x.MovePointer(mx, my));
    ASSERT_TRUE(x.Key(XK_Escape, true));
    ASSERT_TRUE(x.Key(XK_Escape, false));
    EXPECT_TRUE(FramesUntil([] { return !Gate::IsOpen(); }, 20000));
    EXPECT_EQ(*answers, (std::vector<std::string>{"verified", "cancelled"}));
    desktop->window().SetDrawHook(nullptr);
    painter.Release();
}

TEST_F(DesktopPlayerTest, AResizeRefitsTheLayersToTheNewAspectRatio) {
    auto layer = ui->GetLayer(Framework::UILayerName::Base)->GetTransform();
    auto fill = ui->fillLayer();

    ResizeTo(1728, 720);  // 2.4: side bars of 64 units on a 1728-unit canvas
    EXPECT_FLOAT_EQ(ui->width(), 1728.0f);
    ExpectAnchors(layer, {0.037037f, 0.0f}, {0.962963f, 1.0f});
    EXPECT_NEAR(fill->left()->sizeDelta().x, 64.0f, 1e-3);

    ResizeTo(900, 900);  // 1.0: the side bars go, top and bottom bars come
    EXPECT_FLOAT_EQ(ui->width(), 1280.0f);
    EXPECT_FLOAT_EQ(ui->height(), 1280.0f);
    ExpectAnchors(layer, {0.0f, 0.125f}, {1.0f, 0.875f});
    EXPECT_FLOAT_EQ(fill->left()->sizeDelta().x, 0.0f);
    EXPECT_NEAR(fill->top()->sizeDelta().y, 160.0f, 1e-3);

    ResizeTo(1280, 720);  // 16:9: no bars, no insets
    ExpectAnchors(layer, {0.0f, 0.0f}, {1.0f, 1.0f});
    EXPECT_FLOAT_EQ(fill->top()->sizeDelta().y, 0.0f);
    EXPECT_EQ(engine::Screen::safeArea().width, 1280.0f);
}


// The whole run: Boot, the window, the entry script; focus and the close button as the window
// system sends them.
class DesktopRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.Start()) GTEST_SKIP() << "no X server for the desktop player tests: " << x.why();
        std::string pattern = (std::filesystem::temp_directory_path() / "qb-desktop-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directories(root + "/app/Resources/64/Lua");
        std::ofstream(root + "/app/Resources/64/Lua/Main.lua") << R"lua(
local function note(s)
  local f = assert(io.open(os.getenv("QB_TRACE_FILE"), "a"))
  f:write(s, "\n")
  f:close()
end
function Main() note("main") end
function OnApplicationPause() note("pause") end
function OnApplicationResume() note("resume") end
function OnApplicationQuit() note("quit") end
)lua";
        ::setenv("QB_TRACE_FILE", (root + "/trace.txt").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QB_TRACE_FILE");
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
    std::string Trace() const {
        std::ifstream in(root + "/trace.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void Push(std::uint32_t windowId, SDL_WindowEventID what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = windowId;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    testsupport::XServer x;
    std::string root;
};

TEST_F(DesktopRunTest, AWholeRunHearsFocusFitsToAResizeAndRunsOnApplicationQuitWhenClosed) {
    {
        host::BootOptions options;
        options.appFolder = root + "/app";
        options.dataFolder = root + "/data";
        options.simulatedClock = true;
        options.agreePrivacy = true;
        host::Boot boot(options);
        host::DesktopPlayer desktop(boot.player());
        ASSERT_TRUE(desktop.OpenWindow()) << desktop.error();
        // The start sequence of a package without a loading screen hands over within 10 frames.
        ASSERT_EQ(boot.Run(10), 0) << boot.runMessage();
        ASSERT_EQ(boot.startState().stage, host::Boot::Stage::InMain);
        const std::uint32_t id = desktop.window().windowId();
        Push(id, SDL_WINDOWEVENT_FOCUS_LOST);
        Push(id, SDL_WINDOWEVENT_FOCUS_GAINED);
        boot.player().RunFrame();
        EXPECT_EQ(Trace(), "main\npause\nresume\n");

        // A resize fits the start-up component's screen sizes and the canvas to the window.
        desktop.window().SetSize(1728, 720);
        for (int i = 0; i < 20000 && Framework::ScreenUtil::Width != 1728.0f; ++i) boot.player().RunFrame();
        EXPECT_FLOAT_EQ(Framework::ScreenUtil::Width, 1728.0f);
        EXPECT_FLOAT_EQ(Framework::ScreenUtil::Height, 720.0f);
        EXPECT_FLOAT_EQ(Framework::UILayerManager::instance->width(), 1728.0f);
        EXPECT_FLOAT_EQ(engine::Camera::main()->orthographicSize(), Core::Config::UnitPerPixel * 0.5f * 720.0f);

        Push(id, SDL_WINDOWEVENT_CLOSE);
        const std::int64_t before = boot.player().framesRun();
        EXPECT_EQ(boot.Run(1000), 0) << "the close button ends the run with exit code 0";
        EXPECT_LT(boot.player().framesRun() - before, 10);
        EXPECT_EQ(Trace(), "main\npause\nresume\n") << "the quit comes with the shutdown";
    }
    EXPECT_EQ(Trace(), "main\npause\nresume\nquit\n");
}

}  // namespace
}  // namespace restest
