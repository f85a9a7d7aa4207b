// The demo's lesson app in a window on a private X server (Xvfb), played with real input
// through XTEST, as a child's mouse gives it: a click on the letters lesson's tile, a click on a
// card that speaks its word, and the right card dragged (button held, the pointer moved in
// steps, released) onto its picture, where the 2D trigger contact accepts it.
#include <SDL.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/Boot.h"
#include "app/DesktopPlayer.h"
#include "app/WalkthroughScript.h"
#include "engine/log/Log.h"
#include "engine/render/ScreenPainter.h"
#include "engine/ui/Screen.h"
#include "tests/app/AppCopy.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace {

const std::string kSource = QB_SOURCE_DIR;

class DemoLessonWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kSource + "/demo/app/Res/assetPathData.bytes"))
            GTEST_SKIP() << "the demo bundles are not built (scripts/build-demo.sh)";
        if (!x_.Start()) GTEST_SKIP() << "no X server for the window tests: " << x_.why();
        apptest::CopyWithServer(kSource + "/demo/app", app_, "http://127.0.0.1:1");
    }

    // Runs frames until done (at most `frames`).
    bool FramesUntil(host::Boot& boot, const std::function<bool()>& done, int frames = 3000) {
        for (int i = 0; i < frames && !done(); ++i) boot.Run(boot.player().framesRun() + 1);
        return done();
    }
    // The middle of a UI object on the X screen (top-left origin).
    bool Middle(host::Boot& boot, host::DesktopPlayer& desktop, const std::string& path, int& x, int& y) {
        engine::Rect r;
        if (!host::WalkthroughScript::ScreenRectOf(boot.scene(), path, r)) return false;
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(desktop.window().sdlWindow(), &wx, &wy);
        x = wx + static_cast<int>(r.center().x);
        y = wy + engine::Screen::height() - static_cast<int>(r.center().y);
        return true;
    }

    testsupport::XServer x_;
    testsupport::TempDir temp_{"lessonwindow"};
    std::string app_ = temp_ / "app";
    engine::LogCapture log_;
};

TEST_F(DemoLessonWindowTest, RealClicksAndADragPlayTheLettersLesson) {
    host::BootOptions options;
    options.appFolder = app_;
    options.dataFolder = temp_ / "data";
    options.simulatedClock = true;
    options.agreePrivacy = true;
    testing::internal::CaptureStderr();
    {
        host::Boot boot(options);
        host::DesktopPlayer desktop(boot.player());
        engine::WindowOptions window;
        window.width = 1280;
        window.height = 720;
        ASSERT_TRUE(desktop.OpenWindow(window)) << desktop.error();
        engine::ScreenPainter painter;
        desktop.window().SetDrawHook(painter);
        ASSERT_TRUE(FramesUntil(boot, [&] { return desktop.window().exposed() && static_cast<bool>(boot.scene().FindActive("Tile_Letters")); }))
            << "no home screen";
        int px = 0, py = 0;

        ASSERT_TRUE(Middle(boot, desktop, "Tile_Letters", px, py));
        ASSERT_TRUE(x_.Click(px, py));
        ASSERT_TRUE(FramesUntil(boot, [&] { return static_cast<bool>(boot.scene().FindActive("Letters/Target_日")); })) << "the tap did not open the lesson";

        ASSERT_TRUE(Middle(boot, desktop, "Letters/Card_山", px, py));
        ASSERT_TRUE(x_.Click(px, py));
        EXPECT_TRUE(FramesUntil(boot, [&] { return log_.ContainsText("lesson: spoke 山 shān"); }));

        int tx = 0, ty = 0;
        ASSERT_TRUE(Middle(boot, desktop, "Letters/Card_日", px, py));
        ASSERT_TRUE(Middle(boot, desktop, "Letters/Target_日", tx, ty));
        ASSERT_TRUE(x_.MovePointer(px, py));
        FramesUntil(boot, [] { return false; }, 3);
        ASSERT_TRUE(x_.Button(1, true));
        FramesUntil(boot, [] { return false; }, 3);
        for (int step = 1; step <= 12; ++step) {
            ASSERT_TRUE(x_.MovePointer(px + (tx - px) * step / 12, py + (ty - py) * step / 12));
            FramesUntil(boot, [] { return false; }, 2);
        }
        ASSERT_TRUE(x_.Button(1, false));
        EXPECT_TRUE(FramesUntil(boot, [&] { return log_.ContainsText("lesson: right: 日 on the sun, 1 stars"); }))
            << "the drag was not matched";
        EXPECT_FALSE(log_.ContainsText("lesson: wrong:"));
        desktop.window().SetDrawHook(nullptr);
        painter.Release();
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
