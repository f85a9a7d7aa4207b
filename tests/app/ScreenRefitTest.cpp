// A script that changes the screen's size in a headless run (Engine.Screen.SetResolution, as a
// lesson does to try a phone's or a tablet's screen) gets the fit a window resize gives: the
// UI layers' size, the canvas scale and the main camera match those of a run started at that
// size, from the next frame on.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SubCommand.h"
#include "engine/log/Log.h"
#include "engine/ui/Screen.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Sets QB_TEST_SCREEN ("WxH") in Main or, with QB_TEST_SCREEN_AT, in the Update of that frame;
// reports the fit in the Update of QB_TEST_REPORT_AT frames.
constexpr const char* kApp = R"lua(
local frames = 0
local function SetScreen()
  local w, h = (os.getenv("QB_TEST_SCREEN") or ""):match("^(%d+)x(%d+)$")
  if w then Engine.Screen.SetResolution(tonumber(w), tonumber(h), false) end
end
function Main()
  if not os.getenv("QB_TEST_SCREEN_AT") then SetScreen() end
end
function Update()
  frames = frames + 1
  if frames == tonumber(os.getenv("QB_TEST_SCREEN_AT") or -1) then SetScreen() end
  if frames == tonumber(os.getenv("QB_TEST_REPORT_AT")) then
    local ui = Framework.UILayerManager.instance
    print(string.format("fit %dx%d: layers %.2f x %.2f, canvas scale %.4f, camera %.4f, prefer %.1f x %.1f",
      Engine.Screen.width, Engine.Screen.height, ui.width, ui.height,
      ui:GetCanvas().scaleFactor, Engine.Camera.main.orthographicSize,
      Framework.ScreenUtil.PreferWidth, Framework.ScreenUtil.PreferHeight))
  end
end
)lua";

class ScreenRefitRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(app_ + "/Resources/64/Lua");
        std::ofstream(app_ + "/Resources/64/Lua/Main.lua", std::ios::binary) << kApp;
    }
    void TearDown() override {
        for (const char* name : {"QB_TEST_SCREEN", "QB_TEST_SCREEN_AT", "QB_TEST_REPORT_AT"}) ::unsetenv(name);
        engine::Screen::Reset();
    }
    // The fit line the app reported, from a fresh data folder.
    std::string Run(int frames) {
        ::setenv("QB_TEST_REPORT_AT", std::to_string(frames - 10).c_str(), 1);
        const std::string data = dir_ / ("data" + std::to_string(++runs_));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = host::RunSubCommand({"run", app_, "--data", data, "--headless", "--simulated", "--agree-privacy",
                                              "--frames", std::to_string(frames)});
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 0) << err;
        const auto at = out.find("fit ");
        if (at == std::string::npos) return "no fit line in: " + out + err;
        return out.substr(at, out.find('\n', at) - at);
    }

    testsupport::TempDir dir_;
    std::string app_ = dir_ / "app";
    int runs_ = 0;
};

TEST_F(ScreenRefitRun, AResolutionSetByAScriptIsFittedAsARunStartedAtIt) {
    struct Case {
        int width, height;
    };
    for (const Case& c : std::vector<Case>{{2340, 1080}, {2048, 1536}, {1280, 720}}) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        // Started at that size.
        engine::Screen::SetResolution(c.width, c.height);
        const std::string started = Run(30);
        engine::Screen::Reset();
        ASSERT_EQ(started.rfind("fit " + size + ":", 0), 0u) << started;
        // Set by the script in Main, and later in a frame's Update.
        ::setenv("QB_TEST_SCREEN", size.c_str(), 1);
        EXPECT_EQ(Run(30), started);
        engine::Screen::Reset();
        ::setenv("QB_TEST_SCREEN_AT", "10", 1);
        EXPECT_EQ(Run(22), started);
        engine::Screen::Reset();
        ::unsetenv("QB_TEST_SCREEN_AT");
        ::unsetenv("QB_TEST_SCREEN");
    }
}

}  // namespace
