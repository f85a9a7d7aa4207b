// The demo app's own templates (demo/app/Res, built by scripts/build-demo.sh from demo/content)
// carry every child the views look up, with the UI font of the shared bundle.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/AppFolders.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/skeletal/Armature.h"
#include "engine/skeletal/BaseFactory.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITemplates.h"
#include "shell/res/FileUtil.h"
#include "shell/ui/ClickTrigger.h"
#include "shell/ui/UILayerManager.h"
#include "shell/update/ResUpdateConfirmView.h"
#include "shell/update/ResUpdateSelectView.h"
#include "shell/update/SplashLoadingView.h"
#include "tests/shell/res/ResTestSupport.h"
#include "tests/support/ImageCompare.h"

namespace restest {
namespace {

const char* kLoadingScreen = "Assets/Tovik/Res/Open/Open.prefab";

// Points the resource fixture at the built demo package instead of test data. Tests load real
// templates by url, instantiate them and hand them to the views, so a child missing from the demo
// content shows up here.
class DemoTemplatesTest : public ResFixture {
protected:
    // The order matters: folders first, then the file configuration that is read from them, then
    // the path and dependency tables that loading relies on. Component types and the armature
    // factory are registered before any template is instantiated.
    void SetUp() override {
        ResFixture::SetUp();
        const std::string package = std::string(QB_SOURCE_DIR) + "/demo/app";
        // Skipping here leaves SetUp early and the test body does not run, but TearDown still
        // does, so it may use only what the base fixture has set up.
        if (!std::filesystem::exists(package + "/Res/assetPathData.bytes"))
            GTEST_SKIP() << "the demo bundles are not built (scripts/build-demo.sh)";
        // Only the package folder is the demo's; the persistent and data folders stay inside the
        // test's own directory, which keeps the source tree out of what a test stores.
        engine::AppFolders::Set(dir + "/persist", package, dir + "/data");
        Framework::FileConfig::ResetFromFolders();
        paths->Decode(Framework::FileUtil::ReadAllBytes(package + "/Res/assetPathData.bytes"));
        depends->Decode(Framework::FileUtil::ReadAllBytes(package + "/Res/dependenciesData.bytes"));
        engine::Screen::Reset();
        engine::ui::RegisterTemplateComponents();
        engine::skeletal::Armature::RegisterTemplateFactory(factory);
        manager = starter->AddComponent<Framework::UILayerManager>();
        manager->SetPreferResolution(0, 0);
    }
    void TearDown() override {
        ResFixture::TearDown();
        engine::Screen::Reset();
    }
    // Loads in Sync mode, so the callback is expected before Load returns. The result is null when
    // nothing was delivered, and a delivered resource may still carry an error, so callers check
    // both. The check is an EXPECT because gtest's ASSERT macros can't be used in a function that
    // returns a value.
    Ptr LoadNow(const std::string& url) {
        Requester r;
        manager_()->Load(url, Local, r.cb(), Sync);
        EXPECT_TRUE(r.called()) << url;
        return r.got.empty() ? nullptr : r.got.back();
    }
    static std::shared_ptr<Framework::ResManager> manager_() { return Framework::ResManager::instance(); }
    // Looks for a missing child through the log, as the lookup leaves a line there. The searched
    // words have to stay in step with the views' message, or this finds nothing to object to.
    bool NoViewErrors() const {
        for (const auto& line : log.Lines())
            if (line.text.find("the template has no") != std::string::npos) return false;
        return true;
    }

