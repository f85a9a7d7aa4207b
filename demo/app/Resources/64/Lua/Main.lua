-- The demo app's entry script. The shell runs this file, then calls Main(splash, resource,
-- progress). It greets, shows a few services of the shell, counts its launches in the
-- persistent settings, runs a routine on the frame clock and quits after three seconds.
local Greeting = require("Demo.Greeting")
local cjson = require("cjson")

local QuitAfterSeconds = 3
local frames = 0

function Main(splash, resourceSplash, loadingPercent)
  Engine.Debug.Log(Greeting.Hello(splash and splash.name or "nobody"))
  Engine.Debug.Log(string.format("screen %dx%d at %d frames per second, loading at %d%%",
    Core.Config.PreferResolutionWidth, Core.Config.PreferResolutionHeight,
    Core.Config.TargetFrameRate, loadingPercent * 100))

  -- The launch counter survives restarts: it lives in the persistent settings store.
  local launches = Engine.Settings.GetInt("demo.launches", 0) + 1
  Engine.Settings.SetInt("demo.launches", launches)
  Engine.Settings.Save()
  Engine.Debug.Log("launch number " .. launches)

  -- A resource update record, written as JSON with cjson.
  local update = Framework.ResVersion()
  update.version = "1.0.1"
  update.url = "res_1.0.1.zip"
  update.md5 = Framework.MD5Util.Hash("demo archive")
  update.size = 1048576
  Engine.Debug.Log("update record " .. cjson.encode({
    version = update.version, url = update.url, md5 = update.md5, size = update.size,
  }))

  -- A note in the app's persistent storage, read back through the file utilities.
  local note = Framework.FileUtil.GetLocalShareFilePath("demo/last-launch.txt")
  Framework.FileUtil.SaveFile(note, Greeting.Note(launches))
  Engine.Debug.Log("wrote " .. note .. ": " .. tostring(Framework.FileUtil.ExistsFile(note)))

  coroutine.start(function()
    for second = 1, QuitAfterSeconds do
      coroutine.wait(1)
      Engine.Debug.Log(string.format("%d s (%d frames)", second, frames))
    end
    Engine.Debug.Log("goodbye")
    Engine.Application.Quit(0)
  end)
end

function Update(deltaTime, unscaledDeltaTime)
  frames = frames + 1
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
