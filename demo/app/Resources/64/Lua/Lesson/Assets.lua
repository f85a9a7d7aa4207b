-- The lesson's assets, loaded from the bundles through the resource manager. A handle is
-- loaded once, retained while the app runs (so the garbage pass leaves it), and shared by every
-- screen that shows it.
local Assets = { handles = {} }

local ResManager = Framework.ResManager
local Local = Framework.ResStorageType.Local
local Sync = Framework.ResLoadType.Synchronize

-- The loaded handle of an asset path; a missing asset is an error naming it.
function Assets.Load(path)
  local res = Assets.handles[path]
  if res then return res end
  ResManager.instance:Load(path, Local, function(_, handle) res = handle end, Assets, Sync)
  if not res or (res.error and res.error ~= "") then
    error("asset " .. path .. " did not load: " .. tostring(res and res.error), 2)
  end
  res:Retain()
  Assets.handles[path] = res
  return res
end

function Assets.Texture(path) return Assets.Load(path):GetAsset() end
function Assets.Template(path) return Assets.Load(path):GetAsset() end
function Assets.Json(path) return require("cjson").decode(Assets.Load(path):GetAsset().text) end

return Assets
