// The classes the app registers for its scripts, walked from a script over one table: every
// class is at its module path, the constructible ones construct, and every member the table
// names is there (functions callable on the class, properties readable on an instance or on
// the class, read/write properties writable). Classes of subsystems that are not built yet are
// listed in `toCome`; a class on that list that is registered is walked all the same, and the
// test says that it can leave the list.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <lua.hpp>

#include "app/ScriptBindings.h"
#include "engine/core/AppFolders.h"
#include "engine/log/Log.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "engine/script/Stack.h"
#include "engine/store/Settings.h"
#include "shell/audio/AudioManager.h"
#include "shell/core/Scheduler.h"
#include "shell/native/NativeManager.h"
#include "shell/start/Starter.h"
#include "shell/ui/UILayerManager.h"
#include "tests/support/TempDir.h"

namespace {

// Returns three strings: the faults one per line, then the pending and the leaving names, each
// sorted and joined by spaces. walk() reads members under pcall and records what goes wrong, so
// one broken class does not hide the next. Functions are only looked up, never called, and a
// writable property is given back the value just read from it. Names in toCome must be keys, as in
// ["Framework.Tab"] = true: a bare string would sit under key 1, match no class and end up as the
// fault "1: on the to-come list but not in the table".
const char* kTableWalk = R"lua(
-- Still to come: the subsystems behind these classes have not been built yet. Strike a name
-- off when its class is registered.
local toCome = {
}

local noop = function() end
-- name; ctor (constructible; args: the constructor's arguments); fns: functions reachable on
-- the class (static or instance); get / rw: instance properties (read-only / read-write),
-- read on a constructed instance; sget / srw: the same on the class; instance: a singleton;
-- make: a component kind, attached by that name to a fresh object (walkObject) with
-- SceneObjectUtil.AddComponent, whose properties are then read on it.
local classes = {
  { "Core.Config", ctor = true,
    fns = { "Decode", "OverrideFromServer", "DecodeChannel", "SetAppUrl", "GetAppUrl", "GetHttpServer", "GetUrl" },
    srw = { "IsDevMode", "MaxAspect", "MinAspect", "PreferResolutionWidth", "PreferResolutionHeight", "UnitPerPixel",
            "UI_MatchWidthOrHeight", "TargetFrameRate", "UrlConfig", "HttpServers", "Urls", "PhotoSavePath",
            "PhotoSaveName", "ChannelId", "WeChatAppId", "BaiDuAppKey", "LatestVersion", "AppVersion", "LocalVersion",
            "ResVersion", "Env", "IsInstallNewApp", "IsInAudit", "IsFamilyAppsOn", "Oaid", "HwTrackId", "LaunchProofSecond" } },
  { "Starter", fns = { "Awake", "Start", "StartApp", "ToggleLogReporterOpenState", "TryStartupLogReporter" },
    instance = true },
  { "Framework.Countable", fns = { "Retain", "Release", "IsUnuse" } },
  { "Framework.FileConfig", ctor = true, fns = { "SetupPathByVersion" },
    srw = { "AddonResPrefix", "AddonFilePrefix", "AppCache", "LocalPath", "LocalResPath", "LocalProgramPath",
            "AppResPath", "AppProgramPath", "LocalSharePath", "LocalShareResPath", "LocalShareProgramPath",
            "LocalShareAddonProgramPath", "LocalFileUrl", "LocalShareFileUrl", "AppFileUrl" } },
  { "Framework.FileUtil", ctor = true,
    fns = { "GetUniformPath", "GetFileDirectory", "CreateFileDirectory", "CreateDirectory", "DeleteDirectory",
            "DeleteFile", "ExistsFile", "CopyDirectory", "GetBundleFilePath", "GetFileUrl", "GetLocalFileUrl",
            "GetLocalShareFileUrl", "GetAppFileUrl", "GetLocalFilePath", "GetLocalShareFilePath", "SaveFile",
            "ReadAllBytes", "Bytes2base64String", "Base64String2bytes", "Texture2D2bytes", "Texture2D2base64String",
            "ConvertStringToTexture2D", "LoadTexture2D" } },
  { "Framework.MD5Util", ctor = true, fns = { "Hash" } },
  { "Core.ResManagerUtil", ctor = true,
    fns = { "ResetBundleSetting", "ResetResPathData", "ResetResDependData", "ResetAddonPackData", "AddResPathData",
            "AddResDependData", "AddAddonPackData" } },
  { "Framework.ResPathData", ctor = true,
    fns = { "GetAllDatas", "AddBundleName", "Add", "GetBundleName", "ContainsBundleName", "Decode", "Encode" } },
  { "Framework.ResDependData", ctor = true,
    fns = { "GetAllDependData", "AddDepend", "Add", "GetDepends", "RemoveRedundantDepends", "Decode", "Encode" } },
  { "Framework.AddonPackData", ctor = true,
    fns = { "GetAllPackData", "GetAllPackageKey", "AddPack", "RemovePack", "Add", "ContainsPack", "Decode", "Encode" } },
  { "Framework.TovikResource", ctor = true, args = { "Assets/walk.txt", 0, 1, false },
    fns = { "Get", "Find", "GC", "ClearAll", "Dispose", "AddDepend", "SetAsset", "SetBytes", "SetText", "SetError",
            "GetAsset", "GetBytes", "GetText", "ResetWhenError", "Retain", "Release", "IsUnuse" },
    rw = { "completeEvent", "ListDepend" },
    get = { "url", "resType", "storageType", "dontDispose", "loadType", "isDone", "error" } },
  { "Framework.ResLoadType", enum = { Synchronize = 0, Asynchronize = 1 } },
  { "Framework.ResStorageType", enum = { Local = 0, Remote = 1 } },
  { "Framework.GCManager", ctor = true, fns = { "GC" }, instance = true },
  { "Framework.ResManager", ctor = true, fns = { "Load", "Cancel", "Dispose" },
    rw = { "resPathData", "resDependData", "addonPackData" }, instance = true },
  { "Framework.TovikShaderUtils", ctor = true, fns = { "SetResource", "Clear", "Find" } },
  { "Framework.DirectoryUnzipper", ctor = true, args = { "", "walk-unzip" }, fns = { "Start" },
    get = { "isDone", "progress" } },
  { "Framework.ResVersion", ctor = true, rw = { "version", "url", "md5", "size", "forceUpdate" } },
  { "Framework.HttpManager", ctor = true, fns = { "Request" }, instance = true },
  { "Framework.HttpRequest", fns = { "GetHeaders", "GetData" } },
  { "Framework.HttpRequest_FormData", ctor = true, args = { "http://127.0.0.1/" },
    fns = { "AddParameter", "AddParameterBytes", "AddFileObject" }, rw = { "url", "id", "TimeOutSecond" },
    get = { "requestType" } },
  { "Framework.HttpRequest_WebFormData", ctor = true, args = { "http://127.0.0.1/" },
    fns = { "AddParameter", "AddParameterBytes", "AddFileObject" } },
  { "Framework.HttpRequest_JsonData", ctor = true, args = { "http://127.0.0.1/" },
    fns = { "SetContent", "AddParameter" } },
  { "Framework.HttpResponse", ctor = true, fns = { "SetContent", "SetError" }, get = { "requestId", "error" } },
  { "Framework.HttpResponse_Lua", ctor = true, get = { "text", "bytes", "contentType" } },
  { "Framework.HttpResponse_Json", ctor = true, get = { "jsonObject" } },
  { "Framework.RemoteFileLoader", ctor = true, args = { "http://127.0.0.1/f", noop, noop, {} }, fns = { "Load", "Cancel" } },
  { "Tovik.NativeManager", instance = true,
    fns = { "NativeSendMessage", "FindHostListener", "AddListener", "AddUnremoveListener", "RemoveListener", "RemoveAllListener",
            "AddHostListener", "RemoveHostListener", "InitNotifyBridge", "SetupAudio", "InitSDK", "SetUid",
            "ReportError", "SendOpenSetting", "SendOpenPrivacy", "GetUriDeepLink", "GetDeviceId", "IsPad",
            "GetDeviceModel", "GetOperatingSystem", "SetClipboard", "GetClipboard", "LaunchApp",
            "DeliverTovikStatArgs", "IsWeChatInstalled", "LoginWeChat", "Share", "SubscribeMessage",
            "ShowQrcodeLoginView", "SelectPhoto", "TakePhoto", "TakePhotoORC", "ShowCommonWebView", "ShowShopWebView",
            "SendOpenWebView", "ShowRecommendPage", "IsParentShopGateOpen", "OpenAppInAppStore", "IsAppInstalled",
            "ShowAppReview", "LoginXiaoDu", "GetXiaoDuUserInfo", "SetupXiaoDuDeeplink", "PlayXiaoDu",
            "SendQueryIsSupportOppoLogin", "SendOppoLogin", "SendOppoBind", "IsShopUrl" } },
  { "Tovik.ParentShopGate", fns = { "Show", "Cancel" }, sget = { "IsOpen" } },
  { "Tovik.NativeMessageType",
    enum = { TakePhoto = 2, WXLoginSuccess = 30, WXSendMsgComplete = 32, WXSubscribeSuccess = 33, H5ShareStaticImage = 40,
             XiaoDuLogin = 50, XiaoDuInfo = 51, XiaoDuDeepLink = 52, TovikStatOnEvent = 60, ShowOppoLoginBtn = 70,
             OppoLoginCallback = 71, OppoBindCallback = 72, PrivacyAgree = 73, Oaid = 74 } },
  { "Core.ShareScene", srw = { "WXSceneSession", "WXSceneTimeline", "WXSceneFavorite" } },
  { "Core.ShareType", srw = { "Text", "Image", "Webpage" } },
  { "Tovik.ErrorHandler", instance = true,
    fns = { "OnLogMessage", "GetUniformData", "DoPost", "GetFontAtlasSnapshot", "GetHierarchyPath", "AppendRichTextSizes" } },
  { "Tovik.BaiduStatManager", ctor = true,
    fns = { "Start", "OnPause", "OnResume", "SetDebugOn", "OnEvent", "OnEventStart", "OnEventEnd", "OnEventDuration" },
    instance = true },
  { "Framework.LuaDelegateFactory", ctor = true, fns = { "CreateUIAction" } },
  { "Framework.LifecycleTrigger",
    fns = { "Get", "AddStartListener", "RemoveStartListener", "AddDestroyListener", "RemoveDestroyListener" } },
  { "Framework.Physic2D2Lua", make = "Physic2D2Lua",
    rw = { "onTriggerEnter2D", "onTriggerStay2D", "onTriggerExit2D", "onCollisionEnter2D", "onCollisionStay2D",
           "onCollisionExit2D" } },
  { "Framework.TransformNode2Lua", fns = { "GetTransformByIndex" }, rw = { "TransformList" }, make = "TransformNode2Lua" },
  { "Framework.FindBoneByIndex", fns = { "GetTransformByIndex" }, rw = { "TransformList" }, make = "FindBoneByIndex" },
  { "Framework.Layer", ctor = true,
    sget = { "Default", "UI", "DefaultMask", "UIMask", "SortingLayer_Default", "SortingLayer_UI", "SortingLayer_SceneMovie" } },
  { "Framework.UILayerManager", fns = { "SetPreferResolution", "GetLayer", "GetCanvas", "SetCanvasToPreferResolution" },
    instance = true },
  { "Framework.UILayer", ctor = true, args = { "Layer" } }, { "Framework.UILayerName", ctor = true, sget = { "AllName" } },
  { "Framework.ScreenUtil", ctor = true, srw = { "PreferWidth", "PreferHeight", "Width", "Height", "PreferAspect" } },
  { "Framework.UIGrayFilter", rw = { "enabled" }, make = "UIGrayFilter" },
  { "Framework.UIPureColorFilter", fns = { "SetPureColor" }, rw = { "enabled" }, make = "UIPureColorFilter" },
  { "Framework.HorizonalSliderComponent",
    fns = { "Get", "AddPage", "GetPage", "SetSelectIndex", "AddFocusListener", "RemoveFocusListener" },
    get = { "SelectIndex", "pageCount" }, make = "HorizonalSliderComponent" },
  { "Framework.PageUnit",
    fns = { "Get", "Focus", "UnFocus", "Show", "Hide", "AddFocusListener", "RemoveFocusListener", "AddUnFocusListener",
            "RemoveUnFocusListener", "AddShowListener", "RemoveShowListener", "AddHideListener", "RemoveHideListener" },
    get = { "IsShowing", "IsFocusing" }, make = "PageUnit" },
  { "Framework.Tab", fns = { "SetSelect" }, get = { "IsSelected" }, rw = { "Index" }, make = "Tab" },
  { "Framework.UIAddColorFilter", fns = { "SetAddColor" }, rw = { "enabled" }, make = "UIAddColorFilter" },
  { "Framework.RenderUtil", fns = { "AdjustRendererColor", "UnadjustRendererColor" } },
  { "Tovik.SpriteColorRecorder", rw = { "color" }, make = "SpriteColorRecorder" },
  { "Framework.ButtonTrigger", fns = { "Get", "AddClickListener", "RemoveClickListener", "InvokeClickListener" } },
  { "Framework.ClickTrigger",
    fns = { "Get", "AddClickListener", "RemoveClickListener", "AddDownListener", "RemoveDownListener", "AddUpListener",
            "RemoveUpListener" } },
  { "Framework.DragTrigger",
    fns = { "Get", "AddBeginListener", "RemoveBeginListener", "AddDragListener", "RemoveDragListener", "AddEndListener",
            "RemoveEndListener" } },
  { "NoDrawingRayCast" }, { "Framework.UIStretch", sget = { "FringePersent" }, fns = { "GetFringePersent" } },
  { "Framework.DateTimePicker", fns = { "Get", "SetDate" },
    rw = { "unitYear", "unitMonth", "unitDay", "scaleCurve", "colorCurve", "year", "month", "day" },
    make = "DateTimePicker" },
  { "Framework.TouchKeyboardAdjuster", fns = { "Get", "SetTransfContainer", "GetKeyboardHeight" } },
  { "Framework.RichTextExt", fns = { "Get", "AddLinkListener", "RemoveLinkListener", "SetSprite" },
    rw = { "text", "fontSize" }, get = { "preferredWidth", "preferredHeight", "outputText" }, make = "RichTextExt" },
  { "Framework.AudioManager", instance = true, sget = { "MaxSoundCount" },
    fns = { "Clear", "SetIsPause", "SetBGMVolume", "SetSoundVolume", "SetWarnVolume", "SetMute", "SetBGMEnalbe",
            "SetSoundEnable", "SetWranEnable", "SetSingleSoundVolume", "SetSingleWarnVolume",
            "RevertSingleSoundVolume", "RevertSingleWarnVolume", "PlayBGM", "StopBGM", "PlaySound", "PlayWWWSound",
            "PlayWarn", "PlayWWWWarn", "StopSound", "StopWarn" } },
  { "Framework.TransformUtil", ctor = true,
    fns = { "SetPosition", "SetPositionXY", "SetPositionX", "SetPositionY", "SetPositionZ", "SetLocalPosition",
            "SetLocalPositionXY", "SetLocalPositionX", "SetLocalPositionY", "SetLocalPositionZ", "SetScale", "GetScale",
            "SetScaleXY", "SetScaleX", "SetScaleY", "SetScaleZ", "MulScale", "MulScaleXY", "MulScaleX", "MulScaleY",
            "MulScaleZ", "ReverseScaleX", "ReverseScaleY", "ReverseScaleZ", "ReorderPositionZByY" } },
  { "Framework.ColorUtil", ctor = true, fns = { "SetColor" } },
  { "Framework.BezierUtil", ctor = true, fns = { "CalcBezierPoint" } },
  { "Framework.TweenUtil", ctor = true,
    fns = { "To", "BezierTo2", "BezierLocalTo2", "BezierTo2_WithPos", "BezierLocalTo2_WithPos" } },
  { "Framework.SceneObjectUtil", ctor = true, fns = { "SetLayer", "SetTag", "AddComponent", "SetSortingLayer" } },
  { "Framework.InputUtil", ctor = true,
    fns = { "GetTouches", "GetTouchCount", "GetTouch", "GetAxis", "GetMouseButton", "GetMouseButtonDown",
            "GetMouseButtonUp", "GetMousePosition", "GetKeyDown" } },
  -- The listener lists of the Lua host.
  { "Framework.EventAction", ctor = true,
    fns = { "AddListener", "RemoveListener", "RemoveAllListener", "HasListener", "Invoke", "InvokeAndCleanup" } },
  { "Framework.EventActionTn", ctor = true,
    fns = { "AddListener", "RemoveListener", "RemoveAllListener", "HasListener", "Invoke", "InvokeAndCleanup" } },
  { "Framework.EventActionT1_string", ctor = true,
    fns = { "AddListener", "RemoveListener", "RemoveAllListener", "HasListener", "Invoke", "InvokeAndCleanup" } },
}

local faults, pending, leaving = {}, {}, {}
local function fault(name, text) faults[#faults + 1] = name .. ": " .. text end

local function lookup(path)
  local t = _G
  for part in path:gmatch("[^.]+") do
    if type(t) ~= "table" then return nil end
    t = rawget(t, part)
  end
  return t
end

local function walk(c)
  local name = c[1]
  local cls = lookup(name)
  if cls == nil then
    if toCome[name] then pending[#pending + 1] = name else fault(name, "not registered") end
    return
  end
  if toCome[name] then leaving[#leaving + 1] = name end
  if c.enum then
    for k, v in pairs(c.enum) do
      if cls[k] ~= v then fault(name, k .. " is " .. tostring(cls[k]) .. ", not " .. v) end
    end
    return
  end
  local obj
  if c.ctor then
    local ok, made = pcall(function() return cls(unpack(c.args or {})) end)
    if not ok then fault(name, "not constructible: " .. tostring(made)) else obj = made end
  end
  for _, f in ipairs(c.fns or {}) do
    local ok, v = pcall(function() return cls[f] end)
    if not ok or type(v) ~= "function" then fault(name, "no function " .. f) end
  end
  for _, p in ipairs(c.sget or {}) do
    if not pcall(function() return cls[p] end) then fault(name, "no readable " .. p) end
  end
  for _, p in ipairs(c.srw or {}) do
    local ok, v = pcall(function() return cls[p] end)
    if not ok then fault(name, "no readable " .. p)
    elseif not pcall(function() cls[p] = v end) then fault(name, p .. " is not writable") end
  end
  if c.make then
    local ok, made = pcall(function() return Framework.SceneObjectUtil.AddComponent(walkObject, c.make) end)
    if not ok or made == nil then fault(name, "not attachable as " .. c.make .. ": " .. tostring(made))
    elseif tostring(made):sub(1, #name + 1) ~= name .. ":" then
      fault(name, "the attached component comes through as " .. tostring(made))
    else obj = made end
  end
  if (c.get or c.rw) and obj == nil then fault(name, "no instance to read its properties on") end
  if obj ~= nil then
    for _, p in ipairs(c.get or {}) do
      if not pcall(function() return obj[p] end) then fault(name, "no readable " .. p) end
    end
    for _, p in ipairs(c.rw or {}) do
      local ok, v = pcall(function() return obj[p] end)
      if not ok then fault(name, "no readable " .. p)
      else
        local wrote, err = pcall(function() obj[p] = v end)
        if not wrote then fault(name, p .. " is not writable: " .. tostring(err)) end
      end
    end
  end
  if c.instance then
    local ok, inst = pcall(function() return cls.instance end)
    if not ok or inst == nil then fault(name, "no singleton instance")
    elseif type(inst) == "userdata" and tostring(inst):sub(1, #name + 1) ~= name .. ":" then
      -- A component singleton comes through as its own class, not as a base or a host object.
      fault(name, "the instance comes through as " .. tostring(inst))
    end
  end
end

for _, c in ipairs(classes) do walk(c) end
for n in pairs(toCome) do
  local listed = false
  for _, c in ipairs(classes) do listed = listed or c[1] == n end
  if not listed then fault(n, "on the to-come list but not in the table") end
end
table.sort(pending)
table.sort(leaving)
return table.concat(faults, "\n"), table.concat(pending, " "), table.concat(leaving, " ")
)lua";

// Builds just enough of the app for the script to walk: own folders, a scene with the component
// singletons, and a Lua state with the app's bindings. The script does the checking and hands back
// text; this side only turns that text into a test result. Locals are destroyed in reverse order,
// so the declarations also fix the shutdown: the Lua state goes before the scene whose objects it
// refers to, and the settings are closed before the temporary folder object goes.
TEST(ScriptClassTableTest, TheAppRegistersEveryClassOfTheTable) {
    // The start-up component reads the settings store: in this test's own folder.
    testsupport::TempDir folders("classtable");
    // The settings store and the folders are reached through static calls, so they are shared by
    // all tests in the process. Closing comes before the folders change, so that a store used by
    // an earlier test is not carried over into this one.
    engine::Settings::Close();
    // Has to come before Starter is attached and before the script runs, since both can reach code
    // that asks for these folders. The three paths are separate subfolders of one temporary
    // folder, so nothing written under one turns up in another.
    engine::AppFolders::Set(folders / "persist", folders / "package", folders / "data");
    // A guard object rather than a call at the end of the test: the ASSERT lines below return from
    // the function when they fail, and a plain last statement would then be skipped, leaving the
    // store open for the next test.
    struct CloseSettings {
        // Runs after the Lua state, the scene and the log capture are gone, because they are
        // declared later, and before the folders object is destroyed, because that is declared
        // earlier. Moving the guard above the folders would turn that last step round.
        ~CloseSettings() { engine::Settings::Close(); }
    } closeSettings;
    // Declared ahead of the scene and the Lua state, so it is in place while they are built, used
    // and torn down.
    engine::LogCapture log;
    // Must stay above the starter object, the Lua state and the walk object: being declared first,
    // it is destroyed after all of them, so objects still held by Lua values are let go while
    // their scene exists.
    engine::Scene scene;  // for the classes that make scene objects when constructed
    // The component singletons live on the start-up object.
    auto starter = scene.CreateObject("Starter");
    // The table marks this class with instance = true but not with ctor, so the script makes none
    // itself and depends on the component attached here. Without it the walk reports "no singleton
    // instance". The value found must also print as its own class: its text has to start with
    // "Framework.UILayerManager:".
    starter->AddComponent<Framework::UILayerManager>();
    // The table has no row for the scheduler, so the walk does not check it, and leaving it out
    // would not be reported under its own name.
    starter->AddComponent<Framework::Scheduler>();
    // Another row with instance but no ctor. Its play and stop functions are only tested for being
    // functions, so the walk starts no sound through them.
    starter->AddComponent<Framework::AudioManager>();
    // Many functions in this row reach out to the device, such as TakePhoto or LaunchApp. Looking
    // them up is enough for the check, so a new entry in its fns list needs no arguments and has
    // no side effect of its own.
    starter->AddComponent<Tovik::NativeManager>();
    // Attached after the other managers, and only once the folders are set, because this is the
    // component that reads the settings. Its row has no ctor either, so this object is the only
    // source of the instance that the script looks for.
    starter->AddComponent<Starter>();
    // Declared after the scene and the starter, so it is closed before either of them is released.
    engine::script::LuaState lua;
    // Has to be done before the script runs. lookup() goes down from _G with rawget, one path part
    // at a time: "Framework.Tab" needs a plain table Framework that itself holds Tab. A class
    // offered only through a metatable's __index would count as not registered.
    host::BindAllScriptClasses(lua);
    // Borrowed from the LuaState, which stays the owner: it must not be closed here or used after
    // that object is gone.
    lua_State* L = lua.L();
    // The object that component kinds are attached to.
    auto walkObject = scene.CreateUIObject("Walk");
    // Rows with a make entry all attach their component to this one object, so the kinds in the
    // table have to be able to sit side by side on it. The push leaves one value on the Lua stack,
    // for the next call to take.
    engine::script::Stack<engine::Ref<engine::SceneObject>>::Push(L, walkObject);
    // Pops the pushed value, leaving the stack as it was. The name has to match the one walk()
    // uses, since the script takes no arguments and finds the object as a global.
    lua_setglobal(L, "walkObject");
    // Only compiles the script and leaves it on the stack as a function. On a syntax error the
    // message is there instead, and the test stops, as there would be nothing to call.
    ASSERT_EQ(luaL_loadstring(L, kTableWalk), 0) << lua_tostring(L, -1);
    // No arguments, exactly three results and no message handler. Faults in members do not arrive
    // here, because walk() catches them; an error outside its pcall calls, such as one raised
    // while reading an enum value, does, and it ends the test with Lua's message.
    ASSERT_EQ(lua_pcall(L, 0, 3, 0), 0) << lua_tostring(L, -1);
    // Results lie in the order they were returned, so the first is deepest, at -3, and the last is
    // on top, at -1. table.concat gives a string even for an empty list, so none of the three
    // pointers is null, which std::string could not take.
    const std::string faults = lua_tostring(L, -3);
    // Classes named in toCome that were not found. Such a class is left out of the faults and its
    // members are not walked.
    const std::string pending = lua_tostring(L, -2);
    // Classes named in toCome that were found after all. They are walked like the others, so their
    // faults still count.
    const std::string leaving = lua_tostring(L, -1);
    // Only after the copies above: the pointers from lua_tostring are good only while the strings
    // are still on the stack.
    lua_pop(L, 3);
    // Comparing the whole text makes a failure print every fault at once, with lines such as
    // "Framework.Tab: no function SetSelect". EXPECT rather than ASSERT lets the two notes below
    // appear as well.
    EXPECT_EQ(faults, "");
    // A note and not a failure: a class on the list is allowed to be absent. With toCome empty
    // nothing is printed, and an absent class is a fault instead.
    if (!pending.empty()) std::printf("still to come: %s\n", pending.c_str());
    // Also only a note, so registering a class does not break the test before its name is taken
    // off the list.
    if (!leaving.empty()) std::printf("registered now, strike off the to-come list: %s\n", leaving.c_str());
}

}  // namespace