    engine::skeletal::BaseFactory factory;
    engine::Ref<Framework::UILayerManager> manager;
};

TEST_F(DemoTemplatesTest, TheLoadingScreenHasEveryChildTheViewsUse) {
    auto res = LoadNow(kLoadingScreen);
    ASSERT_TRUE(res && !res->HasError()) << (res && res->error ? *res->error : "");
    auto screen = res->GetAsset<engine::ObjectTemplate>()->Instantiate();
    auto view = std::make_shared<ResUpdate::SplashLoadingView>(screen);
    view->SetVersion("1.0.0", "1.0.0.0");
    view->EnableProgress(true);
    view->SetContent("初始化底层模块中...");
    view->SetProgress(3, 3);
    // The shown percentage is read only after a second's worth of frames at 60 a second, which
    // gives the bar time to arrive at the 3 of 3 set above.
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(screen->Find("Txt_Progress")->GetComponent<engine::Text>()->text(), "100%");
    EXPECT_TRUE(view->armatureComponent()) << "the splash character";
    view->updateUnit()->SetActive(true);
    // The amounts are in bytes: 512 * 1024 is shown as 512KB and 1024 * 1024 as 1MB. No frame is
    // run before the check, so the label has to be written by the call itself.
    view->updateUnit()->SetProgress(512 * 1024, 1024 * 1024);
    EXPECT_EQ(screen->Find("UpdateProgress/Layout/Txt_DownloadSize")->GetComponent<engine::Text>()->text(), "512KB/1MB");
    EXPECT_TRUE(NoViewErrors());

    // A font setting can exist without its font having loaded, so both are checked, and the font's
    // own error is printed if loading failed.
    auto font = screen->Find("Txt_Version")->GetComponent<engine::Text>()->fontSetting();
    ASSERT_TRUE(font) << "the texts name the bundle's font";
    EXPECT_TRUE(font->loaded()) << font->error();
}

TEST_F(DemoTemplatesTest, BothDialogsShowWithTheirButtons) {
    bool confirmed = false, cancelled = false;
    // Bind takes a member function and an object, hence this small holder around each flag. The
    // holders live on the test's stack, so the clicks have to happen before the test returns.
    struct Flags {
        bool* flag;
        void Set() { *flag = true; }
    } c{&confirmed}, k{&cancelled};
    using Callback = ResUpdate::ResUpdateDialog::Callback;
    auto confirm = std::make_shared<ResUpdate::ResUpdateConfirmView>();
    confirm->Show("资源更新", "您当前的版本过低，必须进行资源更新，大约需要1.5MB流量。", "", Callback::Bind<&Flags::Set>(&c));
    auto select = std::make_shared<ResUpdate::ResUpdateSelectView>();
    select->Show("资源更新", "有新资源更新，大约需要1.5MB流量。", "确认", "取消", Callback(), Callback::Bind<&Flags::Set>(&k));
    // Show does not deliver the dialog at once; its object appears some frames later, and the
    // lookups below need both objects alive.
    ASSERT_TRUE(FramesUntil([&] { return confirm->gameObject().IsAlive() && select->gameObject().IsAlive(); }));
    EXPECT_TRUE(NoViewErrors());
    EXPECT_EQ(confirm->gameObject()->Find("Dialog/Button/Text")->GetComponent<engine::Text>()->text(), "确定")
        << "the template's label stays";
    EXPECT_EQ(select->gameObject()->Find("Dialog/Btn_Confirm/Text")->GetComponent<engine::Text>()->text(), "确认");

    // The clicks go straight to each button's trigger, past any raycasting. This proves that the
    // button is wired to its callback, not that a pointer could reach it on screen.
    engine::PointerEventData data;
    Framework::ClickTrigger::Get(engine::Ref<engine::Transform>(&select->gameObject()->Find("Dialog/Btn_Cancel")->transform()))
        ->OnPointerClick(data);
    Framework::ClickTrigger::Get(engine::Ref<engine::Transform>(&confirm->gameObject()->Find("Dialog/Button")->transform()))
        ->OnPointerClick(data);
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(cancelled);
}

// The demo's panels, buttons and the loading bar's track and frame are sliced images: their
// corners keep their shape at any size only while the border lies inside the texture and the
// rectangle at design size leaves room for both borders (a smaller one shrinks the corners).
TEST_F(DemoTemplatesTest, SlicedImagesKeepTheirCornersAtDesignSize) {
    // SetUp fitted the canvas to whatever size the screen had after its reset, so it is fitted
    // again. At 1280 x 720 the canvas has the same number of units as the screen has pixels, which
    // is the design size the rectangles are judged at.
    engine::Screen::SetResolution(1280, 720);
    manager->SetPreferResolution(0, 0);
    // The layer is part of the case because a stretched root takes its size from the parent it is
    // put under.
    struct Case {
        const char* url;
        std::int32_t layer;
        std::vector<std::string> sliced;  // paths below the root; "" is the root itself
    };
    const Case cases[] = {
        {kLoadingScreen, Framework::UILayerName::View, {"", "Bitmap 2_1", "Bitmap 4_1", "UpdateProgress/Img_Back"}},
        {"Assets/Tovik/Res/UI/Modules/CommonView/System/ConfirmView.prefab", Framework::UILayerName::Warn,
         {"Dialog", "Dialog/Button"}},
        {"Assets/Tovik/Res/View/System/SelectView.prefab", Framework::UILayerName::Warn,
         {"Dialog", "Dialog/Btn_Confirm", "Dialog/Btn_Cancel"}},
        {"Assets/Lessons/Letters/LetterCard.prefab", Framework::UILayerName::Top, {"", "Btn_Next"}},
    };
    for (const auto& c : cases) {
        auto res = LoadNow(c.url);
        ASSERT_TRUE(res && !res->HasError()) << c.url;
        auto root = res->GetAsset<engine::ObjectTemplate>()->Instantiate();
        manager->GetLayer(c.layer)->AddChild(engine::Ref<engine::Transform>(&root->transform()), false);
        // Must come after the template is attached and before any rect() is read, since the sizes
        // below depend on this layout.
        for (engine::Canvas* canvas : engine::Canvas::DrawOrder()) canvas->drawList();  // lays the canvas out
        for (const auto& path : c.sliced) {
            SCOPED_TRACE(std::string(c.url) + ": " + (path.empty() ? "root" : path));
            auto node = path.empty() ? root : root->Find(path);
            ASSERT_TRUE(node);
            auto image = node->GetComponent<engine::Image>();
            ASSERT_TRUE(image && image->sprite());
            EXPECT_EQ(image->type(), engine::Image::Type::Sliced);
            const auto& sprite = *image->sprite();
            // The components are x left, y bottom, z right and w top, so x pairs with z for the
            // width and y with w for the height.
            engine::Vector4 b = sprite.border();
            // A single zero border makes the product zero, so one comparison covers all four
            // sides.
            ASSERT_GT(b.x * b.y * b.z * b.w, 0.0f) << "a border on every side";
            // Strictly less, so that at least some of the texture is left between the borders to
            // stretch.
            EXPECT_LT(b.x + b.z, sprite.rect().width) << "left and right borders inside the texture";
            EXPECT_LT(b.y + b.w, sprite.rect().height) << "bottom and top borders inside the texture";
            auto rect = node->GetComponent<engine::RectTransform>()->rect();
            // Borders are in texture pixels and the rectangle in canvas units. With borders of 20
            // + 20 and 2 pixels a unit, for example, the rectangle has to be at least 20 units
            // wide. The small tolerance only absorbs float rounding.
            float ppu = image->pixelsPerUnit();
            EXPECT_LE((b.x + b.z) / ppu, rect.width + 1e-3f) << "the corners fit the width";
            EXPECT_LE((b.y + b.w) / ppu, rect.height + 1e-3f) << "the corners fit the height";
        }
        engine::Scene::Destroy(root);
    }
}

// What the player draws of the demo's own views, off-screen with the software renderer, against
// the expected images in tests/shell/update/golden (QB_UPDATE_GOLDEN=1 rewrites them). The
// loading screen's character is an armature, which is not drawn yet.
class DemoViewsDrawTest : public DemoTemplatesTest {
protected:
    // The loading screen on the View layer as the start sequence shows it, at two thirds.
    void ShowLoadingScreen(int width, int height) {
        // Has to precede both the fit and Draw: the fit derives the canvas from this size, and
        // Draw makes its target just as large.
        engine::Screen::SetResolution(width, height);
        manager->SetPreferResolution(0, 0);
        auto res = LoadNow(kLoadingScreen);
        ASSERT_TRUE(res && !res->HasError());
        // The local pointer ends with this function while the screen goes on being drawn, so a
        // reference is taken to keep the resource in use.
        res->Retain();
        screen = res->GetAsset<engine::ObjectTemplate>()->Instantiate();
        manager->GetLayer(Framework::UILayerName::View)->AddChild(engine::Ref<engine::Transform>(&screen->transform()), false);
        view = std::make_shared<ResUpdate::SplashLoadingView>(screen);
        view->SetVersion("1.0.0", "1.0.0.3");
        view->EnableProgress(true);
        view->SetContent("初始化底层模块中...");
        view->SetProgress(2, 3);
        // Lets the bar settle at two thirds before anything is drawn; a picture taken on the way
        // there would depend on the number of frames run.
        for (int i = 0; i < 60; ++i) Frame();
    }
    // Draws the current state once into a target of the screen's size and returns a copy of its
    // size and pixels. It runs no frame of its own, so a test calls Frame first if a change needs
    // one to show. The target is declared before the drawer that uses its renderer, so it is
    // destroyed after it.
    qbtest::RgbaImage Draw() {
        engine::OffscreenTarget target(engine::Screen::width(), engine::Screen::height());
        engine::FrameRenderer drawer(target.renderer());
        drawer.DrawFrame();
        return {target.width(), target.height(), target.Pixels()};
    }
    // The expected images are read from the source tree, not from the build folder, so a rewritten
    // image shows up as a changed source file.
    static std::string Golden(const std::string& name) {
        return std::string(QB_SOURCE_DIR) + "/tests/shell/update/golden/" + name + ".png";
    }

