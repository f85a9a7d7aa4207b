// The UI classes as scripts see them, on a real Lua state.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/scene/BindingsScene.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"
#include "engine/scene/BindingsRef.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"
#include "shell/ui/BindingsUI.h"
#include "shell/ui/UILayerManager.h"
#include "shell/ui/ScreenUtil.h"
#include "tests/support/LuaEval.h"

namespace {

// Covers the layer names, screen sizes and layers with only the scene and Framework bindings
// registered. Tests run a script and check the C++ side, or set the C++ side and evaluate a Lua
// expression as a string.
class UIBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::BindScene(lua);
        Framework::BindUI(lua);
    }
    void TearDown() override {
        // These sizes are static and would carry over into later tests, so each one the tests may
        // set goes back to zero.
        Framework::ScreenUtil::Width = Framework::ScreenUtil::Height = 0.0f;
        Framework::ScreenUtil::PreferWidth = Framework::ScreenUtil::PreferHeight = 0.0f;
        Framework::ScreenUtil::PreferAspect = 0.0f;
    }
    // The leading = makes Lua show the chunk name as it stands in error messages. A script error
    // reaches the test as an exception.
    void Run(const std::string& code) { lua.DoString(code, "=test"); }
    std::string Eval(const std::string& expr) {
        return testsupport::LuaEval(lua, expr);
    }
    // lua_setglobal pops the pushed value, so the stack is left as it was.
    void SetGlobal(const char* name, const engine::Ref<engine::Transform>& t) {
        engine::script::Push(lua.L(), t);
        lua_setglobal(lua.L(), name);
    }

    engine::Scene scene;
    engine::script::LuaState lua;
};

TEST_F(UIBindingsTest, LayerNamesAndScreenSizes) {
    // The names are strings, so joining 0, 2 and 6 gives 026.
    EXPECT_EQ(Eval("Framework.UILayerName.SceneMovie .. Framework.UILayerName.View .. Framework.UILayerName.Warn"), "026");
    // AllName is indexed from 0 and has a Count, unlike a Lua table, so the loop stops at Count -
    // 1. The function around it turns the loop into a single expression for Eval.
    EXPECT_EQ(Eval("table.concat((function() local t = {} for i = 0, Framework.UILayerName.AllName.Count - 1 do "
                   "t[#t + 1] = Framework.UILayerName.AllName[i] end return t end)(), ',')"),
              "0,1,2,3,4,5,6");
    EXPECT_THROW(Run("Framework.UILayerName.Warn = 9"), engine::script::LuaError) << "the names are constants";

    // Writes from a script must land in the C++ statics, and the Height check below covers the
    // opposite direction. 2400 and 2.25 are exact as floats, so plain equality is enough.
    Run("Framework.ScreenUtil.Width = 2400; Framework.ScreenUtil.PreferAspect = 2.25");
    EXPECT_EQ(Framework::ScreenUtil::Width, 2400.0f);
    EXPECT_EQ(Framework::ScreenUtil::PreferAspect, 2.25f);
    Framework::ScreenUtil::Height = 1080.0f;
    EXPECT_EQ(Eval("Framework.ScreenUtil.Height"), "1080");
    EXPECT_NO_THROW(Run("local s = Framework.ScreenUtil()"));
}

TEST_F(UIBindingsTest, ScriptsBuildLayersAndMoveChildren) {
    auto root = scene.CreateUIObject("Canvas");
    auto view = scene.CreateUIObject("Lesson");
    SetGlobal("root", engine::Ref<engine::Transform>(&root->transform()));
    SetGlobal("view", engine::Ref<engine::Transform>(&view->transform()));
    // Constructing the layer creates an object with the given name under root; AddChild then puts
    // view under that object, not under root itself.
    Run(R"(
        layer = Framework.UILayer("Popup", root)
        layer:AddChild(view, false)
    )");
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->GetChild(0)->name(), "Popup");
    EXPECT_EQ(view->parent()->name(), "Popup");
    EXPECT_EQ(Eval("layer:GetTransform().childCount"), "1");
    Run("layer:RemoveChild(view)");
    // RemoveChild only detaches: view is left without a parent but is not destroyed.
    EXPECT_FALSE(view->parent().IsAlive());
    EXPECT_TRUE(view.IsAlive());
    Run("layer:SetFillWidth(128, 1728)");
    // The difference of 128 is split between both sides, so the left anchor is 64 / 1728 =
    // 0.037037.
    EXPECT_NEAR(root->GetChild(0)->rectTransform()->anchorMin().x, 0.037037f, 1e-6);
}

}  // namespace

