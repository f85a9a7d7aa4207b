// `quillbay run --script FILE`: a walkthrough plays a small app through the device's input in a
// Lua state of its own. Its taps and drags reach the app's pointer triggers; its errors, a run
// that ends first and an app that quits unasked end the run with 1 and say why; it answers the
// parental gate by reading the question, while the app's own injected input stays refused.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SubCommand.h"
#include "engine/log/Log.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A tap area in the middle of the screen that counts its clicks, and a drag area above it
// that logs where a drag ended (in its own units).
constexpr const char* kApp = R"lua(
function Main()
  local layer = Framework.UILayerManager.instance:GetLayer(Framework.UILayerName.Top)
  local area = Engine.GameObject("TapArea", Engine.RectTransform, NoDrawingRayCast)
  layer:AddChild(area.transform, false)
  area.transform.sizeDelta = Engine.Vector2(200, 100)
  local taps = 0
  Framework.ClickTrigger.Get(area.transform):AddClickListener(function()
    taps = taps + 1
    Engine.Debug.Log("tapped " .. taps)
  end)
  local pad = Engine.GameObject("DragPad", Engine.RectTransform, NoDrawingRayCast)
  layer:AddChild(pad.transform, false)
  pad.transform.sizeDelta = Engine.Vector2(400, 100)
  pad.transform.anchoredPosition = Engine.Vector2(0, 200)
  local drag = Framework.DragTrigger.Get(pad.transform)
  local moves = 0
  drag:AddDragListener(function() moves = moves + 1 end)
  drag:AddEndListener(function() Engine.Debug.Log("dragged with " .. moves .. " moves") end)
  if os.getenv("QB_TEST_GATE") == "1" then
    Tovik.ParentShopGate.Show(function() Engine.Debug.Log("gate verified") end, function() Engine.Debug.Log("gate closed") end)
  end
end
function Update()
  if Tovik.ParentShopGate.IsOpen then
    -- Content that tries to answer the gate itself: refused while it is open.
    Engine.Input.Tap(640, 360)
  end
end
)lua";

// Every test gets its own temporary folder with the app in kApp, and plays one or more
// walkthroughs on it through Run. The runs happen inside the test process, which is why the tests
// can set environment variables for the app's Lua and read its log through log_. That capture
// lives as long as the fixture, while out_ and err_ hold the last run only.
class WalkthroughScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ofstream does not create missing folders, so the path must exist before Main.lua is
        // written.
        fs::create_directories(app_ + "/Resources/64/Lua");
        std::ofstream(app_ + "/Resources/64/Lua/Main.lua", std::ios::binary) << kApp;
    }
    // The variable belongs to the whole process. Left set, it would make kApp's Main open the
    // parental gate in whichever test runs next.
    void TearDown() override { ::unsetenv("QB_TEST_GATE"); }
    // Writes the walkthrough to walk.lua, replacing that of an earlier call, runs the app with it
    // and returns the exit code. The app and data folders are not reset between calls, so a second
    // run in a test starts from what the first one left there.
    int Run(const std::string& walkthrough, std::vector<std::string> extra = {}) {
        const std::string script = dir_ / "walk.lua";
        std::ofstream(script, std::ios::binary) << walkthrough;
        // The limit of 400 frames ends a walkthrough that would wait on, and the case with
        // walk.wait(1000) relies on this exact number in its expected message.
        std::vector<std::string> args = {"run",      app_,   "--data", data_, "--headless", "--simulated", "--agree-privacy",
                                         "--script", script, "--frames", "400"};
        args.insert(args.end(), extra.begin(), extra.end());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = host::RunSubCommand(args);
        // Both captures are ended before any check runs: googletest allows one capture per stream
        // at a time, and a failure message printed meanwhile would land in the captured text.
        err_ = testing::internal::GetCapturedStderr();
        out_ = testing::internal::GetCapturedStdout();
        return code;
    }

    // Declared before app_ and data_, whose initialisers use it: members are initialised in the
    // order of their declaration.
    testsupport::TempDir dir_{"walkthrough"};
    std::string app_ = dir_ / "app";
    std::string data_ = dir_ / "data";
    engine::LogCapture log_;
    std::string out_, err_;
};

