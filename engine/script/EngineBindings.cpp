#include "engine/script/EngineBindings.h"

#include <exception>
#include <string>

#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/Vector3.h"
#include "engine/script/Application.h"
#include "engine/script/Class.h"
#include "engine/script/RefConversion.h"
#include "engine/store/Settings.h"

namespace engine::script {

namespace {

struct ApplicationClass {};
struct DebugClass {};
struct TimeClass {};
struct SettingsClass {};

// Engine.Debug.Log & co: the message (any value, through tostring) and the Lua stack trace.
int WriteLog(lua_State* L, engine::LogType type) {
    lua_settop(L, 1);
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    luaL_traceback(L, L, nullptr, 1);
    {
        size_t n = 0, m = 0;
        const char* text = lua_tolstring(L, 2, &n);
        const char* trace = lua_tolstring(L, 3, &m);
        try {
            engine::Log::Write(type, std::string(text ? text : "nil", text ? n : 3), std::string(trace ? trace : "", trace ? m : 0));
        } catch (const std::exception&) {
            // A failing log handler does not fail the script.
        }
    }
    return 0;
}
int DebugLog(lua_State* L) { return WriteLog(L, engine::LogType::Log); }
int DebugLogWarning(lua_State* L) { return WriteLog(L, engine::LogType::Warning); }
int DebugLogError(lua_State* L) { return WriteLog(L, engine::LogType::Error); }

void Quit(int exitCode) { Application::Quit(exitCode); }

float TimeDelta() { return engine::Time::deltaTime(); }
float TimeUnscaledDelta() { return engine::Time::unscaledDeltaTime(); }
float TimeTime() { return engine::Time::time(); }
float TimeUnscaledTime() { return engine::Time::unscaledTime(); }
double TimeRealtime() { return engine::Time::RealtimeSinceStartup(); }
std::int32_t TimeFrameCount() { return engine::Time::frameCount(); }
float TimeScale() { return engine::Time::timeScale(); }
void SetTimeScale(float s) { engine::Time::SetTimeScale(s); }
float TimeFixedDelta() { return engine::Time::fixedDeltaTime(); }
void SetTimeFixedDelta(float s) { engine::Time::SetFixedDeltaTime(s); }

std::int32_t GetInt1(const std::string& k) { return engine::Settings::GetInt(k); }
std::int32_t GetInt2(const std::string& k, std::int32_t d) { return engine::Settings::GetInt(k, d); }
float GetFloat1(const std::string& k) { return engine::Settings::GetFloat(k); }
float GetFloat2(const std::string& k, float d) { return engine::Settings::GetFloat(k, d); }
std::string GetString1(const std::string& k) { return engine::Settings::GetString(k); }
std::string GetString2(const std::string& k, const std::string& d) { return engine::Settings::GetString(k, d); }

engine::Ref<engine::Transform> TransformOf(engine::SceneObject& o) { return engine::Ref<engine::Transform>(&o.transform()); }
engine::Ref<engine::SceneObject> ObjectOf(engine::Component& c) { return engine::Ref<engine::SceneObject>(&c.gameObject()); }
std::string NameOf(const engine::SceneObject& o) { return o.name(); }
void SetNameOf(engine::SceneObject& o, const std::string& n) { o.SetName(n); }
std::string TagOf(const engine::SceneObject& o) { return o.tag(); }
void SetTagOf(engine::SceneObject& o, const std::string& t) { o.SetTag(t); }

}  // namespace

void RegisterEngineClasses(LuaState& state) {
    Class<ApplicationClass>(state, "Engine.Application").StaticMethod("Quit", &Quit);
    Class<DebugClass>(state, "Engine.Debug")
        .StaticMethod("Log", &DebugLog)
        .StaticMethod("LogWarning", &DebugLogWarning)
        .StaticMethod("LogError", &DebugLogError);
    Class<TimeClass>(state, "Engine.Time")
        .StaticProperty("deltaTime", &TimeDelta)
        .StaticProperty("unscaledDeltaTime", &TimeUnscaledDelta)
        .StaticProperty("time", &TimeTime)
        .StaticProperty("unscaledTime", &TimeUnscaledTime)
        .StaticProperty("realtimeSinceStartup", &TimeRealtime)
        .StaticProperty("frameCount", &TimeFrameCount)
        .StaticProperty("timeScale", &TimeScale, &SetTimeScale)
        .StaticProperty("fixedDeltaTime", &TimeFixedDelta, &SetTimeFixedDelta);
    Class<SettingsClass>(state, "Engine.Settings")
        .StaticMethod("GetInt", &GetInt1)
        .StaticMethod("GetInt", &GetInt2)
        .StaticMethod("SetInt", &engine::Settings::SetInt)
        .StaticMethod("GetFloat", &GetFloat1)
        .StaticMethod("GetFloat", &GetFloat2)
        .StaticMethod("SetFloat", &engine::Settings::SetFloat)
        .StaticMethod("GetString", &GetString1)
        .StaticMethod("GetString", &GetString2)
        .StaticMethod("SetString", &engine::Settings::SetString)
        .StaticMethod("HasKey", &engine::Settings::HasKey)
        .StaticMethod("DeleteKey", &engine::Settings::DeleteKey)
        .StaticMethod("DeleteAll", &engine::Settings::DeleteAll)
        .StaticMethod("Save", &engine::Settings::Save);

    Class<engine::Vector3>(state, "Engine.Vector3")
        .Ctor<>()
        .Ctor<float, float>()
        .Ctor<float, float, float>()
        .Property("x", &engine::Vector3::x)
        .Property("y", &engine::Vector3::y)
        .Property("z", &engine::Vector3::z);

    Class<engine::SceneObject>(state, "Engine.SceneObject")
        .Property("name", &NameOf, &SetNameOf)
        .Property("tag", &TagOf, &SetTagOf)
        .Property("layer", &engine::SceneObject::layer, &engine::SceneObject::SetLayer)
        .ReadOnly("activeSelf", &engine::SceneObject::activeSelf)
        .ReadOnly("activeInHierarchy", &engine::SceneObject::activeInHierarchy)
        .ReadOnly("transform", &TransformOf)
        .Method("SetActive", &engine::SceneObject::SetActive);
    Class<engine::Component>(state, "Engine.Component").ReadOnly("gameObject", &ObjectOf);
    Class<engine::Transform>(state, "Engine.Transform")
        .Base<engine::Component>()
        .Property("localPosition", &engine::Transform::localPosition, &engine::Transform::SetLocalPosition)
        .Property("position", &engine::Transform::position, &engine::Transform::SetPosition)
        .Property("localScale", &engine::Transform::localScale, &engine::Transform::SetLocalScale)
        .Property("localRotation", &engine::Transform::localRotation, &engine::Transform::SetLocalRotation)
        .ReadOnly("parent", &engine::Transform::parent)
        .ReadOnly("childCount", &engine::Transform::childCount)
        .Method("GetChild", &engine::Transform::GetChild);
}

}  // namespace engine::script
