// The engine's surface as lesson scripts use it, from Lua in a real state over real frames:
// scene objects (made, found, switched off, destroyed at the frame's end, instantiated from a
// template), audio sources and listeners on the clock, sprites and text meshes, pointer event
// data a script makes for the triggers, the native bridge's host-listener lookup and the
// singletons' instances.
#include <memory>
#include <string>

#include "engine/assets/AudioClip.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Json.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/scene/BindingsRef.h"
#include "engine/ui/Canvas.h"
#include "shell/audio/AudioManager.h"
#include "shell/core/Scheduler.h"
#include "shell/native/NativeManager.h"
#include "shell/start/Starter.h"
#include "shell/ui/UILayerManager.h"
#include "tests/app/SurfaceScriptTest.h"
#include "tests/engine/audio/TestWav.h"

namespace surfacetest {
namespace {

// Puts a C++ value into the script's global table, so a test can hand Lua an object that was built
// natively. T is deduced from the argument, so the argument's static type alone decides which
// StackOf specialisation does the push. Call it before the Run whose chunk reads the name.
template <class T>
void SetGlobal(engine::script::LuaState& lua, const char* name, const T& value) {
    // The push has to leave exactly one value on top of the stack, because lua_setglobal below
    // pops one and binds it to the name.
    engine::script::StackOf<T>::Push(lua.L(), value);
    lua_setglobal(lua.L(), name);
}

// Construction, lookup, activation and destruction run in one test because each step uses the
// objects of the one before: card is parented to hand, so switching hand off hides card from Find,
// and destroying hand takes card with it. The two chunks are split around a single frame, since
// destruction shows only once that frame has ended.
TEST_F(SurfaceScript, ScriptsMakeFindSwitchOffAndDestroySceneObjects) {
    // The checks take the actual value first, then the expected one, then a label; fails takes a
    // function and a piece of the error text. The refused constructors are followed by a Find for
    // "Broken", which shows that an error halfway through construction leaves nothing in the
    // scene. The last line stores the objects in globals because locals end with their chunk, and
    // the second chunk needs the same references after the frame.
    Run(R"lua(
      local plain = Engine.GameObject()
      eq(plain.name, "New Game Object", "the default name")
      local hand = Engine.GameObject("Hand")
      eq(Engine.GameObject, Engine.SceneObject, "one class under both names")
      expect(hand.activeSelf and hand.activeInHierarchy, "a new object is active")
      local card = Engine.GameObject("Card", Engine.SpriteRenderer, Framework.ClickTrigger)
      expect(card:GetComponent(Engine.SpriteRenderer) ~= nil and card:GetComponent("ClickTrigger") ~= nil,
             "the kinds given to the constructor")
      eq(card:GetComponent(Engine.RectTransform), nil, "a plain object has a plain transform")
      local panel = Engine.GameObject("Panel", Engine.RectTransform, Engine.Image)
      expect(panel:GetComponent(Engine.RectTransform) ~= nil, "RectTransform among the kinds: a UI object")
      eq(panel.transform, panel:GetComponent(Engine.RectTransform), "its transform is the rect transform")
      card.transform:SetParent(hand.transform)
      card.tag = "Player"
      fails(function() Engine.GameObject("Broken", Engine.AudioSource, Engine.Renderer) end, "cannot be added",
            "a kind that is never added")
      fails(function() Engine.GameObject("Broken", "Nothing") end, '"Nothing" is not a component kind', "an unknown kind")
      eq(Engine.GameObject.Find("Broken"), nil, "a refused constructor leaves no object behind")

      eq(Engine.GameObject.Find("Card"), card, "by name")
      eq(Engine.GameObject.Find("Hand/Card"), card, "by a path ending in it")
      eq(Engine.GameObject.Find("/Hand/Card"), card, "by a path from the root")
      eq(Engine.GameObject.Find("/Card"), nil, "not a root")
      eq(Engine.GameObject.Find("Nobody"), nil, "nobody")
      eq(Engine.GameObject.FindWithTag("Player"), card, "by tag")
      expect(card:CompareTag("Player"), "CompareTag")
      eq(hand.transform:Find("Card").gameObject, card, "the transform's own path lookup")

      hand:SetActive(false)
      eq(card.activeSelf, true, "a child keeps its own flag")
      eq(card.activeInHierarchy, false, "under an inactive parent")
      eq(Engine.GameObject.Find("Card"), nil, "Find sees active objects only")
      hand:SetActive(true)
      eq(Engine.GameObject.Find("Card"), card, "found again once active")

      -- Destroy waits for the end of the frame, as engines do.
      local sprite = card:GetComponent(Engine.SpriteRenderer)
      Engine.Object.Destroy(sprite)
      Engine.GameObject.Destroy(hand)
      eq(card.name, "Card", "a destroyed object is still there until the frame ends")
      eq(hand.transform.childCount, 1, "its children too")
      Engine.GameObject.Destroy(nil)  -- nothing to do
      fails(function() Engine.Object.Destroy(panel.transform) end, "Transform", "a transform alone")
      hand_, card_, sprite_, plain_ = hand, card, sprite, plain
    )lua");
    EXPECT_EQ(Faults(), "");
    // Looks from the C++ side before any frame has run: both Destroy calls have been made, yet the
    // path must still resolve. Being an ASSERT, it stops the test here if the object is already
    // gone, so the failed lookup after the frame can only mean that the frame removed it.
    ASSERT_TRUE(scene.FindActive("Hand/Card"));
    // One frame is enough, as the pending destruction is carried out at the end of the frame in
    // which it falls due.
    Frames(1);
    EXPECT_FALSE(scene.FindActive("Hand/Card"));
    // card_ was never destroyed by name, only through its parent, and its Lua reference outlives
    // the object. Reading a field through it must raise an error that names the class, while a
    // second Destroy on it must pass quietly. plain_ had no part in the destruction and must still
    // be found as the same object.
    Run(R"lua(
      eq(Engine.GameObject.Find("Card"), nil, "gone after the frame")
      fails(function() return card_.name end, "Engine.SceneObject has been destroyed", "using a destroyed object")
      eq(Engine.GameObject.Find("New Game Object"), plain_, "the others stay")
      Engine.Object.Destroy(card_)  -- destroying again is nothing to do
    )lua");
    EXPECT_EQ(Faults(), "");
}

TEST_F(SurfaceScript, ATemplateIsInstantiatedUnderAParent) {
    // A small tree with one thing to recognise at each level: a position whose x is 1, one
    // component, and a child that starts inactive. Both "components" and "children" are arrays,
    // here with a single entry each.
    engine::Json node = {{"name", "Star"},
                         {"transform", {{"position", {1, 2, 0}}}},
                         {"components", engine::Json::array({{{"type", "AudioSource"}}})},
                         {"children", engine::Json::array({{{"name", "Glow"}, {"active", false}}})}};
    // The tree is dumped to text and parsed again, so the template comes in through the same
    // parser as a stored one, with the version number beside the root node.
    SetGlobal(lua, "starTemplate",
              engine::ObjectTemplate::Parse(engine::Json{{"version", 1}, {"root", node}}.dump(), "Star"));
    // The child count is read while only a and b hang under sky; the later Instantiate with
    // sky.transform adds a third, so that check cannot move down. Glow is reached through its
    // parent's transform because GameObject.Find skips inactive objects, which the next check
    // confirms. Leaving out the parent gives a root, and the static forms on Engine.Object and
    // Engine.GameObject must accept the same template. Passing a scene object must fail on
    // argument 1.
    Run(R"lua(
      local sky = Engine.GameObject("Sky")
      local a = starTemplate:Instantiate(sky.transform)
      local b = starTemplate:Instantiate(sky.transform)
      eq(sky.transform.childCount, 2, "two instances under the parent")
      expect(a ~= b, "each instance is its own object")
      eq(a.transform.parent, sky.transform, "the parent")
      near(a.transform.localPosition.x, 1, "the template's position")
      expect(a:GetComponent(Engine.AudioSource) ~= nil, "the template's component")
      local glow = a.transform:Find("Glow").gameObject
      eq(glow.activeSelf, false, "the template's active flag")
      eq(Engine.GameObject.Find("Glow"), nil, "an inactive part is not found")
      local root = starTemplate:Instantiate()
      eq(root.transform.parent, nil, "without a parent: a root")
      local c = Engine.Object.Instantiate(starTemplate, sky.transform)
      eq(c.transform.parent, sky.transform, "Engine.Object.Instantiate(template, parent)")
      eq(Engine.GameObject.Instantiate(starTemplate).name, "Star", "Engine.GameObject.Instantiate(template)")
      fails(function() Engine.Object.Instantiate(sky) end, "bad argument #1 to 'Instantiate'", "a scene object is no template")
    )lua");
    EXPECT_EQ(Faults(), "");
}

TEST_F(SurfaceScript, AudioSourcesPlayAClipOnTheClock) {
    // A 0.5 s clip at 24 kHz: its length is real, whatever the output's rate.
    SetGlobal(lua, "clip", engine::AudioClip::Decode(audiotest::LevelWav(0.5, 1000, 24000, 1), "tone.wav"));
    // source is deliberately a global, since every later chunk goes on with it. Volume 7 must read
    // back as 1, so values above the range are clamped and not refused. The time is read straight
    // after Play with no frame between, so it must be exactly 0.
    Run(R"lua(
      local speaker = Engine.GameObject("Speaker", Engine.AudioListener)
      source = speaker:AddComponent(Engine.AudioSource)
      eq(source.clip, nil, "no clip at first")
      eq(source.volume, 1, "default volume")
      eq(source.pitch, 1, "default pitch")
      eq(source.isPlaying, false, "not playing")
      source.clip = clip
      eq(source.clip, clip, "the clip")
      source.volume = 0.25
      source.loop = false
      source.mute = true
      eq(source.mute, true, "mute")
      source.mute = false
      source.volume = 7
      eq(source.volume, 1, "volume is clamped")
      source.volume = 0.5
      source.pitch = 2
      eq(source.pitch, 2, "pitch")
      source:Play()
      eq(source.isPlaying, true, "playing")
      eq(source.time, 0, "from the beginning")
    )lua");
    EXPECT_EQ(Faults(), "");
    // At pitch 2 the half second lasts a quarter: 7 frames of 1/30 s (0.233 s) in it plays on.
    Frames(7);
    // Seven frames at pitch 2 give 7/30 * 2 = 0.467 s of clip, inside the 0.4 to 0.5 window. At
    // pitch 1 it would be 0.233, below the window, and an eighth frame would reach 0.533, past the
    // clip's end. held keeps the paused position for the next chunk.
    Run(R"lua(
      eq(source.isPlaying, true, "still playing")
      expect(source.time > 0.4 and source.time < 0.5, "time moves at twice the rate: " .. source.time)
      source:Pause()
      eq(source.isPlaying, false, "paused")
      eq(source.isPaused, true, "isPaused")
      held = source.time
    )lua");
    // Unpaused, these three frames would add 0.2 s and run past the end, so an unchanged time
    // proves the pause holds.
    Frames(3);
    // The time is set and the global pause switched on in the same chunk, with no frame between,
    // so the source stands at exactly 0.1 when the frames below start.
    Run(R"lua(
      near(source.time, held, "a paused source holds")
      source:UnPause()
      source.time = 0.1
      near(source.time, 0.1, "time is settable")
      Engine.AudioListener.pause = true
      eq(Engine.AudioListener.pause, true, "the global pause")
    )lua");
    // A full second, or 2 s of clip at pitch 2: far more than the 0.4 s left, so a source that
    // ignored the global pause would have ended.
    Frames(30);
    // The global pause is separate from the source's own: isPlaying stays true while time stands
    // still. It has to be lifted here, or the frames that follow would not move the source to its
    // end.
    Run(R"lua(
      near(source.time, 0.1, "the global pause holds every source")
      eq(source.isPlaying, true, "and leaves it playing")
      Engine.AudioListener.pause = false
      Engine.AudioListener.volume = 2
      eq(Engine.AudioListener.volume, 1, "the master volume is clamped")
    )lua");
    // The remaining 0.4 s takes 0.2 s at pitch 2, which is six frames; eight leave a margin of
    // two.
    Frames(8);  // 0.4 s of the clip at pitch 2: past its end
    Run(R"lua(
      eq(source.isPlaying, false, "it ended after its real length")
      eq(source.time, 0, "a stopped source is at 0")
      source.loop = true
      source.pitch = 1
      source:Play()
    )lua");
    // One second at pitch 1 is twice the clip's length, so without loop the source would have
    // stopped long before the check.
    Frames(30);
    // The position after a whole number of passes may fall on either side of the wrap, so only the
    // upper bound is checked. Disabling the source must stop it at once, without waiting for a
    // frame.
    Run(R"lua(
      eq(source.isPlaying, true, "a looping clip goes on")
      expect(source.time < 0.5, "and wraps")
      source.enabled = false
      eq(source.isPlaying, false, "a disabled source stops")
    )lua");
    EXPECT_EQ(Faults(), "");
}

TEST_F(SurfaceScript, SpritesAndTextMeshesAreTintedSortedAndSized) {
    // The layers are set on the Canvas class and not on an object, so they outlast this test's
    // scene. A layer's id is its index in this list: Default 0, UI 1, SceneMovie 2.
    engine::Canvas::SetSortingLayers({"Default", "UI", "SceneMovie"});
    SetGlobal(lua, "tex", std::make_shared<engine::Texture2D>(4, 2, "card"));
    // Layer name and layer id are two views of one setting, so the script writes through one and
    // reads through the other: "SceneMovie" gives id 2, and id 1 gives "UI". An unknown name falls
    // back to Default without an error, and a negative font size becomes 0, whereas a string given
    // as an anchor is refused with an error.
    Run(R"lua(
      local go = Engine.GameObject("Card", Engine.SpriteRenderer, Engine.TextMesh)
      local sprite = go:GetComponent(Engine.SpriteRenderer)
      eq(sprite.sprite, nil, "no sprite at first")
      local s = Engine.Sprite.FromTexture(tex)
      sprite.sprite = s
      eq(sprite.sprite, s, "the sprite")
      expect(sprite.color:Equals(Engine.Color(1, 1, 1, 1)), "white at first")
      sprite.color = Engine.Color(1, 0.5, 0.25, 0.8)
      near(sprite.color.g, 0.5, "the colour")
      Framework.ColorUtil.SetColor(sprite, 0, 1, 0, 1)
      near(sprite.color.r, 0, "ColorUtil tints the sprite")
      eq(sprite.sortingLayerName, "Default", "the default layer")
      sprite.sortingLayerName = "SceneMovie"
      eq(sprite.sortingLayerID, 2, "the layer's id")
      eq(sprite.sortingLayerName, "SceneMovie", "its name")
      sprite.sortingLayerID = 1
      eq(sprite.sortingLayerName, "UI", "by id")
      sprite.sortingLayerName = "NoSuchLayer"
      eq(sprite.sortingLayerName, "Default", "an unknown layer is the default one")
      sprite.sortingOrder = -3
      eq(sprite.sortingOrder, -3, "the order")
      sprite.flipX = true
      eq(sprite.flipX, true, "flipX")

      local text = go:GetComponent(Engine.TextMesh)
      text.text = "猫 cat"
      eq(text.text, "猫 cat", "the text")
      eq(text.fontSize, 0, "the font's own size at first")
      text.fontSize = 48
      eq(text.fontSize, 48, "fontSize")
      text.fontSize = -5
      eq(text.fontSize, 0, "no negative size")
      eq(text.anchor, Engine.TextAnchor.UpperLeft, "anchored at its top-left corner")
      text.anchor = Engine.TextAnchor.MiddleCenter
      eq(text.anchor, Engine.TextAnchor.MiddleCenter, "anchor")
      text.color = Engine.Color(0.2, 0.4, 0.6, 1)
      near(text.color.b, 0.6, "the text's colour")
      fails(function() text.anchor = "middle" end, "bad argument", "an anchor is a number of Engine.TextAnchor")
    )lua");
    EXPECT_EQ(Faults(), "");
    auto card = scene.FindActive("Card");
    // Stops the test before the lines below dereference a null object.
    ASSERT_TRUE(card);
    // The script's last layer assignment was the unknown name, so the component itself must hold
    // the default layer's id, not just report its name to Lua.
    EXPECT_EQ(card->GetComponent<engine::SpriteRenderer>()->sortingLayerID(), 0);
    // MiddleCenter was set before the refused "middle", so this also shows that the failed
    // assignment changed nothing.
    EXPECT_EQ(card->GetComponent<engine::TextMesh>()->anchor(), engine::TextAnchor::MiddleCenter);
    // Puts the shared layer list back to the default layer alone, so later tests in the process
    // don't see the two added here.
    engine::Canvas::SetSortingLayers({"Default"});
}

// Each row holds a setter, a getter, a bad number and the end of the expected message: row 1
// assigns 9 and must raise "9 is not an Engine.TextAnchor (0 to 8)". The getter is read before and
// after to show that the old value stays. The mesh's alignment is set to 2 beforehand, so its row
// guards a value the script chose. The PointerEventData row has nothing to read back, so its
// getter returns nil. Middle, the highest button number, is accepted at the end, which pins the
// upper bound from the inside.
TEST_F(SurfaceScript, StrayEnumerationNumbersAreRefusedWhereTheyAreGiven) {
    // A number outside an enumeration would lay a text out off screen or mix the glyphs of
    // other sizes; it is an error at the assignment, and the value stays.
    Run(R"lua(
      local mesh = Engine.GameObject("Mesh", Engine.TextMesh):GetComponent(Engine.TextMesh)
      local ui = Engine.GameObject("Label", Engine.RectTransform, Engine.Text):GetComponent(Engine.Text)
      mesh.alignment = Engine.TextAlignment.Right
      eq(mesh.alignment, 2, "a text mesh's alignment")
      mesh.lineSpacing = 1.5
      near(mesh.lineSpacing, 1.5, "its line spacing")
      local cases = {
        { function(v) mesh.anchor = v end, function() return mesh.anchor end, 9, "Engine.TextAnchor (0 to 8)" },
        { function(v) mesh.anchor = v end, function() return mesh.anchor end, -1, "Engine.TextAnchor (0 to 8)" },
        { function(v) mesh.alignment = v end, function() return mesh.alignment end, 3, "Engine.TextAlignment (0 to 2)" },
        { function(v) mesh.fontStyle = v end, function() return mesh.fontStyle end, 4, "Engine.FontStyle (0 to 3)" },
        { function(v) ui.alignment = v end, function() return ui.alignment end, 99, "Engine.TextAnchor (0 to 8)" },
        { function(v) ui.fontStyle = v end, function() return ui.fontStyle end, -2, "Engine.FontStyle (0 to 3)" },
        { function(v) Engine.PointerEventData(Engine.Vector2(0, 0), 0, v) end, function() return nil end, 3,
          "Engine.PointerEventData.InputButton (0 to 2)" },
      }
      for i, c in ipairs(cases) do
        local before = c[2]()
        fails(function() c[1](c[3]) end, tostring(c[3]) .. " is not an " .. c[4], "case " .. i)
        eq(c[2](), before, "case " .. i .. " keeps its value")
      end
      eq(Engine.PointerEventData(Engine.Vector2(0, 0), 0, Engine.PointerEventData.InputButton.Middle).button, 2,
         "the last button")
    )lua");
    EXPECT_EQ(Faults(), "");
}

TEST_F(SurfaceScript, PointerDataMadeByAScriptReachesTheTriggersListeners) {
    // note picks its last argument with select, because fixed arguments such as "extra" come
    // before the event data. Each call records the tag, whether the data is the very object the
    // script made, and its pointer id. Moving d.position before OnDrag keeps the same object, so
    // the comparison still holds. The final click passes nil and must yield a fresh blank object,
    // hence "click:false:-1". The expected string also fixes the order of the calls and shows that
    // OnPointerDown on the drag trigger adds a second "begin".
    Run(R"lua(
      local d = Engine.PointerEventData(Engine.Vector2(120, 80), 3, Engine.PointerEventData.InputButton.Right)
      near(d.position.x, 120, "position")
      near(d.pressPosition.y, 80, "the press is where it starts")
      eq(d.pointerId, 3, "pointer id")
      eq(d.button, Engine.PointerEventData.InputButton.Right, "button")
      local mouse = Engine.PointerEventData(Engine.Vector2(1, 2))
      eq(mouse.pointerId, -1, "the left mouse button by default")
      eq(Engine.PointerEventData().button, Engine.PointerEventData.InputButton.Left, "a blank one")

      local go = Engine.GameObject("Btn", Engine.RectTransform)
      local seen = {}
      local function note(self, ...)
        local data = select(select("#", ...), ...)
        seen[#seen + 1] = self.tag .. ":" .. tostring(data == d) .. ":" .. tostring(data and data.pointerId)
      end
      local click = Framework.ClickTrigger.Get(go.transform)
      click:AddDownListener(note, { tag = "down" })
      click:AddUpListener(note, { tag = "up" })
      click:AddClickListener(note, { tag = "click" }, { "extra" })
      click:OnPointerDown(d)
      click:OnPointerUp(d)
      click:OnPointerClick(d)
      local drag = Framework.DragTrigger.Get(go.transform)
      drag:AddBeginListener(note, { tag = "begin" })
      drag:AddDragListener(note, { tag = "drag" })
      drag:AddEndListener(note, { tag = "end" })
      drag:OnBeginDrag(d)
      d.position = Engine.Vector2(130, 80)
      drag:OnDrag(d)
      drag:OnEndDrag(d)
      drag:OnPointerDown(d)  -- the press raises Begin too
      click:OnPointerClick(nil)  -- no data: a blank one
      eq(table.concat(seen, " "),
         "down:true:3 up:true:3 click:true:3 begin:true:3 drag:true:3 end:true:3 begin:true:3 click:false:-1",
         "each listener got the script's data")
    )lua");
    EXPECT_EQ(Faults(), "");
}

TEST_F(SurfaceScript, TheNativeBridgeFindsAScriptsHostListenerAndInstancesAreReadOnly) {
    // The managers the script asks for by instance must exist before it runs, so they are added to
    // one object first. The loop at the end of the script also expects instances of ResManager,
    // HttpManager and GCManager, which are not added by name here.
    auto starter = scene.CreateObject("Starter");
    starter->AddComponent<Framework::UILayerManager>();
    starter->AddComponent<Framework::Scheduler>();
    starter->AddComponent<Framework::AudioManager>();
    starter->AddComponent<Tovik::NativeManager>();
    starter->AddComponent<Starter>();
    // FindHostListener gives a zero-based position within one message type, or -1. other is at 0
    // and onLogin with owner at 1; the repeated registration adds nothing, and once other is
    // removed onLogin moves down to 0, so a position is no lasting handle. Type, function and
    // owner must all match, but fixed arguments are not needed for the lookup. The loop walks each
    // dotted path from _G one segment at a time, then checks that writing instance raises an error
    // and leaves the old instance in place.
    Run(R"lua(
      local N = Tovik.NativeManager
      local T = Tovik.NativeMessageType
      local nm = N.instance
      local owner = {}
      local function onLogin(self, payload) end
      local function other() end
      eq(N.FindHostListener(T.WXLoginSuccess, onLogin, owner), -1, "nothing registered")
      nm:AddHostListener(T.WXLoginSuccess, other)
      nm:AddHostListener(T.WXLoginSuccess, onLogin, owner)
      nm:AddHostListener(T.WXLoginSuccess, onLogin, owner)  -- equal: ignored
      eq(N.FindHostListener(T.WXLoginSuccess, other), 0, "the first")
      eq(N.FindHostListener(T.WXLoginSuccess, onLogin, owner), 1, "the second, once")
      eq(N.FindHostListener(T.WXLoginSuccess, onLogin), -1, "another call object is another registration")
      eq(N.FindHostListener(T.Oaid, onLogin, owner), -1, "another type")
      nm:AddHostListener(T.Oaid, onLogin, owner, { "a", "b" })
      eq(N.FindHostListener(T.Oaid, onLogin, owner), 0, "a registration with fixed arguments")
      nm:RemoveHostListener(T.WXLoginSuccess, other)
      eq(N.FindHostListener(T.WXLoginSuccess, onLogin, owner), 0, "after a removal")

      for _, path in ipairs({ "Tovik.NativeManager", "Framework.AudioManager", "Framework.UILayerManager", "Starter",
                              "Framework.ResManager", "Framework.HttpManager", "Framework.GCManager" }) do
        local cls = _G
        for part in path:gmatch("[^.]+") do cls = cls[part] end
        local inst = cls.instance
        expect(inst ~= nil, path .. ": no instance")
        fails(function() cls.instance = nil end, "read-only", path .. ".instance written")
        eq(cls.instance, inst, path .. ": the instance stays")
      end
    )lua");
    EXPECT_EQ(Faults(), "");
}

}  // namespace
}  // namespace surfacetest
