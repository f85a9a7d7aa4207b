// Error reports to a loopback log server: the form's fields and their order, which log types
// are sent, the bounds that keep a log storm from becoming a request storm, a dead, stalled or
// failing server that the app does not wait for, and the font snapshot of the one known font
// failure, made by the engine's real glyph atlas running out of room.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineVersion.h"
#include "engine/core/FrameSystems.h"
#include "engine/core/Json.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/net/WebForm.h"
#include "engine/net/WebRequest.h"
#include "engine/render/TextMesh.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "shell/core/Config.h"
#include "shell/core/Scheduler.h"
#include "shell/native/ErrorHandler.h"
#include "shell/native/NativeManager.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/support/SilentListener.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace {

using Core::Config;
using Tovik::ErrorHandler;
using testsupport::TestServer;

std::shared_ptr<engine::Font> TextFont() {
    const std::string bytes = testsupport::ReadFile(engine::Font::kFallbackPath);
    return engine::Font::FromBytes("Assets/Fonts/FZKTJW.ttf", engine::Bytes(bytes.begin(), bytes.end()));
}

class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        Config::ResetDefaults();
        Config::Env = "test";
        Config::ResVersion = "1.0.2";
        UseServer(server_.Url("/log"));
        scene_.SetName("Lesson");
        starter_ = scene_.CreateObject("Starter");
        starter_->AddComponent<Framework::Scheduler>();
        native_ = starter_->AddComponent<Tovik::NativeManager>();
        handler_ = starter_->AddComponent<ErrorHandler>();
        player_.RunFrame();  // started: the handler listens to the log
    }
    void TearDown() override {
        scene_.Clear();
        Config::ResetDefaults();
        engine::Time::Reset();
    }

    static void UseServer(const std::string& url) { Config::HttpServers = engine::Json{{"logHttpServer", url}}; }

    // The exact body of a report of this log text and stack trace.
    std::string Body(const std::string& text, const std::string& trace) {
        const std::string data = "1.0.2_" + native_->GetDeviceModel() + "_" + native_->GetOperatingSystem() + "_" + text + "_" + trace;
        return "id=quillbayClient_test&typ=log&data=" + engine::WebForm::UrlEncode(data) + "&appName=quillbay";
    }
    // Lets the posts under way end (the network loop runs, the clock stands still), then runs a frame.
    void FinishPosts() {
        ASSERT_TRUE(nettest::RunFramesUntil([&] { return handler_->counters().inFlight == 0 || Settled(); }));
        player_.RunFrame();
    }
    bool Settled() { return engine::WebRequest::InFlightCount() == 0; }
    std::vector<std::string> Bodies() {
        std::vector<std::string> out;
        for (const auto& r : server_.Requests("/log")) out.push_back(r.BodyText());
        return out;
    }

    engine::LogCapture log_;
    TestServer server_;
    engine::Scene scene_;
    engine::Player player_{scene_};
    engine::Ref<engine::SceneObject> starter_;
    engine::Ref<Tovik::NativeManager> native_;
    engine::Ref<ErrorHandler> handler_;
};

TEST_F(ErrorReportTest, ErrorsAndExceptionsArePostedAsFormsWithTheFieldsInOrder) {
    engine::Log::Info("plain line");
    engine::Log::Warning("a warning");
    engine::Log::Assert("an assertion");
    engine::Log::Error("boom & 字");
    engine::Log::Exception("LuaException: bad", "stack traceback:\n\tMain.lua:3");
    engine::Log::Error("boom & 字");  // the same error again: a post of its own
    FinishPosts();

    // The posts run side by side: they may arrive in any order.
    std::vector<std::string> bodies = Bodies();
    std::vector<std::string> expected = {Body("boom & 字", ""), Body("LuaException: bad", "stack traceback:\n\tMain.lua:3"),
                                         Body("boom & 字", "")};
    std::sort(bodies.begin(), bodies.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bodies, expected);
    const auto request = server_.LastRequest("/log");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->Header("Content-Type"), "application/x-www-form-urlencoded");
    // The fields of the last report stay readable.
    EXPECT_EQ(handler_->id, "quillbayClient_test");
    EXPECT_EQ(handler_->typ, "log");
    EXPECT_EQ(handler_->counters().delivered, 3);
    EXPECT_EQ(handler_->counters().dropped, 0);
}

