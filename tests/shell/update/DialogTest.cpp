// The update dialogs over real bundles: templates loaded through the resource manager,
// instantiated on the layer Warn, pressed through the engine's event system.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITemplates.h"
#include "shell/ui/UILayerManager.h"
#include "shell/update/ResUpdateConfirmView.h"
#include "shell/update/ResUpdateSelectView.h"
#include "tests/shell/res/ResTestSupport.h"

namespace restest {
namespace {

using ResUpdate::ResUpdateConfirmView;
using ResUpdate::ResUpdateSelectView;
using Callback = ResUpdate::ResUpdateDialog::Callback;

// A button node of a dialog: an image with a button and a label child.
std::string ButtonNode(const std::string& name, const std::string& label, int x) {
    // Two of these buttons at x = -130 and x = 130 are 260 apart, more than their width of 200, so
    // a select dialog can hold both without overlap. The tests tap at the same offsets that are
    // given here.
    return R"({"name": ")" + name + R"(", "rect": {"sizeDelta": [200, 80], "anchoredPosition": [)" + std::to_string(x) +
           R"(, -120]},
       "components": [{"type": "Image"}, {"type": "Button"}],
       "children": [{"name": "Text", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                     "components": [{"type": "Text", "text": ")" + label + R"("}]}]})";
}

// Builds the JSON of a dialog: a root stretched over its parent and a 560 by 360 panel named
// Dialog holding the optional title, an empty Text and the buttons. Those names form the paths
// that the tests look up, such as Dialog/Txt_Title.
std::string DialogTemplate(const std::string& root, const std::string& buttons, bool withTitle = true) {
    // The title piece brings its own trailing comma, so the children list stays valid JSON when
    // the title is left out.
    std::string title = withTitle ? R"({"name": "Txt_Title", "rect": {"sizeDelta": [500, 60], "anchoredPosition": [0, 130]},
         "components": [{"type": "Text", "text": "提示"}]},)"
                                  : "";
    return R"({"version": 1, "root": {"name": ")" + root + R"(", "layer": 5,
      "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      "children": [{"name": "Dialog", "rect": {"sizeDelta": [560, 360]}, "components": [{"type": "Image"}],
        "children": [)" + title + R"(
          {"name": "Text", "rect": {"sizeDelta": [500, 160], "anchoredPosition": [0, 20]},
           "components": [{"type": "Text", "text": ""}]},
          )" + buttons + "]}]}}";
}

// Records the answers and whether the dialog was still on screen when it answered.
struct Answers {
    std::vector<std::string> trace;
    // Set only by a test that wants to know whether the dialog is still shown. Left null, both
    // callbacks record "gone" whatever is on screen. While set, it also keeps the dialog alive.
    std::shared_ptr<ResUpdate::ResUpdateDialog> dialog;
    void Confirm() { trace.push_back(std::string("confirm") + (dialog && dialog->gameObject() ? " shown" : " gone")); }
    void Cancel() { trace.push_back(std::string("cancel") + (dialog && dialog->gameObject() ? " shown" : " gone")); }
    // The delegate is bound to this object's address, so an Answers must outlive the dialog that
    // may still call it.
    Callback confirm() { return Callback::Bind<&Answers::Confirm>(this); }
    Callback cancel() { return Callback::Bind<&Answers::Cancel>(this); }
};