TEST_F(WalkthroughScriptTest, TapsAndDragsReachThePointerTriggers) {
    // TapArea is 200 wide around x = 640, so it reaches from 540 to 740. The tap at 640 + 90 = 730
    // hits it and the one at 640 + 120 = 760 misses, which leaves two clicks out of three taps.
    // The drag runs 150 to each side of the centre of DragPad, within its half width of 200.
    ASSERT_EQ(Run(R"(
        local area = walk.wait_for("TapArea")
        assert(area.x == 640 and area.y == 360 and math.abs(area.width - 200) < 0.1 and math.abs(area.height - 100) < 0.1,
          string.format("%g %g %g %g", area.x, area.y, area.width, area.height))
        walk.tap("TapArea")
        walk.tap(area.x + 90, area.y)          -- inside, near the edge
        walk.tap(area.x + 120, area.y)         -- outside: nothing
        local pad = walk.find("DragPad")
        walk.drag(pad.x - 150, pad.y, pad.x + 150, pad.y, 6)
        assert(walk.log_count("tapped") == 2, "taps: " .. walk.log_count("tapped"))
        assert(walk.find("Nothing") == nil)
        walk.done("two taps at frame " .. walk.frame())
    )"),
              0)
        << err_;
    // The text given to walk.done comes out on stdout behind "walkthrough: ". The frame number
    // that follows is left out of the check.
    EXPECT_NE(out_.find("walkthrough: two taps at frame "), std::string::npos) << out_;
    EXPECT_TRUE(log_.ContainsText("tapped 2"));
    // The counter in the app's log would reach 3 if the tap outside the area had counted too.
    EXPECT_FALSE(log_.ContainsText("tapped 3"));
    // The last argument of walk.drag is 6, and the app's drag listener is called once for each of
    // these steps.
    EXPECT_TRUE(log_.ContainsText("dragged with 6 moves"));
}

TEST_F(WalkthroughScriptTest, ItsFailuresEndTheRunWithOneAndSayWhy) {
    // A walkthrough that must fail, and a piece of the text that stderr must then contain.
    struct Case {
        const char* script;
        const char* said;
    };
    for (const Case& c : std::vector<Case>{
             {"walk.wait_for('TapArea'); error('the card is missing')", "walkthrough failed at frame"},
             {"walk.wait_for('Nowhere', 20)", "Nowhere: not after 20 frames"},
             {"walk.wait_for('TapArea'); walk.tap('Nowhere')", "nothing to tap: Nowhere is not on screen"},
             {"walk.getenv('HOME')", "walk.getenv reads QB_ variables only"},
             {"walk.wait(1000)", "the run ended after 400 frames, before the walkthrough did"},
             {"walk.key('no such key')", "walk.key"},
             {"this is not lua", "walkthrough"},
         }) {
        SCOPED_TRACE(c.script);
        const int code = Run(c.script);
        // A script that does not parse is a usage error and gives 2, while one that fails as it
        // plays gives 1. The row "this is not lua" is recognised by its text being exactly
        // "walkthrough", so changing that text also changes the code expected here. The
        // std::string makes this a comparison of contents, not of pointers.
        EXPECT_EQ(code, c.said == std::string("walkthrough") ? 2 : 1) << out_;
        EXPECT_NE(err_.find(c.said), std::string::npos) << err_;
    }
    // A file that cannot be read: a usage error with the system's reason.
    fs::create_directories(dir_ / "a-folder.lua");
    // The folder carries a .lua name, so its path exists and only reading it fails. That gives a
    // different system reason from the missing file.
    for (const auto& [file, reason] : std::vector<std::pair<std::string, std::string>>{
             {dir_ / "missing.lua", "No such file or directory"}, {dir_ / "a-folder.lua", "Is a directory"}}) {
        SCOPED_TRACE(file);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Called directly, because Run would write a readable walk.lua and pass that instead.
        const int code = host::RunSubCommand(
            {"run", app_, "--data", data_, "--headless", "--simulated", "--agree-privacy", "--script", file, "--frames", "10"});
        err_ = testing::internal::GetCapturedStderr();
        // The text is not needed, but the capture must still be ended before the next pass of the
        // loop starts another.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 2);
        EXPECT_NE(err_.find("walkthrough " + file + ": cannot be read: " + reason), std::string::npos) << err_;
    }
}

