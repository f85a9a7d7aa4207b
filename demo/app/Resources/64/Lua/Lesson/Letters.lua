-- The letters lesson. Five letter cards lie at the bottom; a tap on a card speaks its word, and
-- a card dragged onto the picture above is judged by the 2D trigger contact between the two:
-- the right card flies into the picture with a cheer and a star (kept in the settings store),
-- a wrong one shakes and slides back to its place. Each round shows the picture of another word.
--
-- The characters, their words and pictures come from the lesson's data (letters.json in the
-- lesson's bundle); the texts from Lesson/Texts.lua. Both can change with a resource update.
local UI = require("Lesson.UI")
local Texts = require("Lesson.Texts")
local Assets = require("Lesson.Assets")

local Letters = { Name = "Letters" }

local Audio = "Assets/Lessons/Letters/Audio/"
local Card = "Assets/Tovik/Res/UI/Textures/dialog_back.png"
local CardWidth, CardHeight = 170, 200
-- A pointer that moved less than this (canvas units) between press and release tapped the card.
local TapSlop = 12

local function Play(path) return Framework.AudioManager.instance:PlaySound(path, false) end

-- The screen position of a pointer event, in the units of the node's parent.
local function LocalPoint(node, data)
  local canvas = node:GetComponentInParent(Engine.Canvas)
  return Engine.RectTransformUtility.ScreenPointToLocalPointInRectangle(node.transform.parent, data.position,
    canvas and canvas.worldCamera)
end

-- A shake: the node swings left and right around x and ends where it began.
local function Shake(node, x, y, done)
  local seq = Engine.Tweens.Sequence()
  for _, dx in ipairs({ -24, 24, -16, 16, 0 }) do
    seq:Append(Engine.Tweens.LocalMove(node.transform, Engine.Vector3(x + dx, y, 0), 0.05))
  end
  seq:SetTarget(node)
  if done then seq:OnComplete(done) end
  return seq
end