class DialogTest : public ResFixture {
protected:
    void SetUp() override {
        ResFixture::SetUp();
        engine::Screen::Reset();
        engine::ui::RegisterTemplateComponents();
        manager = starter->AddComponent<Framework::UILayerManager>();
        manager->SetPreferResolution(0, 0);
    }
    void TearDown() override {
        ResFixture::TearDown();
        engine::Screen::Reset();
    }
    // Puts both templates into one bundle. In the select dialog the confirm button sits at x = 130
    // and the cancel button at x = -130. Passing false drops the title of the confirm template
    // alone.
    void WriteDialogs(bool confirmTitle = true) {
        WriteBundle("ui_common.ab",
                    {{ResUpdateConfirmView::Url, DialogTemplate("ConfirmView", ButtonNode("Button", "确定", 0), confirmTitle)},
                     {ResUpdateSelectView::Url, DialogTemplate("SelectView", ButtonNode("Btn_Confirm", "确定", 130) + "," +
                                                                                 ButtonNode("Btn_Cancel", "取消", -130))}});
    }
    static std::string TextAt(const engine::Ref<engine::SceneObject>& root, const std::string& path) {
        // A path that is not found gives a marker text, but an object that is found must carry a
        // Text.
        auto o = root->Find(path);
        return o ? o->GetComponent<engine::Text>()->text() : "<missing>";
    }
    // A tap through the event system at a point relative to the screen's centre.
    void Tap(engine::Vector2 offset) {
        // The point (640, 360) is the centre of a 1280 by 720 screen. An offset of (-130, -120),
        // the cancel button's anchored position, becomes (510, 240).
        engine::Vector2 at{640.0f + offset.x, 360.0f + offset.y};
        manager->eventSystem()->PointerDown(0, at);
        manager->eventSystem()->PointerUp(0, at);
    }

    engine::Ref<Framework::UILayerManager> manager;
};

TEST_F(DialogTest, ConfirmRunsTheCallbackBeforeTheDialogGoes) {
    WriteDialogs();
    Answers answers;
    auto view = std::make_shared<ResUpdateConfirmView>();
    answers.dialog = view;
    view->Show("资源更新", "有新资源更新，大约需要1.5MB流量。", "开始", answers.confirm());
    EXPECT_TRUE(view->IsLoading());
    ASSERT_TRUE(FramesUntil([&] { return view->gameObject().IsAlive(); }));
    // This reference is separate from the dialog's own, so the test can still ask after the tap
    // whether the object is alive.
    auto shown = view->gameObject();
    EXPECT_EQ(shown->parent()->name(), "Warn");
    EXPECT_EQ(TextAt(shown, "Dialog/Txt_Title"), "资源更新");
    EXPECT_EQ(TextAt(shown, "Dialog/Text"), "有新资源更新，大约需要1.5MB流量。");
    EXPECT_EQ(TextAt(shown, "Dialog/Button/Text"), "开始");
    auto handle = TovikResource::Find(ResUpdateConfirmView::Url);
    ASSERT_TRUE(handle);
    // The later count is compared with this one rather than with a fixed number, so other holders
    // of the template do not matter.
    const int held = handle->referenceCount();
    EXPECT_GE(held, 1) << "the dialog holds its template";

    Tap({0, -120});
    EXPECT_EQ(answers.trace, std::vector<std::string>{"confirm shown"});
    Frame();
    EXPECT_FALSE(shown.IsAlive()) << "destroyed after the callback";
    EXPECT_EQ(handle->referenceCount(), held - 1) << "the template's reference is given back";
    // The second tap hits the place where the button was and must not reach the callback again.
    Tap({0, -120});
    EXPECT_EQ(answers.trace.size(), 1u);
}

TEST_F(DialogTest, AnEmptyNameKeepsTheTemplatesLabel) {
    WriteDialogs();
    Answers answers;
    auto view = std::make_shared<ResUpdateSelectView>();
    // The empty confirm name leaves the template's own label in place, while the non-empty cancel
    // name replaces 取消 with 稍后.
    view->Show("资源更新", "内容", "", "稍后", answers.confirm(), answers.cancel());
    ASSERT_TRUE(FramesUntil([&] { return view->gameObject().IsAlive(); }));
    EXPECT_EQ(TextAt(view->gameObject(), "Dialog/Btn_Confirm/Text"), "确定");
    EXPECT_EQ(TextAt(view->gameObject(), "Dialog/Btn_Cancel/Text"), "稍后");
}

