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
#include "shell/ui/BindingsUI.h"
#include "shell/ui/ScreenUtil.h"

namespace {

class UIBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::BindScene(lua);
        Framework::BindUI(lua);
    }
    void TearDown() override {
        Framework::ScreenUtil::Width = Framework::ScreenUtil::Height = 0.0f;
        Framework::ScreenUtil::PreferWidth = Framework::ScreenUtil::PreferHeight = 0.0f;
        Framework::ScreenUtil::PreferAspect = 0.0f;
    }
    void Run(const std::string& code) { lua.DoString(code, "=test"); }
    std::string Eval(const std::string& expr) {
        Run("__result = tostring(" + expr + ")");
        lua_State* L = lua.L();
        lua_getglobal(L, "__result");
        std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return s;
    }
    void SetGlobal(const char* name, const engine::Ref<engine::Transform>& t) {
        engine::script::Push(lua.L(), t);
        lua_setglobal(lua.L(), name);
    }

    engine::Scene scene;
    engine::script::LuaState lua;
};

TEST_F(UIBindingsTest, LayerNamesAndScreenSizes) {
    EXPECT_EQ(Eval("Framework.UILayerName.SceneMovie .. Framework.UILayerName.View .. Framework.UILayerName.Warn"), "026");
    EXPECT_EQ(Eval("table.concat((function() local t = {} for i = 0, Framework.UILayerName.AllName.Count - 1 do "
                   "t[#t + 1] = Framework.UILayerName.AllName[i] end return t end)(), ',')"),
              "0,1,2,3,4,5,6");
    EXPECT_THROW(Run("Framework.UILayerName.Warn = 9"), engine::script::LuaError) << "the names are constants";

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
    Run(R"(
        layer = Framework.UILayer("Popup", root)
        layer:AddChild(view, false)
    )");
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->GetChild(0)->name(), "Popup");
    EXPECT_EQ(view->parent()->name(), "Popup");
    EXPECT_EQ(Eval("layer:GetTransform().childCount"), "1");
    Run("layer:RemoveChild(view)");
    EXPECT_FALSE(view->parent().IsAlive());
    EXPECT_TRUE(view.IsAlive());
    Run("layer:SetFillWidth(128, 1728)");
    EXPECT_NEAR(root->GetChild(0)->rectTransform()->anchorMin().x, 0.037037f, 1e-6);
}

}  // namespace