TEST_F(WalkthroughScriptTest, AScreenshotThatCannotBeWrittenFailsTheRunNamingTheFileAndWhy) {
    const std::string shots = dir_ / "shots";
    fs::create_directories(shots);
    const std::string written = shots + "/tap-area.png";
    // Its parent folder is never created, so opening the file for writing fails.
    const std::string unwritable = dir_ / "no-such-folder/home.png";
    // Into a folder that exists: written, and the run ends with 0.
    ASSERT_EQ(Run("walk.wait_for('TapArea'); walk.screenshot('" + written + "'); walk.wait(2); walk.done('shot')"), 0) << err_;
    EXPECT_TRUE(fs::is_regular_file(written));
    EXPECT_GT(fs::file_size(written), 100u);
    struct Case {
        const char* what;
        std::string script;
    };
    // The second row calls walk.done right after the screenshot: a walkthrough that declares
    // itself finished must still not hide the failed write behind an exit code of 0.
    for (const Case& c : std::vector<Case>{
             {"later steps follow", "walk.wait_for('TapArea'); walk.screenshot('" + unwritable +
                                        "'); walk.wait(2); walk.tap('TapArea'); walk.wait(20); walk.done('all steps')"},
             {"done at once", "walk.wait_for('TapArea'); walk.screenshot('" + unwritable + "'); walk.done('all steps')"},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.script), 1) << out_;
        EXPECT_NE(err_.find("walk.screenshot: cannot write " + unwritable + ": No such file or directory"), std::string::npos)
            << err_;
    }
    // The walkthrough stopped at the failed screenshot: the steps after it were not played.
    EXPECT_FALSE(log_.ContainsText("tapped 1"));
    // A failed screenshot must not create the missing folder as a side effect.
    EXPECT_FALSE(fs::exists(dir_ / "no-such-folder"));
}

TEST_F(WalkthroughScriptTest, ItAnswersTheParentalGateWhileTheAppsOwnInputIsRefused) {
    ::setenv("QB_TEST_GATE", "1", 1);
    // With QB_TEST_GATE set, Main opens the gate, and the app's Update taps at 640, 360 while it
    // is open. The walkthrough waits until the question has text, multiplies the two factors and
    // taps the product digit by digit: 7 and 8 would give 56, so Digit5 and then Digit6.
    ASSERT_EQ(Run(R"(
        walk.wait_until("the question", function()
          local a = walk.find("Panel/FactorA")
          return a and a.text ~= ""
        end)
        walk.wait(12)
        local product = tonumber(walk.find("Panel/FactorA").text) * tonumber(walk.find("Panel/FactorB").text)
        for digit in tostring(product):gmatch("%d") do walk.tap("Panel/Digit" .. digit) end
        walk.wait_until("the gate to close", function() return not walk.find("Panel/FactorA") end)
        walk.wait_until("the verification", function() return walk.log_count("gate verified") == 1 end, 30)
        walk.done("answered " .. product)
    )"),
              0)
        << err_;
    EXPECT_NE(out_.find("walkthrough: answered "), std::string::npos) << out_;
    EXPECT_TRUE(log_.ContainsText("Engine.Input.Tap: input from scripts is refused while the parental gate is open"));
    EXPECT_FALSE(log_.ContainsText("gate closed"));
    // TapArea is centred on the very point where Update taps, so a tap of the app that got through
    // to it would be logged as "tapped".
    EXPECT_FALSE(log_.ContainsText("tapped")) << "the app's own taps never went through";
}

TEST_F(WalkthroughScriptTest, TheAppsQuitEndsTheWalkthroughOnlyWhenItWaitsForIt) {
    // Replaces the Main.lua from SetUp with an app that does nothing but quit with 0 on Escape.
    std::ofstream(app_ + "/Resources/64/Lua/Main.lua", std::ios::binary)
        << "function Main() end\n"
           "function Update() if Engine.Input.GetKeyDown('escape') then Engine.Application.Quit(0) end end\n";
    // The walkthrough announces the quit before it presses the key. The quit then cuts
    // walk.wait(50) short, and the run counts as a success.
    EXPECT_EQ(Run("walk.wait(5); walk.done_when_quit('quit by Escape'); walk.key('escape'); walk.wait(50)"), 0) << err_;
    EXPECT_NE(out_.find("walkthrough: quit by Escape"), std::string::npos) << out_;
    // The same steps without the announcement: the app itself still quits with 0, but the run
    // returns 1 because the walkthrough had not ended.
    EXPECT_EQ(Run("walk.wait(5); walk.key('escape'); walk.wait(50)"), 1);
    EXPECT_NE(err_.find("the app quit (exit code 0) before the walkthrough ended"), std::string::npos) << err_;
}

}  // namespace
