-- The services tour: the demo's first walk through the shell's services, one step at a time,
-- with a log line for each: configuration files, resource catalogues, assets from bundles, the
-- owl, physics, sounds, a dialog, a small lesson of the engine's own pieces, the shop link behind
-- the parental gate and (when a content server is given in QB_CONTENT_SERVER) the server's
-- version file, a script error made on purpose (its error report goes to the server's /log), an
-- HTTP request and a file download. Every step checks its result; a failed step logs an error
-- and quits with 1, so a run that ends with 0 has shown that all of it works. Main runs it
-- instead of the lesson app when QB_DEMO_TOUR is 1.
local Flow = require("Demo.Flow")
local ContentVersion = require("Demo.ContentVersion")
local Lesson = require("Demo.Lesson")
local Shop = require("Demo.Shop")
local cjson = require("cjson")

local Await, Check = Flow.Await, Flow.Check
local ResManager = Framework.ResManager
local FileUtil = Framework.FileUtil
local Local, Remote = Framework.ResStorageType.Local, Framework.ResStorageType.Remote
local Sync, Async = Framework.ResLoadType.Synchronize, Framework.ResLoadType.Asynchronize

local Demo = { kept = {} }
local function Say(text) Engine.Debug.Log("demo: " .. text) end

-- The child of a transform node named name, one level down.
local function Child(transform, name)
  for i = 0, transform.childCount - 1 do
    local child = transform:GetChild(i)
    if child.gameObject.name == name then return child end
  end
  error("no child " .. name .. " below " .. transform.gameObject.name)
end

-- Loads one resource and waits for its handle; a handle with an error fails the step.
function Demo:Load(url, storage, loadType)
  local res = Await("load " .. url, function(done)
    ResManager.instance:Load(url, storage, function(self, handle) done(handle) end, self, loadType or Async)
  end)
  Check(res.error == nil or res.error == "", "load " .. url .. " failed: " .. tostring(res.error))
  return res
end

-- 1. The configuration files of the app package, read as any remote URL is.
function Demo:ReadConfig()
  local config = self:Load(FileUtil.GetFileUrl("config.txt"), Remote)
  Core.Config.Decode(config:GetText())
  local channel = self:Load(FileUtil.GetFileUrl("channel.txt"), Remote)
  Core.Config.DecodeChannel(channel:GetText())
  Say(string.format("config: env %s, channel %s, content server %s", Core.Config.Env,
    Core.Config.ChannelId, Core.Config.GetHttpServer("content")))
end

-- 2. The catalogues: which bundle holds each asset, which bundles a bundle needs, add-ons.
function Demo:InstallCatalogues()
  local function Catalogue(class, file)
    local data = class()
    data:Decode(self:Load(FileUtil.GetAppFileUrl(file), Remote):GetBytes())
    return data
  end
  local paths = Catalogue(Framework.ResPathData, "Res/assetPathData.bytes")
  local depends = Catalogue(Framework.ResDependData, "Res/dependenciesData.bytes")
  local addons = Catalogue(Framework.AddonPackData, "Res/addonPackageData.bytes")
  Core.ResManagerUtil.ResetBundleSetting(paths, depends, addons)
  local count = 0
  for _ in paths:GetAllDatas():iter() do count = count + 1 end
  Say(string.format("catalogues: %d assets, %d add-on(s)", count, addons:GetAllPackageKey().Count))
end

-- The first screen says which lesson scripts and which assets run: the script version comes
-- from Demo/ContentVersion.lua, the asset version is the text of the board's template in
-- lesson_letters.ab. A resource update replaces either, so a person sees that it landed. The
-- board sits on the Top layer, above the loading screen that Main is handed.
function Demo:ShowVersions()
  local ui = Check(Framework.UILayerManager.instance, "no UI layer manager")
  local res = self:Load("Assets/Lessons/Letters/VersionBoard.prefab", Local, Sync)
  local board = Check(res:GetAsset(), "VersionBoard.prefab has no template"):Instantiate()
  ui:GetLayer(Framework.UILayerName.Top):AddChild(board.transform, false)
  local scriptText = Child(board.transform, "ScriptVersion"):GetComponent("Text")
  scriptText.text = "课程版本 " .. ContentVersion
  local assetText = Child(board.transform, "AssetVersion"):GetComponent("Text")
  res:Retain()
  self.board = res
  Say("versions: " .. scriptText.text .. ", " .. assetText.text)
end

-- 3. Assets from the bundles: handles are shared and counted. Retain what you keep, Release it
-- when done; the garbage pass frees what nobody holds.
function Demo:LoadAssets()
  local words = self:Load("Assets/Lessons/Letters/words.txt", Local, Sync)
  local asset = Check(words:GetAsset(), "words.txt has no text asset")
  local firstLine = Check(asset.text:match("^[^\n]*"), "words.txt is empty")
  Say("text (synchronous): " .. asset.name .. ", done at once: " .. tostring(words.isDone) ..
      ", first line: " .. firstLine)

  local button = self:Load("Assets/Tovik/Res/UI/Textures/button.png", Local, Async)
  local texture = Check(button:GetAsset(), "button.png has no texture")
  Say(string.format("texture (asynchronous): %dx%d", texture.width, texture.height))

  local dialog = self:Load("Assets/Tovik/Res/UI/Modules/CommonView/System/ConfirmView.prefab", Local, Async)
  Say("template (asynchronous): " .. Check(dialog:GetAsset(), "ConfirmView.prefab has no template").name)

  -- The card's bundle (lesson_letters.ab) depends on ui_common.ab: the manager opens that first.
  -- Its owl armature's skeletal data is loaded with it.
  local card = self:Load("Assets/Lessons/Letters/LetterCard.prefab", Local, Sync)
  local template = Check(card:GetAsset(), "LetterCard.prefab has no template")
  Say("template (synchronous, bundle with a dependency): " .. template.name)
  self.cardTemplate = template

  for _, res in ipairs({ words, button, dialog, card }) do
    res:Retain()
    self.kept[#self.kept + 1] = res
  end
  Say("retained " .. #self.kept .. " handles, reference count " .. card.referenceCount)
end

-- The letter card with its owl, on the Top layer: the owl's armature plays "blink" from the
-- template and moves as the skeletal clock advances; a cheer cross-fades in, plays once and
-- reports its completion; then the card goes.
function Demo:ShowOwl()
  local ui = Check(Framework.UILayerManager.instance, "no UI layer manager")
  local card = self.cardTemplate:Instantiate()
  ui:GetLayer(Framework.UILayerName.Top):AddChild(card.transform, false)
  local owl = Check(Child(card.transform, "Owl"), "the card has no owl"):GetComponent("Armature")
  Check(owl and owl.isPlaying and owl.lastAnimationName == "blink", "the owl does not blink")
  local before = owl.currentTime
  for _ = 1, 10 do coroutine.step() end
  Check(owl.currentTime > before, "the owl does not move")
  local cheered = Await("the owl's cheer", function(done)
    owl:AddEventListener(Engine.Skeletal.EventObject.COMPLETE, function(type, e) done(e.animationName) end)
    Check(owl:FadeIn("cheer", 0.1, 1), "the owl has no cheer")
  end)
  Say(string.format("owl: moved from %.2f s of \"blink\", then played \"%s\" once", before, cheered))
  Engine.Object.Destroy(card)
end

-- A letter drops onto a shelf: 2D physics on the fixed steps, its landing heard through
-- Physic2D2Lua, and a lifecycle trigger that tells when the letter starts and when it goes.
function Demo:DropLetter()
  local shelf = Engine.GameObject("Shelf", Engine.BoxCollider2D)
  shelf.transform.position = Engine.Vector3(0, -2, 0)
  shelf:GetComponent(Engine.BoxCollider2D).size = Engine.Vector2(4, 0.5)
  local letter = Engine.GameObject("FallingLetter", Engine.Rigidbody2D, Engine.CircleCollider2D)
  local life = Framework.LifecycleTrigger.Get(letter.transform)
  local started, gone = false, false
  life:AddStartListener(function() started = true end)
  life:AddDestroyListener(function() gone = true end)
  local bridge = Framework.SceneObjectUtil.AddComponent(letter, Framework.Physic2D2Lua)
  local landedOn, at = Await("the letter's landing", function(done)
    bridge.onCollisionEnter2D = function(c) done(c.collider.gameObject.name, c:GetContact(0).point.y) end
  end)
  Check(started, "the letter's start listener did not run")
  Check(landedOn == "Shelf" and math.abs(at + 1.75) < 0.05, "the letter landed on " .. tostring(landedOn) .. " at " .. tostring(at))
  Engine.Object.Destroy(letter)
  Engine.Object.Destroy(shelf)
  coroutine.step()
  Check(gone, "the letter's destroy listener did not run")
  Say(string.format("physics: the letter fell onto the %s at y = %.2f", landedOn, at))
end

-- Sounds through the audio manager: the tune loops on the background-music channel, the lesson's
-- word plays as a sound, and the spoken prompt plays as a warn whose callback runs once it has
-- ended, after its real length.
function Demo:PlaySounds()
  local audio = Check(Framework.AudioManager.instance, "no audio manager")
  local tune = "Assets/Tovik/Res/Audio/Common/bgm-letters.mp3"
  local prompt = "Assets/Tovik/Res/Audio/Common/m-count-0001.mp3"
  audio:PlayBGM(tune)
  local word = Check(audio:PlaySound("Assets/Lessons/Letters/Audio/ren.wav", false), "no sound player")
  local clip = Check(self:Load(prompt, Local, Async):GetAsset(), "the prompt has no clip")
  local started = Engine.Time.realtimeSinceStartup
  local index = -1
  Await("prompt " .. prompt, function(done)
    index = audio:PlayWarn(prompt, function(self) done(self) end, self, false)
  end)
  local heard = Engine.Time.realtimeSinceStartup - started
  Check(index >= 0, "the prompt was refused")
  Check(heard >= clip.length, string.format("the prompt ended after %.2f s of its %.2f s", heard, clip.length))
  Say(string.format("audio: prompt of %.1f s heard to its end, word %s, tune on the music channel",
    clip.length, word:IsPlaying() and "playing" or "played"))
  audio:StopBGM(tune)
end

-- The update dialog's template on the top UI layer: its button gets a pressable-button trigger
-- whose click plays the lesson's word. The script presses it as a tap would; the click comes
-- once the press-and-release animation has ended.
function Demo:ShowDialog()
  local ui = Check(Framework.UILayerManager.instance, "no UI layer manager")
  local res = self:Load("Assets/Tovik/Res/UI/Modules/CommonView/System/ConfirmView.prefab", Local, Async)
  local dialog = res:GetAsset():Instantiate()
  ui:GetLayer(Framework.UILayerName.Warn):AddChild(dialog.transform, false)
  Child(Child(dialog.transform, "Dialog"), "Text"):GetComponent("Text").text = "按一下按钮，听一听“人”的读音。"
  local button = Child(Child(dialog.transform, "Dialog"), "Button")
  local trigger = Framework.ButtonTrigger.Get(button)
  local pressed = Engine.Time.realtimeSinceStartup
  Await("dialog button", function(done)
    trigger:AddClickListener(function()
      Framework.AudioManager.instance:PlaySound("Assets/Lessons/Letters/Audio/ren.wav", false)
      done(true)
    end)
    trigger:OnPointerDown(nil)
    trigger:OnPointerUp(nil)
    trigger:OnPointerClick(nil)
  end)
  local waited = Engine.Time.realtimeSinceStartup - pressed
  Check(waited >= 0.15, string.format("the click came after %.2f s, before the animation ended", waited))
  Say(string.format("ui: %s on layer Warn of a %dx%d canvas, its button clicked after the press animation",
    dialog.name, ui.width, ui.height))
  dialog:SetActive(false)
end

-- A lesson of the engine's own pieces: objects made by script, a tinted sprite, components
-- added by class, a word spoken on a tap (Demo/Lesson.lua).
function Demo:PlayLesson()
  Lesson.Run(function(path) return self:Load(path, Local, Async) end, Say)
end

-- The shop link behind the parental gate (Demo/Shop.lua).
function Demo:VisitShop()
  Shop.Run(Say)
end

-- The content server's address: QB_CONTENT_SERVER wins over config.txt's "content" server.
-- Configured URLs keep their path and move to that server.
function Demo:ServerUrl(url)
  return self.server .. url:gsub("^https?://[^/]+", "")
end

local function MajorMinorPatch(text)
  local a, b, c = text:match("^(%d+)%.(%d+)%.(%d+)")
  Check(a, "not a version: " .. tostring(text))
  return { tonumber(a), tonumber(b), tonumber(c) }
end

local function IsNewer(v1, v2)
  local a, b = MajorMinorPatch(v1), MajorMinorPatch(v2)
  for i = 1, 3 do
    if a[i] ~= b[i] then return a[i] > b[i] end
  end
  return false
end

-- 4. The server's version file against the app package's own.
function Demo:CheckVersion()
  local app = cjson.decode(self:Load(FileUtil.GetAppFileUrl("version.txt"), Remote):GetText())
  local url = self:ServerUrl(Core.Config.GetUrl("appVersionFile"))
  local server = cjson.decode(self:Load(url, Remote):GetText())
  Check(type(server.resVersions) == "table", "version file without resVersions")
  local updates = {}
  for _, entry in ipairs(server.resVersions) do
    local record = Framework.ResVersion()
    record.version, record.url, record.md5, record.size = entry.version, entry.url, entry.md5, entry.size
    record.forceUpdate = entry.forceUpdate == true
    updates[#updates + 1] = record
  end
  self.update = Check(updates[#updates], "the version file lists no update")
  self.updateUrl = self:ServerUrl(server.resUrl):gsub("/+$", "") .. "/" .. self.update.url
  Say(string.format("version: app %s, server %s (%s), newest update %s", app.version, server.version,
    IsNewer(server.version, app.version) and "newer" or "not newer", self.update.version))
end

-- A script error, the way a lesson could make one: a listener of a host message reads a field of
-- nil. The shell logs it with its traceback, and the error report goes to the log server
-- ("logHttpServer"), where quillbay serve prints it and keeps it in logs/reports.jsonl.
function Demo:ScriptError()
  local native = Tovik.NativeManager.instance
  native:AddListener(Tovik.NativeMessageType.TovikStatOnEvent, function(payload)
    Say("a listener of message 60 (" .. tostring(payload) .. ") reads a field of nil, on purpose")
    local lesson = nil
    return lesson.title
  end)
  native:NativeSendMessage("60$demo-error")
  Tovik.BaiduStatManager.instance:OnEvent("demo_script_error", "on purpose")
  local report = Tovik.ErrorHandler.instance
  Check(report.data:find("attempt to index", 1, true), "the script error was not reported: " .. tostring(report.data))
  Say("error report " .. report.id .. " sent to " .. Core.Config.GetHttpServer("logHttpServer"))
end

-- 5. A JSON request to the server's /echo, which answers with what it received.
function Demo:Echo()
  local request = Framework.HttpRequest_JsonData(self:ServerUrl(Core.Config.GetUrl("echo")))
  request:AddParameter("lesson", "letters")
  request:AddParameter("word", "读书")
  local response = Await("POST /echo", function(done)
    Framework.HttpManager.instance:Request(request, done)
  end)
  Check(response.error == nil or response.error == "", "POST /echo failed: " .. tostring(response.error))
  local echo = cjson.decode(response.text)
  local sent = cjson.decode(echo.body)
  Check(echo.method == "POST" and sent.lesson == "letters" and sent.word == "读书",
    "the echo does not match: " .. response.text)
  Say("http: POST " .. echo.path .. " echoed " .. echo.body)
end

-- 6. The newest update's file, downloaded and checked against the version file's MD5 and size.
function Demo:Download()
  local data, err = Await("download " .. self.updateUrl, function(done)
    Framework.RemoteFileLoader(self.updateUrl,
      function(_, bytes) done(bytes) end,
      function(_, message) done(nil, message) end, self):Load()
  end)
  Check(data, "download failed: " .. tostring(err))
  local md5 = Framework.MD5Util.Hash(data)
  Check(md5 == self.update.md5 and #data == self.update.size,
    string.format("download: md5 %s size %d, expected %s size %d", md5, #data, self.update.md5, self.update.size))
  Say(string.format("download: %s, %d bytes, md5 %s matches", self.update.url, #data, md5))
end

-- 7. Release the kept handles and run the resource garbage pass.
function Demo:CollectGarbage()
  for _, res in ipairs(self.kept) do res:Release() end
  self.kept = {}
  if self.board then self.board:Release() end
  self.board = nil
  local freed = Await("garbage pass", function(done)
    Framework.GCManager.instance:GC(function() done(true) end)
  end)
  Say("garbage pass done: " .. tostring(freed))
end

function Demo:Run()
  self:ReadConfig()
  self:InstallCatalogues()
  self:ShowVersions()
  self:LoadAssets()
  self:ShowOwl()
  self:DropLetter()
  self:PlaySounds()
  self:ShowDialog()
  self:PlayLesson()
  self:VisitShop()
  self.server = os.getenv("QB_CONTENT_SERVER")
  if self.server and self.server ~= "" then
    self.server = self.server:gsub("/+$", "")
    Say("content server " .. self.server .. " (QB_CONTENT_SERVER)")
    self:CheckVersion()
    self:ScriptError()
    self:Echo()
    self:Download()
  else
    Say("no QB_CONTENT_SERVER: skipping the version check, the HTTP request and the download")
  end
  self:CollectGarbage()
end

-- Runs the tour in a routine, so that each step can wait for its answer across frames, and
-- quits with 0 when every step passed, 1 otherwise.
function Demo.Start()
  coroutine.start(function()
    local ok, err = xpcall(function() Demo:Run() end, debug.traceback)
    if ok then
      Engine.Debug.Log("goodbye")
      Engine.Application.Quit(0)
    else
      Engine.Debug.LogError("demo failed: " .. tostring(err))
      Engine.Application.Quit(1)
    end
  end)
end

return Demo
