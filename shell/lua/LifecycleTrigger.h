#pragma once
// Calls Lua functions once when the component starts (before its object's first frame) and
// once when it is destroyed with its object. Each list holds an entry per function and call
// object (adding the same pair again is ignored).
//
// A pass takes the number of entries n when it begins and calls positions 0 to n - 1 of the
// live list: entries added meanwhile are not called; when entries removed meanwhile leave the
// list shorter than the position reached, the pass stops with engine::IndexError. A Lua error
// ends the pass too (the later entries are not called and the list is not emptied); the frame
// loop logs both. After a whole pass the list is emptied (its entries are dropped, not
// disposed): start listeners added after the start are never called. The destroy pass runs
// only while the Lua host (LuaManager) still exists, so that no Lua is called after the state
// has gone at shutdown.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Value.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "shell/lua/LuaListener.h"

namespace engine {
class Transform;
}

namespace Framework {

class LifecycleTrigger : public engine::Component {
public:
    using LuaFunctionRef = LuaListener::LuaFunctionRef;
    using LuaTableRef = LuaListener::LuaTableRef;
    using LuaList = std::vector<std::shared_ptr<LuaListener>>;
    using Args = std::optional<engine::ValueList>;

    // The trigger on the node's object, attached when there is none. Raises
    // engine::NullReferenceError for an absent node.
    static engine::Ref<LifecycleTrigger> Get(const engine::Ref<engine::Transform>& transform);

    void AddStartListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args);
    void RemoveStartListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    void AddDestroyListener(const LuaFunctionRef& callback, const LuaTableRef& callObject, const Args& args);
    void RemoveDestroyListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);

    // The position of the first entry of list with that function and call object, or -1.
    static std::int32_t FindLuaListener(const LuaList& list, const LuaFunctionRef& callback, const LuaTableRef& callObject);

    const LuaList& startListeners() const { return _listStartListener; }
    const LuaList& destroyListeners() const { return _listDestroyListener; }

    void Start() override;
    void OnDestroy() override;

private:
    static void Pass(LuaList& list, const char* which);

    LuaList _listStartListener;
    LuaList _listDestroyListener;
};

}  // namespace Framework