    // Kept in members because the view and its screen have to last beyond ShowLoadingScreen,
    // through the frames and drawing of the test.
    engine::Ref<engine::SceneObject> screen;
    std::shared_ptr<ResUpdate::SplashLoadingView> view;
};

TEST_F(DemoViewsDrawTest, TheLoadingScreenAt1280x720) {
    // At 16:9 the canvas fills the screen without bars, and one unit is one pixel.
    ShowLoadingScreen(1280, 720);
    auto img = Draw();
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("loading_1280x720")));
}

TEST_F(DemoViewsDrawTest, TheLoadingScreenAt2400x1080WithSideBars) {
    // 2.4:1 is wider than 20:9: the canvas is 1728 x 720 units, 64 of them black on each side.
    ShowLoadingScreen(2592, 1080);
    auto img = Draw();
    // Multiplied before dividing: 64 * 1080 / 720 is 96 in integers, whereas 1080 / 720 on its own
    // would be cut to 1 and give 64.
    const int bar = 64 * 1080 / 720;  // 96 pixels
    // One row near the top, one in the middle and one near the bottom, so a bar that doesn't span
    // the full height is noticed.
    for (int y : {10, 540, 1070}) {
        // Sampled at the middle of each bar, columns 48 and 2592 - 48 = 2544, away from the edges.
        // The pixel inside is taken at column 100, four past the bar.
        EXPECT_EQ(img.At(bar / 2, y), (std::array<int, 4>{0, 0, 0, 255})) << "left bar at row " << y;
        EXPECT_EQ(img.At(img.width - bar / 2, y), (std::array<int, 4>{0, 0, 0, 255})) << "right bar at row " << y;
        EXPECT_NE(img.At(bar + 4, y), (std::array<int, 4>{0, 0, 0, 255})) << "the background inside the bars, row " << y;
    }
    EXPECT_TRUE(qbtest::MatchesImage(img, Golden("loading_2592x1080")));
}

