// Components by class, as scripts and object templates name them: the shell's own (triggers,
// the hit area, the stretch) and the engine's (audio, renderers), through the one table of
// component kinds that every module fills.
#include <memory>
#include <set>
#include <string>

#include "app/ScriptBindings.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Texture2D.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Json.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/script/detail/Core.h"
#include "engine/scene/RectTransform.h"
#include "shell/ui/ButtonTrigger.h"
#include "shell/ui/ClickTrigger.h"
#include "shell/ui/NoDrawingRayCast.h"
#include "shell/ui/UIStretch.h"
#include "engine/ui/Canvas.h"
#include "tests/app/SurfaceScriptTest.h"
#include "tests/engine/audio/TestWav.h"

namespace surfacetest {
namespace {

// Sets the two ways of adding against each other: the helper returns the component that is already
// there, whether asked by class or by name, while the object's own AddComponent makes another one
// on each call. Base kinds, the transform, unknown names and values that are no class must be
// refused with a message.
TEST_F(SurfaceScript, AddComponentTakesEveryKindByClassOrName) {
    // Every row gets a new holder object, so a component from an earlier row cannot answer a later
    // lookup. The find call has true as its fourth argument, which compares the name as plain text
    // and not as a Lua pattern. Lists that come back from the engine count from 0 and have a
    // Count, unlike the Lua table of kinds, which ipairs walks from 1.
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
      -- every one of a kind, and the nearest below or above
      local second = go:AddComponent(Engine.SpriteRenderer)
      local all = go:GetComponents(Engine.Renderer)
      eq(all.Count, 2, "GetComponents of a base kind")
      eq(all[0], sprite, "in the order they were added")
      eq(all[1], second, "the second")
      eq(go:GetComponents("AudioSource").Count, 0, "none of a kind")
      local child = Engine.GameObject("Child")
      local grandchild = Engine.GameObject("Grandchild", Engine.AudioSource)
      child.transform:SetParent(go.transform)
      grandchild.transform:SetParent(child.transform)
      local voice = grandchild:GetComponent(Engine.AudioSource)
      eq(go:GetComponentInChildren(Engine.AudioSource), voice, "found two levels down")
      eq(go:GetComponentInChildren(Engine.SpriteRenderer), sprite, "the object's own first")
      eq(grandchild:GetComponentInParent(Engine.SpriteRenderer), sprite, "found two levels up")
      eq(voice:GetComponentInParent("AudioSource"), voice, "on a component: its object's own first")
      child:SetActive(false)
      eq(go:GetComponentInChildren(Engine.AudioSource), nil, "not below an inactive object")
      eq(go:GetComponentInChildren(Engine.AudioSource, true), voice, "unless asked")
      fails(function() go:AddComponent({}) end, "bad argument #1 to 'AddComponent'", "a plain table")
      fails(function() go:AddComponent(5) end, "bad argument #1 to 'AddComponent'", "a number")
    )lua");
    // The script's outcome is judged here: any text from Faults fails the test and is printed with
    // it.
    EXPECT_EQ(Faults(), "");
}

TEST_F(SurfaceScript, ATemplateNamingShellAndEngineKindsInstantiatesWithThem) {
    // Anchors at (0, 0) and (1, 1) with no extra size make a rectangle that fills its parent. Card
    // and HitArea both use it, so a different anchor on HitArea later on must come from a
    // component.
    engine::Json rect = {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}};
    // Short names and one full class name are mixed on purpose. The last two entries are the odd
    // ones: DragTrigger gets a setting that it does not read, and NoSuchKind is not in the table.
    // Neither may keep the other components from being made.
    engine::Json area = {{"name", "HitArea"}, {"rect", rect},
                         {"components", engine::Json::array({{{"type", "NoDrawingRayCast"}, {"raycastTarget", false}},
                                                             {{"type", "ButtonTrigger"}},
                                                             {{"type", "Framework.ClickTrigger"}},
                                                             {{"type", "UIStretch"}},
                                                             {{"type", "AudioSource"}, {"enabled", false}},
                                                             {{"type", "DragTrigger"}, {"threshold", 3}},
                                                             {{"type", "NoSuchKind"}}})}};
    engine::Json root = {{"name", "Card"}, {"rect", rect}, {"children", engine::Json::array({area})}};
    // The tree is dumped to text because Parse reads text, so the test covers the parser as well
    // as the instantiation.
    auto tpl = engine::ObjectTemplate::Parse(engine::Json{{"version", 1}, {"root", root}}.dump(), "Card");
    // Push leaves the template on top of the Lua stack; lua_setglobal takes it off again and gives
    // it the name that the script uses. The two calls belong together, or the stack stays one
    // value higher.
    engine::script::Stack<std::shared_ptr<engine::ObjectTemplate>>::Push(lua.L(), tpl);
    lua_setglobal(lua.L(), "cardTemplate");

