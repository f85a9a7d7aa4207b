/*
 * Exposes the error reporter and the statistics object to Lua. BindReports registers the members
 * of both classes under the names scripts use, and where a native signature does not suit a
 * script, a small adapter in the unnamed namespace stands in between. The adapters convert or
 * check arguments; the reporting itself, its limits and its state stay in ErrorHandler.
 */
#include "shell/native/BindingsReports.h"

#include <cstdint>
#include <memory>
#include <string>

#include "engine/log/Log.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/scene/Transform.h"
#include "engine/script/Class.h"
#include "shell/native/BaiduStatManager.h"
#include "shell/native/ErrorHandler.h"

namespace Tovik {

namespace {

namespace script = engine::script;
using script::Class;
using E = ErrorHandler;
using B = BaiduStatManager;

engine::Ref<E> Instance() { return E::instance; }
// Runs the same code as a real report, so a matching font failure passed in by a script also uses
// up the component's single font snapshot.
std::string GetUniformDataLua(E& e, const std::string& logString, const std::string& stackTrace) {
    return e.GetUniformData(logString, stackTrace);
}
// Sends whatever id, typ and data hold at this moment, so a script sets those fields first.
bool DoPostLua(E& e) { return e.DoPost(); }
// The type as the log numbers it: Error 0, Assert 1, Warning 2, Log 3, Exception 4.
void OnLogMessageLua(E& e, const std::string& logString, const std::string& stackTrace, std::int32_t type) {
    // The cast below does not check its value, so a number outside the range, such as 5 or -1, is
    // ignored before it can become an invalid LogType.
    if (type < 0 || type > 4) return;
    e.OnLogMessage(logString, stackTrace, static_cast<engine::LogType>(type));
}
std::string HierarchyPath(const engine::Ref<engine::Transform>& node) { return E::GetHierarchyPath(node.Get()); }
// The native function appends to its first argument in place; a script gets a new string back and
// its own snapshot stays unchanged.
std::string AppendSizes(const std::string& snapshot, const std::string& text, bool richText) {
    std::string out = snapshot;
    E::AppendRichTextSizes(out, text, richText);
    return out;
}
std::shared_ptr<B> StatInstance() { return B::instance(); }

}  // namespace

void BindReports(script::LuaState& lua) {
    // Made by the start-up component only: found, never added by name.
    engine::ComponentKinds::Register<E>("Tovik.ErrorHandler", engine::ComponentKinds::FindOnly);
    Class<E>(lua, "Tovik.ErrorHandler")
        .Base<engine::Component>()
        .StaticProperty<&Instance>("instance")
        .Property<&E::id>("id")
        .Property<&E::typ>("typ")
        .Property<&E::data>("data")
        .Method<&OnLogMessageLua>("OnLogMessage")
        .Method<&GetUniformDataLua>("GetUniformData")
        .Method<&DoPostLua>("DoPost")
        .StaticMethod<&E::GetFontAtlasSnapshot>("GetFontAtlasSnapshot")
        .StaticMethod<&HierarchyPath>("GetHierarchyPath")
        .StaticMethod<&AppendSizes>("AppendRichTextSizes");

    Class<B>(lua, "Tovik.BaiduStatManager")
        .Ctor<>()
        .StaticProperty<&StatInstance>("instance")
        .Method<&B::Start>("Start")
        .Method<&B::OnPause>("OnPause")
        .Method<&B::OnResume>("OnResume")
        .Method<&B::SetDebugOn>("SetDebugOn")
        .Method<&B::OnEvent>("OnEvent")
        .Method<&B::OnEventStart>("OnEventStart")
        .Method<&B::OnEventEnd>("OnEventEnd")
        .Method<&B::OnEventDuration>("OnEventDuration");
}

}  // namespace Tovik