TEST_F(DemoViewsDrawTest, TheLoadingScreenAt2400x1080DuringADownload) {
    // 2400 / 1080 is 20:9, the widest aspect of the design area, so the canvas is 1600 units wide
    // at 1.5 pixels a unit and any margin is far below one pixel.
    ShowLoadingScreen(2400, 1080);
    view->updateUnit()->SetActive(true);
    // Three quarters of a megabyte, 786432 of 1048576 bytes. The multiplication comes first, so
    // the integer division is exact.
    view->updateUnit()->SetProgress(3 * 1024 * 1024 / 4, 1024 * 1024);
    Frame();
    EXPECT_TRUE(qbtest::MatchesImage(Draw(), Golden("loading_2400x1080")));
}

TEST_F(DemoViewsDrawTest, TheUpdateDialogOnTheWarnLayerOverTheLoadingScreen) {
    // The loading screen is shown first to give the dialog a background; the picture then also
    // proves that the Warn layer lies above the View layer.
    ShowLoadingScreen(1280, 720);
    auto confirm = std::make_shared<ResUpdate::ResUpdateConfirmView>();
    confirm->Show("资源更新", "您当前的版本过低，必须进行资源更新，大约需要1.5MB流量。", "", ResUpdate::ResUpdateDialog::Callback());
    ASSERT_TRUE(FramesUntil([&] { return confirm->gameObject().IsAlive(); }));
    // The wait above ends as soon as the dialog's object exists, so a few more frames are run
    // before the picture is taken.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(qbtest::MatchesImage(Draw(), Golden("dialog_warn_1280x720")));
}

TEST_F(DemoViewsDrawTest, TheSelectDialogAt2400x1080KeepsItsCornersRound) {
    // At 1.5 screen pixels a unit the sliced panel and buttons keep corners of the same shape;
    // the cancelling button is blue, the confirming one orange.
    ShowLoadingScreen(2400, 1080);
    auto select = std::make_shared<ResUpdate::ResUpdateSelectView>();
    select->Show("资源更新", "有新资源更新，大约需要1.5MB流量。", "确认", "取消", ResUpdate::ResUpdateDialog::Callback(),
                 ResUpdate::ResUpdateDialog::Callback());
    // Only the appearance matters here: the callbacks are left empty and no button is clicked, but
    // the object still has to arrive before there is a dialog to draw.
    ASSERT_TRUE(FramesUntil([&] { return select->gameObject().IsAlive(); }));
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(qbtest::MatchesImage(Draw(), Golden("dialog_select_2400x1080")));
}

}  // namespace
}  // namespace restest