TEST_F(ErrorReportTest, AStormOfTenThousandErrorsInOneFrameGivesABoundedNumberOfPosts) {
    for (int i = 0; i < 10000; ++i) engine::Log::Error("storm " + std::to_string(i));
    EXPECT_EQ(handler_->counters().started, ErrorHandler::MaxPostsInFlight);
    EXPECT_EQ(handler_->counters().dropped, 10000 - ErrorHandler::MaxPostsInFlight);
    FinishPosts();
    EXPECT_EQ(server_.Requests("/log").size(), static_cast<std::size_t>(ErrorHandler::MaxPostsInFlight));

    // The storm goes on for three seconds, a hundred errors a frame, the posts answered between
    // frames: never more than MaxPostsPerSecond start in a second.
    for (int frame = 0; frame < 90; ++frame) {
        for (int i = 0; i < 100; ++i) engine::Log::Error("storm");
        ASSERT_TRUE(nettest::RunFramesUntil([&] { return Settled(); }));
        player_.RunFrame();
    }
    FinishPosts();
    const std::int64_t posts = handler_->counters().started;
    EXPECT_LE(posts, ErrorHandler::MaxPostsInFlight + 4 * ErrorHandler::MaxPostsPerSecond);
    EXPECT_GE(posts, ErrorHandler::MaxPostsInFlight + 2 * ErrorHandler::MaxPostsPerSecond);
    EXPECT_EQ(static_cast<std::int64_t>(server_.Requests("/log").size()), posts);
    EXPECT_EQ(handler_->counters().dropped, 10000 + 9000 - posts);
    // The losses are told as a warning, which is not posted itself.
    player_.RunFrames(static_cast<int>(ErrorHandler::WarningIntervalSeconds * 30) + 1);
    EXPECT_TRUE(log_.ContainsText("error reports dropped"));
    EXPECT_EQ(static_cast<std::int64_t>(server_.Requests("/log").size()), posts);
}

TEST_F(ErrorReportTest, ADeadStalledOrFailingServerNeitherHoldsTheAppNorIsRetried) {
    testsupport::SilentListener silent;
    TestServer refused;
    const std::string refusedUrl = refused.Url("/log");
    refused.Stop();  // nothing listens there any more

    struct Case {
        const char* name;
        std::string url;
        bool answers;  // the transfer ends on its own
    };
    server_.SetBehaviour("/log", TestServer::Behaviour{500});
    const Case cases[] = {{"500", server_.Url("/log"), true},
                          {"connection refused", refusedUrl, true},
                          {"never answers", silent.Url("/log"), false}};
    std::int64_t failed = 0;
    for (const Case& c : cases) {
        player_.RunFrames(31);  // a second apart: the posts of a case are within the rate
        UseServer(c.url);
        for (int i = 0; i < 3; ++i) engine::Log::Error(std::string("error against ") + c.name);
        if (c.answers) {
            ASSERT_TRUE(nettest::RunFramesUntil([&] { return Settled(); })) << c.name;
        }
        // Frames go on; a post that never gets an answer ends at its time-out, on the clock.
        const std::int32_t frame = engine::Time::frameCount();
        for (int f = 0; f < (ErrorHandler::PostTimeoutSeconds + 2) * 30 && handler_->counters().inFlight > 0; ++f)
            player_.RunFrame();
        EXPECT_GT(engine::Time::frameCount(), frame) << c.name;
        EXPECT_EQ(handler_->counters().inFlight, 0) << c.name;
        failed += 3;
        EXPECT_EQ(handler_->counters().failed, failed) << c.name;
    }
    EXPECT_EQ(server_.Requests("/log").size(), 3u);  // the three 500s, not one more
    EXPECT_EQ(handler_->counters().delivered, 0);
    // The losses are told at most every interval, naming only what happened (nothing was dropped).
    player_.RunFrames(static_cast<int>(ErrorHandler::WarningIntervalSeconds * 30) + 1);
    bool told = false;
    for (const auto& l : log_.Lines()) {
        if (l.text.rfind("ErrorHandler: ", 0) != 0 || l.text.find(" could not be posted to http://") == std::string::npos) continue;
        told = true;
        EXPECT_EQ(l.text.find("dropped"), std::string::npos) << l.text;
        EXPECT_NE(l.text.find(" error reports could not be posted to "), std::string::npos) << l.text;
    }
    EXPECT_TRUE(told);
}

