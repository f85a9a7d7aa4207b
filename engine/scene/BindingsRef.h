#pragma once
// Scene objects and components cross as weak handles (engine::Ref<T>): the scene owns them, a
// script that keeps one after it has been destroyed reads it as absent when passing it on
// (nil to the host) and gets "<class> has been destroyed" when it uses it.
#include <memory>

#include "engine/scene/Ref.h"
#include "engine/script/Stack.h"

namespace engine::script {

namespace detail {
template <class T>
struct OwnConversion<engine::Ref<T>> : std::true_type {};
}  // namespace detail

template <class T>
struct Stack<engine::Ref<T>> {
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || detail::ObjectAt<T>(L, i) != nullptr; }
    static engine::Ref<T> Get(lua_State* L, int i) {
        detail::ObjectBox* b = detail::ToBox(L, i);
        if (!b || !detail::BoxAlive(b)) return engine::Ref<T>();
        return engine::Ref<T>(static_cast<T*>(detail::CastBox(b, detail::KeyOf<T>())));
    }
    static void Push(lua_State* L, const engine::Ref<T>& r) {
        T* target = r.Get();
        if (!target) {
            lua_pushnil(L);
            return;
        }
        std::weak_ptr<void> weak = std::shared_ptr<void>(r.weak().lock(), target);
        detail::PushTyped<T>(L, target, nullptr, &weak);
    }
    static std::string Expected(lua_State* L) { return detail::ClassName(L, detail::KeyOf<T>(), "object"); }
};

}  // namespace engine::script
