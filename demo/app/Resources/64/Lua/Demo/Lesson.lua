-- A small lesson made of the engine's own pieces, as content writes it: a letter card in the
-- scene (a sprite tinted in the lesson's colour, with a text mesh for the letter), the word's
-- voice on an audio source of the card, and an invisible tap area on the UI with a click
-- trigger, both added by class. A tap on the area speaks the word; when the voice has ended
-- the card and the area are destroyed, at the end of that frame.
local Flow = require("Demo.Flow")
local Check = Flow.Check

local Lesson = {}

-- load(path) returns the loaded handle of an asset; say(text) logs a line of the demo.
function Lesson.Run(load, say)
  local ui = Check(Framework.UILayerManager.instance, "no UI layer manager")
  -- The loading screen covers the scene: the lesson puts it aside while it runs.
  local view = ui:GetLayer(Framework.UILayerName.View):GetTransform().gameObject
  view:SetActive(false)

  -- The card: a sprite of the button picture, tinted orange, drawn in the lesson's layer.
  local card = Engine.GameObject("LetterCard", Engine.SpriteRenderer, Engine.TextMesh)
  local sprite = card:GetComponent(Engine.SpriteRenderer)
  sprite.sprite = Engine.Sprite.FromTexture(Check(load("Assets/Tovik/Res/UI/Textures/button.png"):GetAsset(),
    "button.png has no texture"))
  sprite.color = Engine.Color(1, 0.6, 0.2, 1)
  sprite.sortingOrder = 1
  local letter = card:GetComponent(Engine.TextMesh)
  letter.text = "人"
  letter.fontSize = 64
  letter.anchor = Engine.TextAnchor.MiddleCenter
  Framework.ColorUtil.SetColor(letter, 0.2, 0.2, 0.6, 1)

  -- The word's voice, on the card itself.
  local voice = Framework.SceneObjectUtil.AddComponent(card, Engine.AudioSource)
  voice.clip = Check(load("Assets/Lessons/Letters/Audio/ren.wav"):GetAsset(), "ren.wav has no clip")
  voice.volume = 0.8

  -- The tap area: a UI object in the middle of the Top layer, 200 units square, that draws
  -- nothing and takes the pointer; its click trigger speaks the word.
  local area = Engine.GameObject("TapArea", Engine.RectTransform, NoDrawingRayCast)
  ui:GetLayer(Framework.UILayerName.Top):AddChild(area.transform, false)
  area.transform.sizeDelta = Engine.Vector2(200, 200)
  local tap = Framework.SceneObjectUtil.AddComponent(area, Framework.ClickTrigger)
  local taps = 0
  tap:AddClickListener(function(data)        -- no call object: the event data comes first
    taps = taps + 1
    voice:Play()
  end)

  -- A tap in the middle of the screen, through the event system as a finger gives it.
  local x, y = Engine.Screen.width / 2, Engine.Screen.height / 2
  Check(Engine.EventSystem.RaycastObject(x, y) == area, "the tap area is not under the middle of the screen")
  local events = Check(Engine.EventSystem.current, "no event system")
  events:PointerDown(0, x, y)
  events:PointerUp(0, x, y)
  Check(taps == 1 and voice.isPlaying, "the tap did not start the voice")

  -- The voice plays for the clip's real length on the clock.
  local started = Engine.Time.realtimeSinceStartup
  local frames = 0
  while voice.isPlaying and frames < Flow.MaxFrames do
    coroutine.step()
    frames = frames + 1
  end
  local heard = Engine.Time.realtimeSinceStartup - started
  Check(not voice.isPlaying, "the voice did not end")
  Check(heard >= voice.clip.length, string.format("the voice ended after %.2f s of %.2f s", heard, voice.clip.length))
  local tint = sprite.color

  view:SetActive(true)

  -- Destroyed at the end of the frame: still there until then.
  Engine.Object.Destroy(card)
  Engine.Object.Destroy(area)
  Check(Engine.GameObject.Find("LetterCard") == card, "the card went before the frame ended")
  coroutine.step()
  Check(Engine.GameObject.Find("LetterCard") == nil and Engine.GameObject.Find("TapArea") == nil,
    "the card and the tap area are still there")
  say(string.format("lesson: card tinted (%.1f, %.1f, %.1f), tapped %d time(s), word spoken for %.1f s, card gone",
    tint.r, tint.g, tint.b, taps, heard))
end

return Lesson