TEST_F(ErrorReportTest, TheNoticeOfLossesSaysOnlyWhatHappened) {
    // Warnings of the handler, in order.
    auto notices = [&] {
        std::vector<std::string> out;
        for (const auto& line : log_.Lines())
            if (line.type == engine::LogType::Warning && line.text.rfind("ErrorHandler: ", 0) == 0) out.push_back(line.text);
        return out;
    };
    auto waitForNotice = [&] { player_.RunFrames(static_cast<int>(ErrorHandler::WarningIntervalSeconds * 30) + 1); };
    // The server's address without the query or a user name and password.
    server_.SetBehaviour("/log", TestServer::Behaviour{500});
    const std::string url = server_.Url("/log");
    const std::string shown = url;
    UseServer("http://reporter:secret@" + url.substr(std::string("http://").size()) + "?key=secret");
    engine::Log::Error("one error");
    FinishPosts();
    waitForNotice();
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].rfind("ErrorHandler: 1 error report could not be posted to " + shown + ": HTTP", 0), 0u) << notices()[0];
    EXPECT_NE(notices()[0].find("500"), std::string::npos) << notices()[0];
    EXPECT_EQ(notices()[0].find("secret"), std::string::npos) << notices()[0];
    EXPECT_EQ(notices()[0].find("dropped"), std::string::npos) << notices()[0];

    // Two more fail: plural, and nothing is told again of the first.
    engine::Log::Error("two");
    engine::Log::Error("three");
    FinishPosts();
    waitForNotice();
    ASSERT_EQ(notices().size(), 2u);
    EXPECT_EQ(notices()[1].rfind("ErrorHandler: 2 error reports could not be posted to " + shown + ": HTTP", 0), 0u) << notices()[1];

    // Drops alone say nothing of failed posts; both together are told in one line.
    server_.SetBehaviour("/log", TestServer::Behaviour{200});
    for (int i = 0; i < ErrorHandler::MaxPostsInFlight + 1; ++i) engine::Log::Error("storm");
    FinishPosts();
    waitForNotice();
    ASSERT_EQ(notices().size(), 3u);
    EXPECT_EQ(notices()[2], "ErrorHandler: 1 error report dropped (at most 4 posts in flight and 5 a second)");
    waitForNotice();
    EXPECT_EQ(notices().size(), 3u);  // nothing new: no notice
}

TEST_F(ErrorReportTest, NoServerEntryOrNoWebUrlSendsNothing) {
    Config::HttpServers.reset();
    engine::Log::Error("nowhere to go");
    const std::string secret = testsupport::TempDir("report-file").str() + "/x";
    UseServer("file:" + secret);
    engine::Log::Error("not to a file");
    UseServer(secret);
    engine::Log::Error("nor a path");
    FinishPosts();
    EXPECT_EQ(handler_->counters().started, 0);
    EXPECT_EQ(handler_->counters().unconfigured, 1);
    EXPECT_EQ(handler_->counters().dropped, 2);
    EXPECT_TRUE(server_.Requests("/log").empty());
}

TEST(ErrorHandlerText, RichTextSizes) {
    struct Case {
        const char* text;
        bool rich;
        const char* appended;
    };
    const Case cases[] = {
        {"<size=30>a</size><SIZE=48>b</size>", true, " richMaxSize=48"},
        {"no tags", true, " richMaxSize=0"},
        {"<size=30>a</size>", false, ""},
        {"<size=99999999999>a</size><size=2147483647>b</size>", true, " richMaxSize=2147483647"},
        {"<size=2147483648>big</size><size=7>", true, " richMaxSize=7"},
        {"<size=>x<size=-5>y<size=12 >z<size=<size=9>", true, " richMaxSize=9"},
        {"<Size=0012>", true, " richMaxSize=12"},
    };
    for (const Case& c : cases) {
        std::string snapshot = "S";
        ErrorHandler::AppendRichTextSizes(snapshot, c.text, c.rich);
        EXPECT_EQ(snapshot, std::string("S") + c.appended) << c.text;
    }
}

TEST(ErrorHandlerText, HierarchyPathFromTheRootDown) {
    engine::Scene scene;
    auto root = scene.CreateObject("Canvas");
    auto panel = scene.CreateObject("Panel", root);
    auto label = scene.CreateObject("Label", panel);
    EXPECT_EQ(ErrorHandler::GetHierarchyPath(&label->transform()), "Canvas/Panel/Label");
    EXPECT_EQ(ErrorHandler::GetHierarchyPath(&root->transform()), "Canvas");
    EXPECT_EQ(ErrorHandler::GetHierarchyPath(nullptr), "");
}

