-- The lesson app: one screen at a time on the Base UI layer (home, the letters lesson, the
-- parents' corner), the Escape (back) key, and the question before quitting. Each screen is a
-- module with Build(root, app) and, optionally, Leave() and Update().
local UI = require("Lesson.UI")
local Texts = require("Lesson.Texts")
local Assets = require("Lesson.Assets")

local App = { screens = {}, current = nil, name = nil }

function App.Say(text) Engine.Debug.Log("lesson: " .. text) end

function App.Register(name, module) App.screens[name] = module end

-- Shows a screen: the one before goes (its Leave runs), the new one is built under a fresh root
-- object named after it ("Home", "Letters", "Parents").
function App.Show(name)
  local module = assert(App.screens[name], "no screen " .. tostring(name))
  if App.current and App.current.Leave then App.current.Leave() end
  if App.root then Engine.Object.Destroy(App.root) end
  local layer = Framework.UILayerManager.instance:GetLayer(Framework.UILayerName.Base)
  App.root = UI.Fill(layer:GetTransform(), module.Name or name)
  App.current, App.name = module, name
  module.Build(App.root, App)
  App.Say("screen " .. name)
end

-- The question before quitting, the app package's select dialog on the Warn layer.
function App.AskQuit()
  if App.dialog then return end
  local dialog = Assets.Template("Assets/Tovik/Res/View/System/SelectView.prefab"):Instantiate()
  Framework.UILayerManager.instance:GetLayer(Framework.UILayerName.Warn):AddChild(dialog.transform, false)
  dialog.name = "QuitDialog"
  local box = dialog.transform:Find("Dialog")
  box:Find("Txt_Title"):GetComponent("Text").text = Texts.quitTitle
  box:Find("Text"):GetComponent("Text").text = Texts.quitText
  App.dialog = dialog
  local function Close() Engine.Object.Destroy(dialog); App.dialog = nil end
  Framework.ButtonTrigger.Get(box:Find("Btn_Confirm")):AddClickListener(function()
    App.Say("goodbye")
    Engine.Settings.Save()
    Engine.Application.Quit(0)
  end)
  Framework.ButtonTrigger.Get(box:Find("Btn_Cancel")):AddClickListener(function()
    App.Say("staying")
    Close()
  end)
  App.Say("asks before quitting")
end

-- Escape: on the home screen it asks before quitting (a second Escape keeps the app), on the
-- other screens it goes home.
function App.Update()
  if Engine.Input.GetKeyDown("escape") and not Tovik.ParentShopGate.IsOpen then
    if App.dialog then
      Engine.Object.Destroy(App.dialog)
      App.dialog = nil
    elseif App.name == "home" then
      App.AskQuit()
    else
      App.Show("home")
    end
  end
  if App.current and App.current.Update then App.current.Update() end
end

-- The stars the child has earned, kept in the settings store (they survive restarts).
function App.Stars() return Engine.Settings.GetInt("lesson.stars", 0) end
function App.AddStar()
  local stars = App.Stars() + 1
  Engine.Settings.SetInt("lesson.stars", stars)
  Engine.Settings.Save()
  return stars
end

-- The version board: the script version (Demo/ContentVersion.lua) and the asset version (the
-- text of the board's template in the lesson's bundle), each replaced by resource updates.
function App.VersionBoard(parent)
  local board = Assets.Template("Assets/Lessons/Letters/VersionBoard.prefab"):Instantiate(UI.TransformOf(parent))
  board.transform:Find("ScriptVersion"):GetComponent("Text").text = "课程版本 " .. require("Demo.ContentVersion")
  return board
end

function App.Versions()
  local board = App.VersionBoard(Framework.UILayerManager.instance:GetLayer(Framework.UILayerName.Base):GetTransform())
  local versions = {
    script = board.transform:Find("ScriptVersion"):GetComponent("Text").text,
    assets = board.transform:Find("AssetVersion"):GetComponent("Text").text,
  }
  Engine.Object.Destroy(board)
  return versions
end

function App.ChildName()
  local name = Engine.Settings.GetString("lesson.child", "")
  if name == "" then return Texts.childDefault end
  return name
end

return App
