// Components by class, as scripts and object templates name them: the shell's own (triggers,
// the hit area, the stretch) and the engine's (audio, renderers), through the one table of
// component kinds that every module fills.
#include <memory>
#include <string>

#include "app/ScriptBindings.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Json.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/RectTransform.h"
#include "shell/ui/ButtonTrigger.h"
#include "shell/ui/ClickTrigger.h"
#include "shell/ui/NoDrawingRayCast.h"
#include "shell/ui/UIStretch.h"
#include "tests/app/SurfaceScriptTest.h"

namespace surfacetest {
namespace {

TEST_F(SurfaceScript, AddComponentTakesEveryKindByClassOrName) {
    Run(R"lua(
      local kinds = {
        { Framework.ButtonTrigger, "ButtonTrigger" }, { Framework.ClickTrigger, "ClickTrigger" },
        { Framework.DragTrigger, "DragTrigger" }, { NoDrawingRayCast, "NoDrawingRayCast" },
        { Framework.UIStretch, "UIStretch" }, { Engine.AudioSource, "AudioSource" },
        { Engine.AudioListener, "AudioListener" }, { Engine.SpriteRenderer, "SpriteRenderer" },
        { Engine.TextMesh, "TextMesh" }, { Engine.Image, "Image" },
      }
      for _, k in ipairs(kinds) do
        local cls, name = k[1], k[2]
        local go = Engine.GameObject("Holder", Engine.RectTransform)
        local c = Framework.SceneObjectUtil.AddComponent(go, cls)
        expect(c ~= nil, name .. ": not attached")
        expect(tostring(c):find(name, 1, true), name .. ": attached as " .. tostring(c))
        eq(Framework.SceneObjectUtil.AddComponent(go, cls), c, name .. ": a second AddComponent by class")
        eq(Framework.SceneObjectUtil.AddComponent(go, name), c, name .. ": by short name")
        eq(go:GetComponent(cls), c, name .. ": GetComponent by class")
        eq(c:GetComponent(name), c, name .. ": GetComponent on the component")
        -- the object's own AddComponent always adds one more, as engines do
        local other = go:AddComponent(cls)
        expect(other ~= c, name .. ": go:AddComponent added no second one")
      end
      local go = Engine.GameObject("Full")
      eq(Framework.SceneObjectUtil.AddComponent(go, "Framework.ButtonTrigger"), go:GetComponent(Framework.ButtonTrigger),
         "by full class name")
      -- a base kind finds the derived component; the transform is every object's
      eq(go:GetComponent("Transform"), go.transform, "GetComponent(Transform)")
      local sprite = go:AddComponent(Engine.SpriteRenderer)
      eq(go:GetComponent(Engine.Renderer), sprite, "a renderer found by its base kind")
      fails(function() Framework.SceneObjectUtil.AddComponent(Engine.GameObject("E"), Engine.Renderer) end,
            "cannot be added", "a base kind is never attached")
      fails(function() go:AddComponent(Engine.Transform) end, "cannot be added", "a second transform")
      fails(function() go:AddComponent("Nothing") end, '"Nothing" is not a component kind', "an unknown name")
      fails(function() go:AddComponent(Engine.Vector3) end, "Engine.Vector3 is not a component kind",
            "a class that is no component")
      fails(function() go:AddComponent({}) end, "bad argument #1 to 'AddComponent'", "a plain table")
      fails(function() go:AddComponent(5) end, "bad argument #1 to 'AddComponent'", "a number")
    )lua");
    EXPECT_EQ(Faults(), "");
}

TEST_F(SurfaceScript, ATemplateNamingShellAndEngineKindsInstantiatesWithThem) {
    engine::Json rect = {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}};
    engine::Json area = {{"name", "HitArea"}, {"rect", rect},
                         {"components", engine::Json::array({{{"type", "NoDrawingRayCast"}, {"raycastTarget", false}},
                                                             {{"type", "ButtonTrigger"}},
                                                             {{"type", "Framework.ClickTrigger"}},
                                                             {{"type", "UIStretch"}},
                                                             {{"type", "AudioSource"}, {"enabled", false}},
                                                             {{"type", "DragTrigger"}, {"threshold", 3}},
                                                             {{"type", "NoSuchKind"}}})}};
    engine::Json root = {{"name", "Card"}, {"rect", rect}, {"children", engine::Json::array({area})}};
    auto tpl = engine::ObjectTemplate::Parse(engine::Json{{"version", 1}, {"root", root}}.dump(), "Card");
    engine::script::Stack<std::shared_ptr<engine::ObjectTemplate>>::Push(lua.L(), tpl);
    lua_setglobal(lua.L(), "cardTemplate");

    Run(R"lua(
      local card = cardTemplate:Instantiate()
      local area = card.transform:Find("HitArea").gameObject
      local hit = area:GetComponent(NoDrawingRayCast)
      expect(hit ~= nil, "no hit area")
      eq(hit and hit.raycastTarget, false, "the hit area's raycastTarget setting")
      expect(area:GetComponent(Framework.ButtonTrigger) ~= nil, "no button trigger")
      expect(area:GetComponent(Framework.ClickTrigger) ~= nil, "no click trigger by full class name")
      expect(area:GetComponent(Framework.UIStretch) ~= nil, "no stretch")
      local source = area:GetComponent(Engine.AudioSource)
      expect(source ~= nil, "no audio source")
      eq(source and source.enabled, false, "the template's enabled flag")
      expect(area:GetComponent(Framework.DragTrigger) ~= nil, "a kind with settings it does not read")
    )lua");
    EXPECT_EQ(Faults(), "");
    EXPECT_TRUE(log.ContainsText("no component factory for type \"NoSuchKind\""));
    EXPECT_TRUE(log.ContainsText("Framework.DragTrigger of \"Card/HitArea\" takes no settings"));
    // The stretch ran when the instance woke: 80 % of its parent's width.
    auto made = scene.FindActive("Card/HitArea");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->rectTransform()->anchorMin().x, 0.1f);
}

// Templates are instantiated before any Lua state exists (the update dialogs): the kinds are
// there from the start, without a binding.
TEST(ComponentKindsAtStart, TemplatesKnowTheKindsBeforeAnyScript) {
    engine::Scene scene;
    host::RegisterComponentKinds();
    auto tpl = engine::ObjectTemplate::Parse(
        R"({"version": 1, "root": {"name": "Btn", "rect": {},
            "components": [{"type": "NoDrawingRayCast"}, {"type": "ButtonTrigger"}, {"type": "AudioSource"}]}})", "Btn");
    auto btn = tpl->Instantiate();
    EXPECT_TRUE(btn->GetComponent<NoDrawingRayCast>());
    EXPECT_TRUE(btn->GetComponent<Framework::ButtonTrigger>());
    EXPECT_TRUE(btn->GetComponent<engine::AudioSource>());
    EXPECT_TRUE(btn->GetComponent<NoDrawingRayCast>()->raycastTarget());
}

}  // namespace
}  // namespace surfacetest
