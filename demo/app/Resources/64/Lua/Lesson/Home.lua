-- The home screen: the sky-and-meadow background, the app's title, a welcome line with the
-- child's name, the owl, the star count, and the lessons as tiles: the letters lesson, the
-- stories (locked, greyed by a colour effect) and the parents' corner behind the parental gate.
local UI = require("Lesson.UI")
local Texts = require("Lesson.Texts")
local Assets = require("Lesson.Assets")

local Home = { Name = "Home" }

local Background = "Assets/Tovik/Res/Open/open_back.png"
local Card = "Assets/Tovik/Res/UI/Textures/dialog_back.png"

-- One lesson tile: a card with a picture and a title; onOpen runs when it is tapped.
local function Tile(parent, name, title, picture, x, onOpen)
  local tile = UI.Picture(parent, name, Card, 300, 330, x, 0, { 64, 64, 64, 64 }, 200)
  local _, image = UI.Picture(tile, "Picture", picture, 200, 200, 0, 40)
  image.raycastTarget = false   -- the tile takes the tap
  UI.Label(tile, "Title", title, 34, 280, 60, 0, -112)
  UI.Pressable(tile, onOpen)
  return tile
end

function Home.Build(root, app)
  local w, h = UI.Size()
  UI.Picture(root, "Background", Background, w, h, 0, 0, { 360, 250, 360, 250 }, 100)
  UI.Label(root, "Title", Texts.appTitle, 56, 800, 80, 0, h / 2 - 70)
  -- The welcome line. (Rich text with a link and an inline sprite takes its place once the
  -- rich-text component is in the shell.)
  UI.Label(root, "Welcome", string.format(Texts.welcome, app.ChildName()), 30, 900, 50, 0, h / 2 - 135)
  UI.Label(root, "Stars", string.format(Texts.stars, app.Stars()), 40, 200, 60, -w / 2 + 120, h / 2 - 60,
    Engine.Color(0.95, 0.55, 0.1, 1))

  -- The lessons. (A paged slider with tabs takes this row once it is in the shell.)
  local lessons = UI.Node(root, "Lessons", 1000, 340, 0, -40)
  Tile(lessons, "Tile_Letters", Texts.lettersTitle, "Assets/Lessons/Letters/Pictures/sun.png", -340,
    function() app.Show("letters") end)
  local stories = Tile(lessons, "Tile_Stories", Texts.storiesTitle, "Assets/Lessons/Letters/Pictures/moon.png", 0,
    function() app.Say("the stories are locked") end)
  Framework.SceneObjectUtil.AddComponent(stories, Framework.UIGrayFilter)      -- locked: grey
  UI.Label(stories, "Locked", Texts.locked, 28, 200, 44, 0, 40, UI.White)
  Tile(lessons, "Tile_Parents", Texts.parentsTitle, "Assets/Lessons/Letters/Pictures/person.png", 340,
    function()
      -- The parents' corner opens only after a grown-up answers the parental gate.
      Tovik.ParentShopGate.Show(function() app.Show("parents") end, function() app.Say("the gate was closed") end)
    end)

  -- The owl, blinking on the meadow; a tap makes it cheer once.
  local owl = Assets.Template("Assets/Lessons/Letters/Owl.prefab"):Instantiate(root.transform)
  owl.transform.anchoredPosition = Engine.Vector2(-w / 2 + 150, -h / 2 + 150)
  local armature = owl.transform:Find("Armature"):GetComponent("Armature")
  local tap = Framework.SceneObjectUtil.AddComponent(owl, NoDrawingRayCast)
  Framework.ClickTrigger.Get(owl.transform):AddClickListener(function()
    armature:FadeIn("cheer", 0.1, 1)
  end)
  armature:AddEventListener(Engine.Skeletal.EventObject.COMPLETE, function() armature:FadeIn("blink", 0.2, 0) end)
  Home.owl = armature
end

return Home