// A scene of two texts in the Chinese text font and one text mesh, with texts the snapshot
// leaves out: another font, an inactive object, a disabled text.
class FontSnapshotTest : public ErrorReportTest {
protected:
    void SetUp() override {
        ErrorReportTest::SetUp();
        font_ = TextFont();
        ASSERT_TRUE(font_->loaded());
        canvasObject_ = scene_.CreateUIObject("Canvas");
        canvas_ = canvasObject_->AddComponent<engine::Canvas>();
        canvas_->SetScaleFactor(1.5f);
        title_ = AddText("Title", canvasObject_, "你好 world", 40);
        title_->SetFontStyle(engine::FontStyle::Bold);
        auto panel = scene_.CreateUIObject("Panel", canvasObject_);
        body_ = AddText("Body", panel, "<size=30>大</size><SIZE=48>字</size>和<size=99999999999>小</size>", 28);
        body_->SetResizeTextForBestFit(true);
        body_->SetResizeTextMinSize(12);
        body_->SetResizeTextMaxSize(60);
        auto other = AddText("Other", canvasObject_, "other font", 20);
        other->SetFont(engine::Font::Fallback());
        auto hidden = AddText("Hidden", canvasObject_, "hidden", 20);
        hidden->gameObject().SetActive(false);
        auto off = AddText("Off", canvasObject_, "disabled", 20);
        off->SetEnabled(false);
        auto world = scene_.CreateObject("World");
        auto sign = scene_.CreateObject("Sign", world);
        auto mesh = sign->AddComponent<engine::TextMesh>();
        mesh->SetFont(font_);
        mesh->SetText("标牌");
        mesh->SetFontSize(64);
        mesh->SetFontStyle(engine::FontStyle::Italic);
        mesh->SetRichText(false);
        world->SetActive(false);  // a mesh counts active or not
        player_.RunFrame();
    }

    engine::Ref<engine::Text> AddText(const std::string& name, const engine::Ref<engine::SceneObject>& parent,
                                      const std::string& text, int size) {
        auto o = scene_.CreateUIObject(name, parent);
        o->rectTransform()->SetSizeDelta({600.0f, 100.0f});
        auto t = o->AddComponent<engine::Text>();
        t->SetFont(font_);
        t->SetText(text);
        t->SetFontSize(size);
        return t;
    }

    std::string Expected() const {
        return std::string("\nFontAtlasSnapshot engine=") + engine::EngineVersion() + " scene=Lesson" +
               "\nUI Canvas/Title size=40 style=Bold chars=8 rich=True bestFit=False range=10-40 canvasScale=1.5 richMaxSize=0" +
               "\nUI Canvas/Panel/Body size=28 style=Normal chars=61" +
               " rich=True bestFit=True range=12-60 canvasScale=1.5 richMaxSize=48" +
               "\nMesh World/Sign size=64 style=Italic chars=2 rich=False";
    }

    std::shared_ptr<engine::Font> font_;
    engine::Ref<engine::SceneObject> canvasObject_;
    engine::Ref<engine::Canvas> canvas_;
    engine::Ref<engine::Text> title_, body_;
};

TEST_F(FontSnapshotTest, TheSnapshotListsTheTextsAndMeshesInTheFont) {
    EXPECT_EQ(ErrorHandler::GetFontAtlasSnapshot(), Expected());
}

TEST_F(FontSnapshotTest, TheFirstFontAtlasFailureCarriesTheSnapshotOnce) {
    // Room for a few glyphs only: laying the canvas out overflows the atlas of the font.
    font_->SetAtlasLimit(96);
    canvas_->ForceUpdate();
    ASSERT_GE(font_->atlas().failures, 1);
    ASSERT_TRUE(log_.ContainsText("Failed to update dynamic font texture of font \"FZKTJW\""));
    title_->SetText("一二三四五六七八九十");  // a second failure
    canvas_->ForceUpdate();
    FinishPosts();

    const auto requests = server_.Requests("/log");
    ASSERT_GE(requests.size(), 2u);
    std::vector<std::string> failures;
    for (const auto& line : log_.Lines())
        if (line.type == engine::LogType::Error && line.text.rfind("Failed to update dynamic font", 0) == 0)
            failures.push_back(line.text);
    ASSERT_EQ(failures.size(), requests.size());
    // The first failure carries the snapshot, the later ones do not (the posts may arrive in
    // any order).
    std::vector<std::string> expected, bodies;
    for (std::size_t i = 0; i < failures.size(); ++i) expected.push_back(Body(failures[i], i == 0 ? Expected() : ""));
    for (const auto& r : requests) bodies.push_back(r.BodyText());
    std::sort(expected.begin(), expected.end());
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, expected);
    EXPECT_TRUE(handler_->fontAtlasSnapshotCaptured());
}

TEST_F(FontSnapshotTest, OtherErrorsAndOtherFontsTakeNoSnapshot) {
    engine::Log::Error("Failed to update dynamic font texture of font \"Other\"");
    engine::Log::Error("failed to update dynamic font FZKTJW");  // the case differs
    engine::Log::Error("Some error mentioning FZKTJW");
    FinishPosts();
    EXPECT_FALSE(handler_->fontAtlasSnapshotCaptured());
    for (const auto& r : server_.Requests("/log")) EXPECT_EQ(r.BodyText().find("FontAtlasSnapshot"), std::string::npos);
}

}  // namespace