    // "hit and hit.raycastTarget" gives nil when the component is missing, so the comparison
    // reports it instead of the script stopping on an index of nil. The false values for
    // raycastTarget and enabled show that the settings were read, since true is what an untouched
    // hit area has.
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
    // An unknown kind is logged and left out; the components around it are there, as the script
    // has just checked.
    EXPECT_TRUE(log.ContainsText("no component factory for type \"NoSuchKind\""));
    // Unread settings are handled more mildly: they are logged with the class and the object's
    // path, and the component is attached all the same.
    EXPECT_TRUE(log.ContainsText("Framework.DragTrigger of \"Card/HitArea\" takes no settings"));
    // The stretch ran when the instance woke: 80 % of its parent's width.
    auto made = scene.FindActive("Card/HitArea");
    // Fatal, because the next line dereferences the object.
    ASSERT_TRUE(made);
    // A centred width of 80 % leaves (1 - 0.8) / 2 = 0.1 on each side, so the left anchor moves
    // from the template's 0 to 0.1.
    EXPECT_EQ(made->rectTransform()->anchorMin().x, 0.1f);
}

TEST_F(SurfaceScript, TemplatesSetUpAudioSourcesAndSpriteRenderers) {
    // The list of layers is static, shared by the whole process. It must hold "SceneMovie" before
    // the template is instantiated, because the sprite renderer names its layer by that word.
    engine::Canvas::SetSortingLayers({"Default", "UI", "SceneMovie"});
    // The colour is written as red, green, blue, alpha in two hex digits each: FF, 80, 00, 80. Hex
    // 80 is 128, so green and alpha are both expected as 128 / 255, about 0.502. The child Quiet
    // has a word where its volume should be a number.
    auto tpl = engine::ObjectTemplate::Parse(R"({"version": 1, "root": {"name": "Bird",
        "components": [
          {"type": "AudioSource", "clip": {"asset": "Assets/chirp.wav"}, "volume": 0.5, "pitch": 1.5,
           "loop": true, "playOnAwake": true},
          {"type": "AudioListener"},
          {"type": "SpriteRenderer", "texture": {"asset": "Assets/bird.png"}, "pixelsPerUnit": 50,
           "color": "#FF800080", "sortingLayerName": "SceneMovie", "sortingOrder": 4, "flipX": true}],
        "children": [{"name": "Quiet", "components": [{"type": "AudioSource", "volume": "loud"}]}]}})", "Bird");
    // The template names its clip and texture only by asset path; these calls supply the objects
    // for the two paths and so have to come before the script instantiates it. The texture is 8 by
    // 4, which is where the sprite's expected width of 8 comes from.
    tpl->SetReference("Assets/chirp.wav", engine::AudioClip::Decode(audiotest::LevelWav(0.2, 500), "chirp.wav"));
    tpl->SetReference("Assets/bird.png", std::make_shared<engine::Texture2D>(8, 4, "bird"));
    engine::script::Stack<std::shared_ptr<engine::ObjectTemplate>>::Push(lua.L(), tpl);
    lua_setglobal(lua.L(), "birdTemplate");
    // Numbers that may carry rounding are compared with near; flags, names and the order with eq.
    // That the source is playing needs both the clip and playOnAwake from the template, as the
    // script itself never calls for playback.
    Run(R"lua(
      local bird = birdTemplate:Instantiate()
      local voice = bird:GetComponent(Engine.AudioSource)
      expect(voice.clip ~= nil, "the clip")
      near(voice.volume, 0.5, "volume")
      near(voice.pitch, 1.5, "pitch")
      eq(voice.loop, true, "loop")
      eq(voice.playOnAwake, true, "playOnAwake")
      eq(voice.isPlaying, true, "it plays once the instance is awake")
      expect(bird:GetComponent(Engine.AudioListener) ~= nil, "the listener")
      local sprite = bird:GetComponent(Engine.SpriteRenderer)
      near(sprite.sprite.pixelsPerUnit, 50, "the texture's sprite at its pixels per unit")
      near(sprite.sprite.rect.width, 8, "of the whole texture")
      near(sprite.color.g, 128 / 255, "the colour")
      near(sprite.color.a, 128 / 255, "its alpha")
      eq(sprite.sortingLayerName, "SceneMovie", "the sorting layer")
      eq(sprite.sortingOrder, 4, "the order")
      eq(sprite.flipX, true, "flipX")
      -- the child's wrong setting is logged, and no half-made source is left
      local quiet = bird.transform:Find("Quiet").gameObject
      eq(quiet:GetComponent(Engine.AudioSource), nil, "a source whose settings fail is not made")
    )lua");
    EXPECT_EQ(Faults(), "");
    // The bad volume costs the child its audio source and leaves this line in the log; the child
    // object and everything on Bird are still made.
    EXPECT_TRUE(log.ContainsText("AudioSource: \"volume\" must be a number"));
    // Puts the list back to the default layer alone, so that tests run later in this process do
    // not find the two extra ones.
    engine::Canvas::SetSortingLayers({"Default"});
}

