-- The demo app's entry script. The shell runs this file, then calls Main(splash, resource,
-- progress) with the loading screen it showed. Main hides the loading bar and starts the
-- lesson app (Lesson/App.lua and its screens: home, the letters lesson, the parents' corner),
-- which runs until the window closes or the child quits from the home screen. With
-- QB_DEMO_TOUR=1 it runs the services tour instead (Demo/Tour.lua), which walks through the
-- shell's services step by step and quits.
local Greeting = require("Demo.Greeting")
local Flow = require("Demo.Flow")

local frames = 0
local app = nil

-- The loading screen at the hand-over: the start is done, so its bar (whose last steps the
-- shell may still be animating towards the fraction it reached) goes, and its line says the app
-- is ready.
local function FinishLoading(splash)
  if not splash then return end
  for _, name in ipairs({ "Bitmap 2_1", "Img_Progress", "Bitmap 4_1", "Txt_Progress" }) do
    local part = splash.transform:Find(name)
    if part then part.gameObject:SetActive(false) end
  end
  local line = splash.transform:Find("Txt_Content")
  if line then
    line.gameObject:SetActive(true)
    line:GetComponent("Text").text = "准备好了"
  end
end

local function StartLessons(splash)
  app = require("Lesson.App")
  -- Which lesson scripts and assets run: a resource update replaces either. The parents'
  -- corner shows the board; the log says it at once.
  local versions = app.Versions()
  Engine.Debug.Log("demo: versions: " .. versions.script .. ", " .. versions.assets)
  app.Register("home", require("Lesson.Home"))
  app.Register("letters", require("Lesson.Letters"))
  app.Register("parents", require("Lesson.Parents"))
  app.Show("home")
  -- The home screen lies on the Base layer, below the loading screen: the loading screen goes.
  if splash then splash:SetActive(false) end
  Framework.AudioManager.instance:PlayBGM("Assets/Tovik/Res/Audio/Common/bgm-letters.mp3")
end

function Main(splash, resourceSplash, loadingPercent)
  Engine.Debug.Log(Greeting.Hello(splash and splash.name or "nobody"))

  -- The launch counter survives restarts: it lives in the persistent settings store.
  local launches = Engine.Settings.GetInt("demo.launches", 0) + 1
  Engine.Settings.SetInt("demo.launches", launches)
  Engine.Settings.Save()
  Engine.Debug.Log("launch number " .. launches)

  -- A note in the app's persistent storage.
  local note = Framework.FileUtil.GetLocalShareFilePath("demo/last-launch.txt")
  Framework.FileUtil.SaveFile(note, Greeting.Note(launches))

  FinishLoading(splash)
  if os.getenv("QB_DEMO_TOUR") == "1" then
    require("Demo.Tour").Start()
  else
    StartLessons(splash)
  end
end

function Update(deltaTime, unscaledDeltaTime)
  frames = frames + 1
  Flow.Pace()
  if app then app.Update() end
end

function OnApplicationPause()
  Engine.Debug.Log("paused")
end

function OnApplicationResume()
  Engine.Debug.Log("resumed")
end

function OnApplicationQuit()
  Engine.Debug.Log("quit after " .. frames .. " frames")
end