TEST_F(DialogTest, CancelCallsOnlyTheCancelCallbackAndTheCallerNeedNotHoldTheDialog) {
    WriteDialogs();
    Answers answers;
    // The only pointer on the caller's side is a temporary that ends with this statement, so the
    // dialog has to be kept alive without it through loading and until the answer.
    std::make_shared<ResUpdateSelectView>()->Show("资源更新", "内容", "确认", "取消", answers.confirm(), answers.cancel());
    ASSERT_TRUE(FramesUntil([&] { return manager->GetLayer(6)->gameObject()->childCount() == 1; }));
    auto shown = manager->GetLayer(6)->gameObject()->GetChild(0);
    Tap({-130, -120});
    EXPECT_EQ(answers.trace, std::vector<std::string>{"cancel gone"}) << "this test keeps no pointer to the dialog";
    Frame();
    EXPECT_FALSE(shown.IsAlive());
}

TEST_F(DialogTest, ClosedWhileLoadingItNeverShows) {
    WriteDialogs();
    Answers answers;
    auto view = std::make_shared<ResUpdateConfirmView>();
    view->Show("资源更新", "内容", "确认", answers.confirm());
    view->Close();
    EXPECT_FALSE(view->IsLoading());
    // Thirty frames leave a load that was not given up time to finish and show itself.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FALSE(view->gameObject().IsAlive());
    EXPECT_EQ(manager->GetLayer(6)->gameObject()->childCount(), 0);
    EXPECT_TRUE(answers.trace.empty());
}

TEST_F(DialogTest, ATemplateThatFailsToLoadShowsNothing) {
    Answers answers;
    // No bundle was written in this test, so the template's url leads nowhere and the load ends in
    // a log line instead of a dialog.
    auto view = std::make_shared<ResUpdateConfirmView>();
    view->Show("资源更新", "内容", "确认", answers.confirm());
    ASSERT_TRUE(FramesUntil([&] { return !view->IsLoading(); }));
    EXPECT_FALSE(view->gameObject().IsAlive());
    EXPECT_TRUE(log.ContainsText("ResUpdateConfirmView: " + ResUpdateConfirmView::Url + " could not be loaded"));
    EXPECT_TRUE(answers.trace.empty());
}

TEST_F(DialogTest, AMissingChildIsNamedAndTheRestStillWorks) {
    WriteDialogs(false);
    Answers answers;
    auto view = std::make_shared<ResUpdateConfirmView>();
    view->Show("资源更新", "内容", "确认", answers.confirm());
    ASSERT_TRUE(FramesUntil([&] { return view->gameObject().IsAlive(); }));
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "ResUpdateConfirmView: the template has no \"Dialog/Txt_Title\" with a Text"));
    EXPECT_EQ(TextAt(view->gameObject(), "Dialog/Text"), "内容");
    Tap({0, -120});
    EXPECT_EQ(answers.trace.size(), 1u);
}

}  // namespace
}  // namespace restest

namespace restest {
namespace {

TEST_F(DialogTest, ADialogWhoseInstanceIsDestroyedElsewhereLetsGo) {
    WriteDialogs();
    Answers answers;
    auto view = std::make_shared<ResUpdateConfirmView>();
    std::weak_ptr<ResUpdateConfirmView> weak = view;
    view->Show("资源更新", "内容", "确认", answers.confirm());
    ASSERT_TRUE(FramesUntil([&] { return view->gameObject().IsAlive(); }));
    auto handle = TovikResource::Find(ResUpdateConfirmView::Url);
    const int held = handle->referenceCount();
    // From here on the test holds only the weak pointer, so whether it expires tells whether the
    // dialog still keeps itself.
    view.reset();
    EXPECT_FALSE(weak.expired()) << "a shown dialog keeps itself";
    // The instance is destroyed directly, not through Close or a button, so the dialog has to
    // notice the loss and give up both itself and its hold on the template without calling the
    // callback.
    engine::Scene::Destroy(manager->GetLayer(6)->gameObject()->GetChild(0));
    Frame();
    EXPECT_TRUE(weak.expired()) << "its instance is gone, and so is the dialog";
    EXPECT_EQ(handle->referenceCount(), held - 1);
    EXPECT_TRUE(answers.trace.empty());
}

}  // namespace
}  // namespace restest
