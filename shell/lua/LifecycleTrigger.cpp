/*
 * Keeps two lists of Lua listeners on a scene object and runs each through Pass, one from Start
 * and the other from OnDestroy. Get finds or attaches the component. The add and remove methods
 * change a list through AddTo and RemoveFrom, which both match entries with FindLuaListener.
 * Because a listener can change the list being walked, Pass checks its position before each call.
 */
#include "shell/lua/LifecycleTrigger.h"

#include <string>

#include "engine/core/Errors.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "shell/lua/LuaManager.h"

namespace Framework {

engine::Ref<LifecycleTrigger> LifecycleTrigger::Get(const engine::Ref<engine::Transform>& transform) {
    if (!transform) throw engine::NullReferenceError("LifecycleTrigger.Get: the transform is absent");
    engine::SceneObject& object = transform->gameObject();
    if (auto found = object.GetComponent<LifecycleTrigger>()) return found;
    return object.AddComponent<LifecycleTrigger>();
}

std::int32_t LifecycleTrigger::FindLuaListener(const LuaList& list, const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->Equals(callback, callObject)) return static_cast<std::int32_t>(i);
    return -1;
}

namespace {
void AddTo(LifecycleTrigger::LuaList& list, const LifecycleTrigger::LuaFunctionRef& callback,
           const LifecycleTrigger::LuaTableRef& callObject, const LifecycleTrigger::Args& args) {
    // A repeated pair keeps its first entry, so different args given with the repeat are dropped.
    if (LifecycleTrigger::FindLuaListener(list, callback, callObject) >= 0) return;
    list.push_back(std::make_shared<LuaListener>(callback, callObject, args));
}
void RemoveFrom(LifecycleTrigger::LuaList& list, const LifecycleTrigger::LuaFunctionRef& callback,
                const LifecycleTrigger::LuaTableRef& callObject) {
    const std::int32_t i = LifecycleTrigger::FindLuaListener(list, callback, callObject);
    // Erasing moves the later entries down one position, so a pass running over this list can skip
    // one.
    if (i >= 0) list.erase(list.begin() + i);
}
}  // namespace

void LifecycleTrigger::AddStartListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args) {
    AddTo(_listStartListener, callback, callObject, args);
}
void LifecycleTrigger::RemoveStartListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    RemoveFrom(_listStartListener, callback, callObject);
}
void LifecycleTrigger::AddDestroyListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args) {
    AddTo(_listDestroyListener, callback, callObject, args);
}
void LifecycleTrigger::RemoveDestroyListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    RemoveFrom(_listDestroyListener, callback, callObject);
}

void LifecycleTrigger::Pass(LuaList& list, const char* which) {
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        // With three entries where the first removes itself, the second moves to position 0 and is
        // skipped, the third is called at position 1, and position 2 then throws because only two
        // are left.
        if (i >= list.size())
            throw engine::IndexError(std::string("LifecycleTrigger: the ") + which + " listeners were removed during their pass (" +
                                     std::to_string(list.size()) + " left, at position " + std::to_string(i) + " of " +
                                     std::to_string(n) + ")");
        std::shared_ptr<LuaListener> entry = list[i];  // kept while it runs, even if removed
        entry->Invoke();
    }
    // Reached only when nothing threw. Entries added during the pass are dropped here too, whether
    // or not they were called.
    list.clear();
}

void LifecycleTrigger::Start() { Pass(_listStartListener, "start"); }

void LifecycleTrigger::OnDestroy() {
    if (!LuaManager::instance.IsAlive()) return;  // shutting down: the Lua state is gone
    Pass(_listDestroyListener, "destroy");
}

}  // namespace Framework
