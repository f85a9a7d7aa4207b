-- The home screen: the sky-and-meadow background, the app's title, a welcome line with the
-- child's name, the owl, the star count, and the lessons as tiles: the letters lesson, the
-- stories (locked, greyed by a colour effect) and the parents' corner behind the parental gate.
local UI = require("Lesson.UI")
local Texts = require("Lesson.Texts")
local Assets = require("Lesson.Assets")

local Home = { Name = "Home" }

-- A name typed by a person, made safe inside the rich-text markup.
function Home.Escape(text)
  return (text:gsub("&", "&amp;"):gsub("<", "&lt;"):gsub(">", "&gt;"))
end

local Background = "Assets/Tovik/Res/Open/open_back.png"
local Card = "Assets/Tovik/Res/UI/Textures/dialog_back.png"

-- One lesson tile: a card with a picture and a title; onOpen runs when it is tapped.
local function Tile(parent, name, title, picture, x, onOpen)
  local tile = UI.Picture(parent, name, Card, 300, 330, x, 10, { 64, 64, 64, 64 }, 200)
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
  -- The welcome line, in rich text: the child's name in bold, an inline star, and a link
  -- (underlined, in the lesson's orange) that opens the letters lesson.
  local welcome = UI.Node(root, "Welcome", 900, 50, 0, h / 2 - 135, Framework.RichTextExt)
  local rich = welcome:GetComponent(Framework.RichTextExt)
  rich.fontSize = 30
  rich.color = UI.Ink
  rich.alignment = Engine.TextAnchor.MiddleCenter
  rich:SetSprite("star", Engine.Sprite.FromTexture(Assets.Texture("Assets/Lessons/Letters/Pictures/star.png")))
  rich.text = string.format(Texts.welcome, Home.Escape(app.ChildName()))
  rich:AddLinkListener(function(value, kind)
    app.Say("the welcome line's link " .. kind .. " " .. value)
    if kind == "lesson" then app.Show(value) end
  end)
  -- As wide as its text, so that the link is its right end.
  welcome.transform.sizeDelta = Engine.Vector2(math.ceil(rich.preferredWidth) + 4, 50)
  UI.Label(root, "Stars", string.format(Texts.stars, app.Stars()), 40, 200, 60, -w / 2 + 120, h / 2 - 60,
    Engine.Color(0.95, 0.55, 0.1, 1))

  -- The lessons, on the pages of a paged slider with a tab dot per page (the widget template
  -- TabPage.prefab): drag the pages sideways, or tap a dot. Locked lessons are greyed.
  local pager = Assets.Template("Assets/Tovik/Res/UI/Widgets/TabPage.prefab"):Instantiate(root.transform)
  pager.name = "Lessons"
  pager.transform.anchoredPosition = Engine.Vector2(0, -80)
  pager:GetComponent("Image").color = Engine.Color(1, 1, 1, 0)   -- the meadow shows through; it still takes the drags
  local slider = Framework.HorizonalSliderComponent.Get(pager.transform)
  local function Page(name)
    local page = UI.Node(root, name, 1040, 480, 0, 0)
    slider:AddPage(page.transform):Show()
    return page
  end
  local function Locked(tile)
    Framework.SceneObjectUtil.AddComponent(tile, Framework.UIGrayFilter)
    local _, back = UI.Panel(tile, "LockedBack", Engine.Color(0.1, 0.1, 0.1, 0.6), 150, 50, 0, 40)
    back.raycastTarget = false
    UI.Label(tile, "Locked", Texts.locked, 28, 200, 44, 0, 40, UI.White)
  end
  local first = Page("Page_1")
  Tile(first, "Tile_Letters", Texts.lettersTitle, "Assets/Lessons/Letters/Pictures/sun.png", -340,
    function() app.Show("letters") end)
  Locked(Tile(first, "Tile_Stories", Texts.storiesTitle, "Assets/Lessons/Letters/Pictures/moon.png", 0,
    function() app.Say("the stories are locked") end))
  Tile(first, "Tile_Parents", Texts.parentsTitle, "Assets/Lessons/Letters/Pictures/person.png", 340,
    function()
      -- The parents' corner opens only after a grown-up answers the parental gate.
      Tovik.ParentShopGate.Show(function() app.Show("parents") end, function() app.Say("the gate was closed") end)
    end)
  local second = Page("Page_2")
  Locked(Tile(second, "Tile_Pinyin", Texts.pinyinTitle, "Assets/Lessons/Letters/Pictures/mouth.png", -170,
    function() app.Say("the pinyin lesson is locked") end))
  Locked(Tile(second, "Tile_Count", Texts.countTitle, "Assets/Lessons/Letters/Pictures/mountain.png", 170,
    function() app.Say("the counting lesson is locked") end))
  slider:AddFocusListener(function(index) app.Say("lesson page " .. (index + 1)) end)
  slider:SetSelectIndex(Home.page or 0, true)
  slider:AddFocusListener(function(index) Home.page = index end)
  Home.slider = slider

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
