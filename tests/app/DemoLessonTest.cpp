// The demo's lesson app played end to end by its walkthrough (demo/walkthrough.lua, through
// `quillbay run --script`), headless on the simulated clock: every screen visited (the letters
// lesson opened by the rich-text welcome line's link, both pages of lessons swiped), a card
// tapped and its word spoken, a wrong and the right card dragged onto the picture (the 2D
// trigger contact decides), the parental gate answered twice (the parents' corner, the shop
// link), the birthday set on the date picker's wheels, the child's name typed into its field,
// Escape and the question before quitting. Each screen is compared with its expected
// image; the stars stay in the settings store across runs; with the demo's two published
// updates served, the home screen shows the renamed lesson and the new sun.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/SubCommand.h"
#include "engine/log/Log.h"
#include "engine/render/ScreenCapture.h"
#include "tests/app/AppCopy.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = QB_SOURCE_DIR;
const std::string kGolden = kSource + "/tests/app/golden/lesson/";

class DemoLessonTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kSource + "/demo/app/Res/assetPathData.bytes"))
            GTEST_SKIP() << "the demo bundles are not built (scripts/build-demo.sh)";
        engine::ScreenCapture::Reset();
        fs::create_directories(shots_);
    }
    void TearDown() override {
        engine::ScreenCapture::Reset();
        ::unsetenv("QB_WALK_SHOTS");
    }

    // The app package copied with its servers at url (a closed port unless given).
    std::string App(const std::string& url = "http://127.0.0.1:1") {
        const std::string app = temp_ / ("app" + std::to_string(++apps_));
        apptest::CopyWithServer(kSource + "/demo/app", app, url);
        return app;
    }

    // quillbay run on the app with the walkthrough, headless on the simulated clock; stdout in
    // out_, stderr in err_.
    int Walk(const std::string& app, const std::string& script, std::vector<std::string> extra = {}) {
        ::setenv("QB_WALK_SHOTS", shots_.c_str(), 1);
        std::vector<std::string> args = {"run",      app,     "--data",          data_,   "--headless",
                                         "--simulated", "--agree-privacy", "--script", script, "--frames", "3000"};
        args.insert(args.end(), extra.begin(), extra.end());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = host::RunSubCommand(args);
        err_ = testing::internal::GetCapturedStderr();
        out_ = testing::internal::GetCapturedStdout();
        return code;
    }

    std::string WriteScript(const std::string& name, const std::string& code) {
        const std::string path = temp_ / name;
        std::ofstream(path, std::ios::binary) << code;
        return path;
    }

    testsupport::TempDir temp_{"demolesson"};
    std::string data_ = temp_ / "data";
    std::string shots_ = temp_ / "shots";
    engine::LogCapture log_;
    std::string out_, err_;
    int apps_ = 0;
};

TEST_F(DemoLessonTest, TheWalkthroughPlaysEveryScreenAndEndsWithZero) {
    ASSERT_EQ(Walk(App(), kSource + "/demo/walkthrough.lua", {"--touch-keyboard"}), 0) << err_ << out_;
    EXPECT_NE(out_.find("walkthrough: every screen visited (home and its two pages, letters, gate, parents, shop), gate answered "),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("the drag matched, the birthday set, the name typed, stars ★ 1"), std::string::npos) << out_;
    // In order: the screens, the spoken word, the wrong then the right match, both gates, the
    // question before quitting.
    std::size_t at = 0;
    for (const char* line : {
             "lesson: screen home",
             "lesson: lesson page 2",
             "lesson: lesson page 1",
             "lesson: the welcome line's link lesson letters",
             "lesson: round 1: the sun (日)",
             "lesson: screen letters",
             "lesson: spoke 山 shān",
             "lesson: wrong: 月 is not the sun",
             "lesson: right: 日 on the sun, 1 stars",
             "lesson: round 2: the moon (月)",
             "lesson: screen home",
             "ParentShopGate: verified",
             "lesson: screen parents",
             "lesson: the birthday is 2021-06-",
             "lesson: the child's name is 小明",
             "lesson: the shop link asks for https://shop.quillbay.example/mall/letters",
             "ParentShopGate: verified",
             "lesson: screen home",
             "lesson: asks before quitting",
             "lesson: goodbye",
         }) {
        const auto& lines = log_.Lines();
        while (at < lines.size() && lines[at].text.find(line) == std::string::npos) ++at;
        EXPECT_LT(at, lines.size()) << "missing, or out of order: " << line;
        if (at >= lines.size()) break;
        ++at;
    }
    // The shop page reached the host's web-page service only after the gate's right answer.
    EXPECT_NE(err_.find("[host] service.WebViewService.showWebViewVerified"), std::string::npos) << err_;
    for (const auto& line : log_.Lines()) {
        EXPECT_NE(line.type, engine::LogType::Error) << line.text;
        EXPECT_NE(line.type, engine::LogType::Exception) << line.text;
    }

    // Each screen as drawn. The gate asks a random question: its two factors may differ.
    struct Shot {
        const char* name;
        double share;
    };
    for (const Shot& shot : std::vector<Shot>{
             {"home", 0.003}, {"home-page2", 0.003}, {"letters", 0.003}, {"letters-right", 0.003}, {"gate", 0.03}, {"parents-keyboard", 0.003}, {"parents", 0.003}, {"quit", 0.003}}) {
        SCOPED_TRACE(shot.name);
        const auto image = qbtest::ReadPng(shots_ + "/" + shot.name + ".png");
        ASSERT_EQ(image.width, 1280);
        EXPECT_TRUE(qbtest::MatchesImage(image, kGolden + shot.name + ".png", {.channel = 24, .share = shot.share}));
    }
}