namespace {

// Triggers and the layer manager from scripts, with the engine's UI classes registered.
class UIScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Screen::Reset();
        // The manager is created after this, so the canvas size checked in the tests starts from a
        // 1728x720 screen.
        engine::Screen::SetResolution(1728, 720);
        engine::BindScene(lua);
        engine::ui::BindUI(lua);
        Framework::BindUI(lua);
        starter = scene.CreateObject("Starter");
        manager = starter->AddComponent<Framework::UILayerManager>();
        // The canvas comes from the manager, so the manager has to be added before the button can
        // be placed under it.
        button = scene.CreateUIObject("Btn", engine::Ref<engine::SceneObject>(&manager->GetCanvas()->gameObject()));
        button->rectTransform()->SetSizeDelta({200, 100});
        button->AddComponent<engine::Image>();
        button->AddComponent<engine::Button>();
        engine::script::Push(lua.L(), engine::Ref<engine::Transform>(&button->transform()));
        lua_setglobal(lua.L(), "btn");
        Run(R"(
            calls = {}
            function note(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end
                               calls[#calls + 1] = table.concat(t, ',') end
        )");
    }
    void TearDown() override {
        // The triggers hold Lua functions, and lua is destroyed before scene, so the objects are
        // cleared while the state still exists.
        scene.Clear();
        engine::Screen::Reset();
        engine::Time::Reset();
    }
    void Run(const std::string& code) { lua.DoString(code, "=test"); }
    std::string Eval(const std::string& expr) {
        return testsupport::LuaEval(lua, expr);
    }

    engine::LogCapture log;
    engine::Scene scene;
    engine::script::LuaState lua;
    engine::Ref<engine::SceneObject> starter;
    engine::Ref<Framework::UILayerManager> manager;
    engine::Ref<engine::SceneObject> button;
};

TEST_F(UIScriptTest, ScriptsFitTheCanvasAndFindTheirLayers) {
    Run(R"(
        local m = Framework.UILayerManager.instance
        m:SetPreferResolution(1.3333334, 2.2222223)
        width, height = m.width, m.height
        warn = m:GetLayer(Framework.UILayerName.Warn)
        warn:AddChild(btn, false)
    )");
    // The width is rounded before the comparison so that a small floating-point error does not
    // show up in the text.
    EXPECT_EQ(Eval("math.floor(width + 0.5) .. 'x' .. height"), "1728x720");
    EXPECT_EQ(button->parent()->name(), "Warn");
    // The comparison with nil is made in Lua, so it checks what a script sees and not only the C++
    // pointer.
    EXPECT_EQ(Eval("Framework.UILayerManager.instance.camera == nil"), "false");
    EXPECT_EQ(Eval("Framework.UILayerManager.instance:GetCanvas() == nil"), "false");
    // The layers are numbered 0 to 6, so 7 is the first index past the end and comes back as a
    // script error.
    EXPECT_THROW(Run("Framework.UILayerManager.instance:GetLayer(7)"), engine::script::LuaError);
}

TEST_F(UIScriptTest, ScriptsListenToTriggersAndCallTheirEntryPoints) {
    // The handlers are called with nil instead of event data. A listener still gets an object it
    // can read, whose pointerId is -1.
    Run(R"(
        local click = Framework.ClickTrigger.Get(btn)
        same = click == Framework.ClickTrigger.Get(btn)
        obj = {name = 'obj'}
        function obj.onDown(self, tag, data) note(self.name, tag, data.pointerId) end
        click:AddDownListener(obj.onDown, obj, {'tag'})
        click:AddDownListener(obj.onDown, obj, {'again'})
        click:AddClickListener(function(data) note('click') end)
        click:OnPointerDown(nil)
        click:OnPointerClick(nil)
        click:RemoveDownListener(obj.onDown, obj)
        click:OnPointerDown(nil)

        local b = Framework.ButtonTrigger.Get(btn)
        hasButton = b.button ~= nil
        b:AddClickListener(note, nil, {'button'})
        b:InvokeClickListener()

        local d = Framework.DragTrigger.Get(btn)
        d:AddBeginListener(function() note('begin') end)
        d:AddEndListener(function() note('end') end)
        d:OnPointerDown(nil)
        d:OnPointerUp(nil)
    )");
    // The two Get calls must compare equal in Lua as well, so scripts can use == to tell whether
    // they hold the same trigger.
    EXPECT_EQ(Eval("same"), "true");
    EXPECT_EQ(Eval("hasButton"), "true");
    // The down listener appears once: the registration with 'again' repeats the same function and
    // self and is ignored, and the last OnPointerDown comes after the removal. The button entry
    // has no event data after its argument.
    EXPECT_EQ(Eval("table.concat(calls, '|')"), "obj,tag,-1|click|button|begin|end");
}

TEST_F(UIScriptTest, ALuaListenerThatRemovesItself) {
    Run(R"(
        local click = Framework.ClickTrigger.Get(btn)
        function leave() note('leave') click:RemoveClickListener(leave) end
        click:AddClickListener(leave)
        click:OnPointerClick(nil)
        function a() note('a') click:RemoveClickListener(a) end
        function b() note('b') end
        function c() note('c') end
        click:AddClickListener(a) click:AddClickListener(b) click:AddClickListener(c)
        ok, err = pcall(function() click:OnPointerClick(nil) end)
    )");
    // leave is alone in its list, so its walk ends normally. Then a removes itself, b moves into
    // the slot already passed, and c is called next before the walk runs past the end.
    EXPECT_EQ(Eval("table.concat(calls, '|')"), "leave|a|c");
    EXPECT_EQ(Eval("ok"), "false") << "the walk stops with an error report";
    // pcall hands the error raised by the trigger back to the script as a message, so a script can
    // catch it and read the reason.
    EXPECT_NE(Eval("err").find("click listeners changed"), std::string::npos) << Eval("err");
}

}  // namespace
