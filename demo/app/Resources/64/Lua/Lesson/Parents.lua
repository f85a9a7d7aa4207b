-- The parents' corner, opened from the home screen through the parental gate: the child's
-- birthday, the child's name (the home screen greets the child with it), and the shop link,
-- which the shell opens only behind the gate again, through the host's web-page service.
-- Both settings live in the settings store.
local UI = require("Lesson.UI")
local Texts = require("Lesson.Texts")
local Assets = require("Lesson.Assets")

local Parents = { Name = "Parents" }

Parents.ShopUrl = "https://shop.quillbay.example/mall/letters"

local Panel = "Assets/Tovik/Res/UI/Textures/dialog_back.png"

local function Row(root, name, title, y)
  local row = UI.Node(root, name, 900, 120, 0, y)
  UI.Label(row, "Label", title, 32, 260, 60, -320, 0, UI.Ink, Engine.TextAnchor.MiddleRight)
  return row
end

function Parents.Build(root, app)
  local w, h = UI.Size()
  UI.Panel(root, "Background", Engine.Color(0.96, 0.93, 0.86, 1), w, h, 0, 0)
  UI.Picture(root, "Panel", Panel, 1000, 480, 0, -10, { 64, 64, 64, 64 }, 200)
  UI.Label(root, "Title", Texts.parentsTitle, 48, 600, 70, 0, h / 2 - 60)
  UI.Button(root, "Btn_Back", Texts.back, 160, 70, -w / 2 + 110, h / 2 - 60, function() app.Show("home") end, true)

  -- The birthday, set with the date picker's three wheels (the widget template in
  -- ui_common.ab); kept once the wheels come to rest on a new date.
  local birthday = Row(root, "Birthday", "生日", 120)
  local node = Assets.Template("Assets/Tovik/Res/UI/Widgets/DateTimePicker.prefab"):Instantiate(birthday.transform)
  node.transform.anchoredPosition = Engine.Vector2(80, 0)
  node.transform.localScale = Engine.Vector3(0.8, 0.8, 1)
  local picker = Framework.DateTimePicker.Get(node.transform)
  local y, m, d = Engine.Settings.GetString("lesson.birthday", "2019-06-01"):match("^(%d+)-(%d+)-(%d+)$")
  picker:SetDate(tonumber(y) or 2019, tonumber(m) or 6, tonumber(d) or 1)
  picker:AddDateChangedListener(function(year, month, day)
    local date = string.format("%04d-%02d-%02d", year, month, day)
    Engine.Settings.SetString("lesson.birthday", date)
    Engine.Settings.Save()
    app.Say("the birthday is " .. date)
  end)

  -- The child's name, typed into a text field (the home screen greets the child with it). It is
  -- kept when typing ends: enter, or a tap elsewhere.
  local name = Row(root, "ChildName", "孩子的名字", -20)
  local node = Assets.Template("Assets/Tovik/Res/UI/Widgets/NameField.prefab"):Instantiate(name.transform)
  node.transform.anchoredPosition = Engine.Vector2(80, 0)
  node.transform.sizeDelta = Engine.Vector2(360, 72)
  local field = node:GetComponent("InputField")
  field:SetTextWithoutNotify(Engine.Settings.GetString("lesson.child", ""))
  field.onEndEdit:AddListener(function(text)
    Engine.Settings.SetString("lesson.child", text)
    Engine.Settings.Save()
    app.Say("the child's name is " .. (text ~= "" and text or "not given"))
  end)
  -- While the field has the focus the on-screen keyboard covers the bottom of the screen: the
  -- adjuster lifts the whole corner so that the field stays above it, and puts it back after.
  Framework.TouchKeyboardAdjuster.Get(node.transform, root.transform)

  -- Which lesson scripts and assets run, for the grown-ups (resource updates change both).
  local board = app.VersionBoard(root)
  board.transform.anchorMin = Engine.Vector2(0, 0)
  board.transform.anchorMax = Engine.Vector2(0, 0)
  board.transform.pivot = Engine.Vector2(0, 0)
  board.transform.anchoredPosition = Engine.Vector2(24, 4)

  -- The shop: the shell asks the gate's question again before the page opens.
  UI.Button(root, "Btn_Shop", "商店 shop", 260, 84, 0, -170, function()
    app.Say("the shop link asks for " .. Parents.ShopUrl)
    Tovik.NativeManager.instance:ShowShopWebView(Parents.ShopUrl, "商店")
  end)
end

return Parents