// Templates are instantiated before any Lua state exists (the update dialogs): the kinds are
// there from the start, without a binding.
TEST(ComponentKindsAtStart, TemplatesKnowTheKindsBeforeAnyScript) {
    // A plain test without the script fixture, so it creates no Lua state. The scene is declared
    // first and therefore outlives the template and the button below.
    engine::Scene scene;
    // Registers the kinds directly; no script binding is called in this test.
    host::RegisterComponentKinds();
    auto tpl = engine::ObjectTemplate::Parse(
        R"({"version": 1, "root": {"name": "Btn", "rect": {},
            "components": [{"type": "NoDrawingRayCast"}, {"type": "ButtonTrigger"}, {"type": "AudioSource"}]}})", "Btn");
    auto btn = tpl->Instantiate();
    EXPECT_TRUE(btn->GetComponent<NoDrawingRayCast>());
    EXPECT_TRUE(btn->GetComponent<Framework::ButtonTrigger>());
    EXPECT_TRUE(btn->GetComponent<engine::AudioSource>());
    // The template does not mention raycastTarget here, so this is the default, the opposite of
    // the false set in the Card template.
    EXPECT_TRUE(btn->GetComponent<NoDrawingRayCast>()->raycastTarget());
}

}  // namespace
}  // namespace surfacetest

namespace surfacetest {
namespace {

// Every component class bound for scripts is a component kind, so that scripts and templates
// can name it: a module that binds a component adds its one line to the table of kinds
// (docs/architecture.md, "Component kinds"). The managers of the start-up object are made
// by the shell alone and are found through their instance.
TEST_F(SurfaceScript, EveryBoundComponentClassIsAKind) {
    // The exceptions, by the names under which they are bound for scripts. A class listed here is
    // skipped without a look at the table, so a new component belongs here only if no template or
    // script is to attach it by name.
    const std::set<std::string> managers = {"Framework.AudioManager", "Framework.UILayerManager", "Tovik.NativeManager",
                                            "Starter", "Framework.LuaManager", "Framework.Scheduler"};
    // The core holds the record of each class bound to this Lua state, so the list to check comes
    // from the bindings themselves and not from a copy kept in the test.
    const auto* core = engine::script::detail::CoreOf(lua.L());
    const auto* component = core->Find(engine::script::detail::KeyOf<engine::Component>());
    // Fatal, because every class in the loop is compared with this record; without it none could
    // be told to be a component.
    ASSERT_NE(component, nullptr);
    // The names are gathered so that one run shows all the classes that have no kind, and not just
    // the first.
    std::string missing;
    for (const auto& [key, cls] : core->byKey) {
        // Passes over the base class itself, the classes that are no components, such as vectors,
        // and the managers.
        if (cls.get() == component || !cls->IsA(component) || managers.count(cls->name)) continue;
        // The lookup goes by type and the names are compared afterwards. A kind registered for the
        // right type under another name is thus reported as a mismatch and not as missing.
        const engine::ComponentKinds::Kind* kind = engine::ComponentKinds::Find(cls->type);
        if (!kind) missing += " " + cls->name;
        else EXPECT_EQ(kind->className, cls->name) << "a kind is registered under its script class name";
    }
    EXPECT_EQ(missing, "") << "component classes without a kind (register each in its module's kinds function)";
}

}  // namespace
}  // namespace surfacetest
