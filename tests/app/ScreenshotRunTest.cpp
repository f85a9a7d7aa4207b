// `quillbay run --screenshot FILE --frames N` and Engine.Screen.Capture from the scripts: the
// headless run draws off-screen on the frames that capture and writes PNG files of the
// screen's size.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/SubCommand.h"
#include "engine/log/Log.h"
#include "engine/render/ScreenCapture.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Runs the real sub-command on a small app in a temporary folder. The tests differ in the entry
// script and in the arguments added to the run.
class ScreenshotRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The capture state is shared by the whole process, so it is cleared before and after each
        // test; a request left over from one would otherwise reach the next.
        engine::ScreenCapture::Reset();
        app_ = dir_ / "app";
        data_ = dir_ / "data";
    }
    void TearDown() override { engine::ScreenCapture::Reset(); }
    // A second call replaces the script, which lets one test run several scripts in turn.
    void WriteMain(const std::string& code) {
        fs::create_directories(app_ + "/Resources/64/Lua");
        std::ofstream(app_ + "/Resources/64/Lua/Main.lua", std::ios::binary) << code;
    }
    // The extra arguments follow the fixed ones. The frame count is not among the fixed ones
    // because one test needs a run without it.
    int Run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"run", app_, "--data", data_, "--headless", "--simulated", "--agree-privacy"};
        args.insert(args.end(), extra.begin(), extra.end());
        testing::internal::CaptureStderr();
        const int code = host::RunSubCommand(args);
        err_ = testing::internal::GetCapturedStderr();
        return code;
    }

    testsupport::TempDir dir_;
    engine::LogCapture log_;
    std::string app_, data_, err_;
};

TEST_F(ScreenshotRunTest, TheLastFrameAndTheScriptsCapturesAreWritten) {
    const std::string fromLua = dir_ / "from-lua.png";
    // Update counts its calls and captures at the second, so the script asks for one picture. The
    // long brackets keep Lua from reading escapes in the path.
    WriteMain("function Main() end\n"
              "local frames = 0\n"
              "function Update() frames = frames + 1; if frames == 2 then Engine.Screen.Capture([[" +
              fromLua + "]]) end end\n");
    const std::string shot = dir_ / "shot.png";
    ASSERT_EQ(Run({"--frames", "20", "--screenshot", shot}), 0) << err_;
    for (const std::string& file : {shot, fromLua}) {
        auto img = qbtest::ReadPng(file);
        EXPECT_EQ(img.width, 1280) << file;
        EXPECT_EQ(img.height, 720) << file;
        // The UI layers are empty: the screen is the clear colour.
        if (!img.pixels.empty()) {
            // The pixel is the centre of the 1280 by 720 picture, expected opaque black. It is
            // read just when there are pixels, so a failed read shows as a wrong size instead of
            // an access out of range.
            EXPECT_EQ(img.At(640, 360), (std::array<int, 4>{0, 0, 0, 255})) << file;
        }
    }
}

TEST_F(ScreenshotRunTest, ARunThatEndsEarlySaysThereIsNoScreenshotAndFails) {
    // The scripts quit with 0 before the frame: the run did not do what it was asked.
    WriteMain("function Main() Engine.Application.Quit(0) end\n");
    const std::string shot = dir_ / "never.png";
    EXPECT_EQ(Run({"--frames", "50", "--screenshot", shot}), 1) << err_;
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_NE(err_.find("quillbay run: no screenshot: the run ended after 4 of 50 frames\n"), std::string::npos) << err_;
    // A code of the scripts' own stays theirs.
    WriteMain("function Main() Engine.Application.Quit(5) end\n");
    EXPECT_EQ(Run({"--frames", "50", "--screenshot", shot}), 5) << err_;
    EXPECT_NE(err_.find("no screenshot"), std::string::npos) << err_;
}

TEST_F(ScreenshotRunTest, AScreenshotNeedsAFrameCountAndAWritableFile) {
    WriteMain("function Main() end\n");
    EXPECT_EQ(Run({"--screenshot", dir_ / "x.png"}), 2) << "without --frames";
    // A file that cannot be written: the run fails and names the system's reason.
    const std::string unwritable = dir_ / "missing/x.png";
    EXPECT_EQ(Run({"--frames", "20", "--screenshot", unwritable}), 1) << err_;
    EXPECT_TRUE(log_.ContainsText("Screen capture: cannot write")) << "the failed write is logged";
    EXPECT_NE(err_.find("quillbay run: no screenshot: cannot write " + unwritable + ": No such file or directory\n"),
              std::string::npos)
        << err_;
    // A script that names no file gets an error, and nothing is captured.
    WriteMain("function Main() local ok, err = pcall(Engine.Screen.Capture, '') "
              "Engine.Debug.Log('capture: ' .. tostring(ok) .. ' ' .. tostring(err)) end\n");
    EXPECT_EQ(Run({"--frames", "12"}), 0) << err_;
    EXPECT_TRUE(log_.ContainsText("capture: false")) << err_;
    EXPECT_TRUE(log_.ContainsText("a screen capture needs a file name"));
    EXPECT_FALSE(engine::ScreenCapture::HasPending());
}

}  // namespace