TEST_F(DemoLessonTest, TheNameFieldStaysAboveTheOnScreenKeyboard) {
    const std::string script = WriteScript("keyboard.lua", R"(
        walk.wait_for("Tile_Parents", 900)
        walk.tap("Tile_Parents")
        walk.wait_until("the question", function() local a = walk.find("Panel/FactorA"); return a and a.text ~= "" end)
        walk.wait(12)
        local product = tonumber(walk.find("Panel/FactorA").text) * tonumber(walk.find("Panel/FactorB").text)
        for digit in tostring(product):gmatch("%d") do walk.tap("Panel/Digit" .. digit) end
        walk.wait_for("Parents/Btn_Shop", 120)
        local field = "Parents/ChildName/NameField"
        local before = walk.find(field).y
        walk.tap(field)
        walk.wait(10)
        local raised = walk.find(field).y
        walk.text_key("return")
        walk.wait(10)
        walk.done(string.format("field at %d, raised to %d, back at %d", before, raised, walk.find(field).y))
    )");
    ASSERT_EQ(Walk(App(), script, {"--touch-keyboard"}), 0) << err_;
    // The panel covers the bottom 42 % of the 720-pixel screen (302 pixels): the field's centre,
    // 36 pixels above its bottom, rises to at least 302 + 36.
    int before = 0, raised = 0, after = 0;
    ASSERT_EQ(std::sscanf(out_.substr(out_.find("walkthrough: field at")).c_str(), "walkthrough: field at %d, raised to %d, back at %d",
                          &before, &raised, &after),
              3)
        << out_;
    EXPECT_EQ(before, 340);
    EXPECT_GE(raised, 302 + 36);
    EXPECT_GT(raised, before);
    EXPECT_EQ(after, before);
    ASSERT_EQ(Walk(App(), script), 0) << err_;
    EXPECT_NE(out_.find("walkthrough: field at 340, raised to 340, back at 340"), std::string::npos)
        << "without the keyboard panel nothing moves: " << out_;
}

TEST_F(DemoLessonTest, ANameWithTagsIsTypedAndGreetedAsItStands) {
    // The name typed in the parents' corner, then the home screen's welcome line with it: its
    // width (the line is as wide as its text) and the name field's own text.
    const std::string script = WriteScript("name.lua", R"(
        local name = walk.getenv("QB_TEST_NAME")
        walk.wait_for("Tile_Parents", 900)
        walk.tap("Tile_Parents")
        walk.wait_until("the question", function() local a = walk.find("Panel/FactorA"); return a and a.text ~= "" end)
        walk.wait(12)
        local product = tonumber(walk.find("Panel/FactorA").text) * tonumber(walk.find("Panel/FactorB").text)
        for digit in tostring(product):gmatch("%d") do walk.tap("Panel/Digit" .. digit) end
        walk.wait_for("Parents/Btn_Shop", 120)
        walk.tap("Parents/ChildName/NameField")
        walk.type(name)
        local shown = walk.find("Parents/ChildName/NameField/Text").text
        walk.text_key("return")
        walk.tap("Parents/Btn_Back")
        local welcome = walk.wait_until("the greeting", function()
          local w = walk.find("Home/Welcome")
          return w and w.text:find("Tom", 1, true) and w
        end)
        walk.done(string.format("field shows [%s], welcome %d wide, %d high", shown, welcome.width, welcome.height))
    )");
    auto greet = [&](const std::string& name, int& width) {
        ::setenv("QB_TEST_NAME", name.c_str(), 1);
        const int code = Walk(App(), script);
        ::unsetenv("QB_TEST_NAME");
        ASSERT_EQ(code, 0) << err_;
        const std::string shows = "walkthrough: field shows [" + name + "], welcome ";
        const std::size_t at = out_.find(shows);
        ASSERT_NE(at, std::string::npos) << out_;
        int height = 0;
        ASSERT_EQ(std::sscanf(out_.c_str() + at + shows.size(), "%d wide, %d high", &width, &height), 2) << out_;
        EXPECT_EQ(height, 50);
        EXPECT_FALSE(log_.ContainsText("RichTextExt")) << "no markup error";
        EXPECT_EQ(err_.find("RichTextExt"), std::string::npos) << err_;
    };
    int plain = 0, tagged = 0;
    greet("Tom", plain);
    fs::remove_all(data_);
    // The tag is drawn as the characters it is, at the line's size 30: the line grows by those
    // characters (at most a full width each), not by a size-90 rest of the line.
    // (The field takes 12 characters.)
    const std::string tags = "<size=90>";
    greet(tags + "Tom", tagged);
    EXPECT_GT(tagged, plain + 10 * static_cast<int>(tags.size()) / 2);
    EXPECT_LT(tagged, plain + 30 * static_cast<int>(tags.size()));
}