function Letters.Build(root, app)
  Letters.app = app
  local data = Assets.Json("Assets/Lessons/Letters/letters.json")
  Letters.characters = {}
  for i, entry in ipairs(data.characters) do
    if entry.picture and entry.sound then Letters.characters[#Letters.characters + 1] = entry end
  end
  local w, h = UI.Size()
  UI.Panel(root, "Background", Engine.Color(0.83, 0.93, 1, 1), w, h, 0, 0)
  UI.Panel(root, "Ground", Engine.Color(0.62, 0.84, 0.45, 1), w, 260, 0, -h / 2 + 130)
  UI.Label(root, "Title", Texts.lettersTitle, 48, 700, 70, 0, h / 2 - 60)
  UI.Label(root, "Hint", Texts.lettersHint, 26, 900, 40, 0, h / 2 - 115)
  Letters.stars = select(2, UI.Label(root, "Stars", string.format(Texts.stars, app.Stars()), 40, 200, 60,
    w / 2 - 120, h / 2 - 60, Engine.Color(0.95, 0.55, 0.1, 1)))
  UI.Button(root, "Btn_Back", Texts.back, 160, 70, -w / 2 + 110, h / 2 - 60, function() app.Show("home") end, true)
  Letters.feedback = select(2, UI.Label(root, "Feedback", "", 44, 400, 60, 360, 60))

  -- The picture the cards are dragged onto: a static 2D trigger the size of the picture.
  Letters.target = UI.Node(root, "Target", 240, 240, 0, 60, Engine.Image, Engine.BoxCollider2D)
  local zone = Letters.target:GetComponent(Engine.BoxCollider2D)
  zone.size = Engine.Vector2(200, 200)
  zone.isTrigger = true

  Letters.cards = {}
  local count = #Letters.characters
  for i, entry in ipairs(Letters.characters) do
    local x = (i - (count + 1) / 2) * (CardWidth + 40)
    Letters.cards[i] = Letters.MakeCard(root, entry, x, -h / 2 + 140)
  end
  Letters.round = 0
  Letters.NextRound()
end

-- A letter card: the card picture with the character and its pinyin, a drag trigger that
-- carries it, and a kinematic 2D body with a trigger collider whose contacts with the picture
-- say where it lies.
function Letters.MakeCard(root, entry, x, y)
  local node = UI.Picture(root, "Card_" .. entry.char, Card, CardWidth, CardHeight, x, y, { 64, 64, 64, 64 }, 200)
  UI.Label(node, "Char", entry.char, 96, CardWidth, 120, 0, 22)
  UI.Label(node, "Pinyin", entry.pinyin, 28, CardWidth, 40, 0, -66)
  local card = { node = node, entry = entry, home = Engine.Vector2(x, y), over = false, busy = false }

  local body = Framework.SceneObjectUtil.AddComponent(node, Engine.Rigidbody2D)
  body.bodyType = Engine.RigidbodyType2D.Kinematic
  local shape = Framework.SceneObjectUtil.AddComponent(node, Engine.BoxCollider2D)
  shape.size = Engine.Vector2(CardWidth * 0.6, CardHeight * 0.6)
  shape.isTrigger = true
  local contacts = Framework.SceneObjectUtil.AddComponent(node, Framework.Physic2D2Lua)
  contacts.onTriggerEnter2D = function(other) if other.gameObject == Letters.target then card.over = true end end
  contacts.onTriggerExit2D = function(other) if other.gameObject == Letters.target then card.over = false end end

  local drag = Framework.DragTrigger.Get(node.transform)
  local grab, start
  drag:AddBeginListener(function(data)
    if card.busy then return end
    start = LocalPoint(node, data)
    grab = node.transform.anchoredPosition
    node.transform:SetAsLastSibling()
    Engine.Tweens.Scale(node.transform, Engine.Vector3(1.1, 1.1, 1), 0.08)
  end)
  drag:AddDragListener(function(data)
    if not start then return end
    local at = LocalPoint(node, data)
    if at then node.transform.anchoredPosition = Engine.Vector2(grab.x + at.x - start.x, grab.y + at.y - start.y) end
  end)
  drag:AddEndListener(function(data)
    if not start then return end
    local at = LocalPoint(node, data) or start
    local moved = math.sqrt((at.x - start.x) ^ 2 + (at.y - start.y) ^ 2)
    start = nil
    Engine.Tweens.Scale(node.transform, Engine.Vector3(1, 1, 1), 0.08)
    if moved < TapSlop then
      node.transform.anchoredPosition = grab
      Letters.Speak(card)
    else
      Letters.Drop(card)
    end
  end)
  return card
end

function Letters.Speak(card)
  Play(Audio .. card.entry.sound)
  Letters.app.Say("spoke " .. card.entry.char .. " " .. card.entry.pinyin)
end

-- A card let go: over the picture it is judged, elsewhere it slides back.
function Letters.Drop(card)
  local back = function()
    Engine.Tweens.LocalMove(card.node.transform, Engine.Vector3(card.home.x, card.home.y, 0), 0.25):SetTarget(card.node)
  end
  if not card.over then back(); return end
  card.busy = true
  if card.entry == Letters.answer then
    Play(Audio .. "right.mp3")
    local stars = Letters.app.AddStar()
    Letters.stars.text = string.format(Texts.stars, stars)
    Letters.feedback.text = Texts.right
    Letters.feedback.color = Engine.Color(0.2, 0.6, 0.2, 1)
    Letters.app.Say(string.format("right: %s on the %s, %d stars", card.entry.char, card.entry.meaning, stars))
    local seq = Engine.Tweens.Sequence()
    seq:Append(Engine.Tweens.LocalMove(card.node.transform, Engine.Vector3(0, 60, 0), 0.2))
    seq:Append(Engine.Tweens.Scale(card.node.transform, Engine.Vector3(1.3, 1.3, 1), 0.15))
    seq:Append(Engine.Tweens.Scale(card.node.transform, Engine.Vector3(1, 1, 1), 0.15))
    seq:AppendInterval(0.4)
    seq:Append(Engine.Tweens.LocalMove(card.node.transform, Engine.Vector3(card.home.x, card.home.y, 0), 0.3))
    seq:SetTarget(card.node)
    seq:OnComplete(function()
      card.busy = false
      Letters.NextRound()
    end)
  else
    Play(Audio .. "wrong.mp3")
    Letters.feedback.text = Texts.wrong
    Letters.feedback.color = Engine.Color(0.85, 0.3, 0.2, 1)
    Letters.app.Say(string.format("wrong: %s is not the %s", card.entry.char, Letters.answer.meaning))
    local at = card.node.transform.anchoredPosition
    Shake(card.node, at.x, at.y, function()
      card.busy = false
      back()
    end)
  end
end

-- The next word: its picture in the target; the target is named after the word's character,
-- so a walkthrough (or a test) can tell which card belongs there, as a child sees it.
function Letters.NextRound()
  Letters.round = Letters.round + 1
  local entry = Letters.characters[(Letters.round - 1) % #Letters.characters + 1]
  Letters.answer = entry
  local image = Letters.target:GetComponent("Image")
  image.sprite = Engine.Sprite.FromTexture(Assets.Texture("Assets/Lessons/Letters/Pictures/" .. entry.picture))
  Letters.target.name = "Target_" .. entry.char
  Letters.app.Say(string.format("round %d: the %s (%s)", Letters.round, entry.meaning, entry.char))
end

function Letters.Leave()
  Letters.cards = {}
end

return Letters