TEST_F(DemoLessonTest, MainEndsTheLoadingScreenAndTheToursDialogHasItsText) {
    // The lesson app: the loading screen goes once home is shown.
    ASSERT_EQ(Walk(App(), WriteScript("hidden.lua", R"(
        walk.wait_for("Tile_Letters", 900)
        walk.done(walk.find("Txt_Content") and "shown" or "hidden")
    )")),
              0)
        << err_;
    EXPECT_NE(out_.find("walkthrough: hidden"), std::string::npos) << out_;
    // The services tour keeps it, its bar gone and its line saying the app is ready, and its
    // dialog says what to do.
    ::setenv("QB_DEMO_TOUR", "1", 1);
    ::setenv("QB_DEMO_PACE_US", "0", 1);
    const int code = Walk(App(), WriteScript("tour.lua", R"(
        walk.wait_until("the hand-over", function() local t = walk.find("Txt_Content"); return t and t.text == "准备好了" end, 900)
        local bar = (walk.find("Open/Txt_Progress") or walk.find("Open/Img_Progress")) and "bar shown" or "bar hidden"
        local dialog = walk.wait_until("the dialog's text", function()
          local t = walk.find("ConfirmView/Dialog/Text"); return t and t.text ~= "" and t.text end)
        walk.done(bar .. " | " .. dialog)
    )"));
    ::unsetenv("QB_DEMO_TOUR");
    ::unsetenv("QB_DEMO_PACE_US");
    ASSERT_EQ(code, 0) << err_;
    EXPECT_NE(out_.find("walkthrough: bar hidden | 按一下按钮，听一听“人”的读音。"), std::string::npos) << out_;
}

TEST_F(DemoLessonTest, TheStarsStayInTheSettingsStoreAcrossStarts) {
    const std::string app = App();
    const std::string script = WriteScript("star.lua", R"(
        walk.wait_for("Tile_Letters", 900)
        local stars = walk.find("Home/Stars").text
        walk.tap("Tile_Letters")
        walk.wait_for("Letters/Target_日")
        walk.drag("Letters/Card_日", "Letters/Target_日", 8)
        walk.wait_until("the star", function() return walk.log_count("lesson: right:") > 0 end)
        walk.done("before " .. stars .. ", after " .. walk.find("Letters/Stars").text)
    )");
    ASSERT_EQ(Walk(app, script), 0) << err_;
    EXPECT_NE(out_.find("walkthrough: before ★ 0, after ★ 1"), std::string::npos) << out_;
    ASSERT_EQ(Walk(app, script), 0) << err_;
    EXPECT_NE(out_.find("walkthrough: before ★ 1, after ★ 2"), std::string::npos) << out_;
}

TEST_F(DemoLessonTest, TheTwoPublishedUpdatesRenameTheLessonAndRedrawTheSun) {
    fs::create_directories(temp_ / "site");
    testsupport::TestServer server(temp_ / "site");
    std::string url = server.Url("");
    if (!url.empty() && url.back() == '/') url.pop_back();
    const std::string app = App(url);
    const std::string publish = kSource + "/scripts/build-demo-server.sh " + QB_QUILLBAY + " " + (temp_ / "site") + " " +
                                url + " " + kSource + "/demo/.keys " + app + " >" + (temp_ / "publish.log") + " 2>&1";
    ASSERT_EQ(std::system(publish.c_str()), 0) << apptest::ReadAll(temp_ / "publish.log");
    const std::string script = WriteScript("updated.lua", R"(
        walk.wait_for("Tile_Letters", 2500)
        walk.screenshot(walk.getenv("QB_WALK_SHOTS") .. "/home-updated.png")
        walk.wait(2)
        walk.done("tile: " .. walk.find("Tile_Letters/Title").text)
    )");
    ASSERT_EQ(Walk(app, script, {"--answer", "confirm"}), 0) << err_;
    EXPECT_EQ(server.Requests("/res/res_1.0.1.qba").size(), 1u);
    EXPECT_EQ(server.Requests("/res/res_1.0.2.qba").size(), 1u);
    EXPECT_NE(out_.find("walkthrough: tile: 看图识字"), std::string::npos) << out_ << err_;
    EXPECT_TRUE(qbtest::MatchesImage(qbtest::ReadPng(shots_ + "/home-updated.png"), kGolden + "home-updated.png"));
}

}  // namespace
