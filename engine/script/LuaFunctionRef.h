#pragma once
// A host-side reference to a Lua function, callable from the host. A call is out of line and
// goes through ProtectedCall: a Lua error comes back as a LuaError (with the traceback). The
// arguments cross as the layer's values: engine::Value, texts and bytes (pushed as they are,
// without a copy), a value list as one argument (an Engine.List), Spread{list} for its
// elements as separate arguments, Lua references, and any other value engine::Value holds (numbers, booleans, shared host
// objects, pushed as their registered class). Calls with other typed arguments (weak scene
// handles, results read back) are in engine/script/LuaCall.h.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "engine/core/Bytes.h"
#include "engine/core/Value.h"
#include "engine/script/LuaReference.h"
#include "engine/script/detail/TypeKey.h"

namespace engine::script {

// Marks a value list whose elements are passed as separate arguments.
struct Spread {
    const engine::ValueList& values;
};

class PinnedArg;

// One argument of an out-of-line call, referring to a value that outlives the call.
struct CallArg {
    enum class Kind : unsigned char { Value, Values, List, Text, Bytes, Ref, Object, Pinned };
    Kind kind;
    const void* p;
    std::size_t n = 0;
    // Object: a shared host object, pushed as its registered class (no boxing into a Value).
    const void* key = nullptr;
    const void* owner = nullptr;
    std::shared_ptr<void> (*ownerOf)(const void*) = nullptr;
    // Whether the object's owner is the one held (strong, or weak when strong is null).
    bool (*ownedBy)(const void*, const std::shared_ptr<void>* strong, const std::weak_ptr<void>* weak) = nullptr;
    const std::type_info* type = nullptr;
    CallArg(const engine::Value& v) : kind(Kind::Value), p(&v) {}                   // NOLINT
    CallArg(const Spread& s) : kind(Kind::Values), p(&s.values) {}                  // NOLINT
    CallArg(const engine::ValueList& l) : kind(Kind::List), p(&l) {}                // NOLINT: one list argument
    CallArg(const LuaReference& r) : kind(Kind::Ref), p(&r) {}                      // NOLINT
    CallArg(std::string_view t) : kind(Kind::Text), p(t.data()), n(t.size()) {}     // NOLINT
    CallArg(const engine::Bytes& b) : kind(Kind::Bytes), p(b.data()), n(b.size()) {}  // NOLINT
    CallArg(const PinnedArg& a) : kind(Kind::Pinned), p(&a) {}                      // NOLINT
    template <class T>
    CallArg(const std::shared_ptr<T>& sp)  // NOLINT
        : kind(Kind::Object),
          p(sp.get()),
          key(detail::KeyOf<T>()),
          owner(&sp),
          ownerOf(&OwnerOf<T>),
          ownedBy(&OwnedBy<T>),
          type(&typeid(T)) {}

private:
    template <class T>
    static std::shared_ptr<void> OwnerOf(const void* sp) {
        const auto& p = *static_cast<const std::shared_ptr<T>*>(sp);
        return std::shared_ptr<void>(p, const_cast<std::remove_cv_t<T>*>(p.get()));
    }
    template <class T>
    static bool OwnedBy(const void* sp, const std::shared_ptr<void>* strong, const std::weak_ptr<void>* weak) {
        const auto& p = *static_cast<const std::shared_ptr<T>*>(sp);
        if (strong) return !p.owner_before(*strong) && !strong->owner_before(p);
        return !p.owner_before(*weak) && !weak->owner_before(p);
    }
};

// One argument passed to many calls in a row, converted once: the first call that passes it
// pushes its value onto the stack of the function's state, below that call, and every later
// call on the same state passes a copy of that slot. For raising one event to many Lua
// listeners, so that a host object crosses into Lua once per raise, not once per listener.
// The slot is removed when the PinnedArg ends; it must end before anything else is pushed
// and left on that stack, which holds for a local around a run of calls.
class PinnedArg {
public:
    explicit PinnedArg(CallArg value) : value_(value) {}
    ~PinnedArg();
    PinnedArg(const PinnedArg&) = delete;
    PinnedArg& operator=(const PinnedArg&) = delete;

private:
    friend class LuaFunctionRef;
    CallArg value_;
    mutable std::shared_ptr<detail::StateCore> core_;  // the state whose stack holds the slot
    mutable int slot_ = 0;
};

class LuaFunctionRef : public LuaReference {
    template <class T>
    struct IsShared : std::false_type {};
    template <class T>
    struct IsShared<std::shared_ptr<T>> : std::true_type {};

public:
    LuaFunctionRef() = default;
    LuaFunctionRef(std::nullptr_t) {}
    // The function at idx of L (nil gives an absent reference).
    LuaFunctionRef(lua_State* L, int idx) : LuaReference(L, idx) {}

    // Calls the function with the arguments in order and discards its results. Throws
    // engine::InvalidOperationError when the reference is absent.
    void CallArgs(const CallArg* args, std::size_t count) const;
    void CallArgs(std::initializer_list<CallArg> args) const { CallArgs(args.begin(), args.size()); }

    // One pinned argument: the call pushes the function and a copy of the slot, nothing more.
    void Call(const PinnedArg& arg) const;

    template <class... A>
    void Call(const A&... args) const {
        if constexpr (sizeof...(A) == 0) CallArgs(nullptr, 0);
        else CallArgs({CallArg(AsArg(args))...});  // temporaries live until the call returns
    }

    friend bool operator==(const LuaFunctionRef& a, const LuaFunctionRef& b) { return Same(a, b); }
    friend bool operator!=(const LuaFunctionRef& a, const LuaFunctionRef& b) { return !Same(a, b); }

    // A as the call takes it: a reference for what CallArg refers to, else a boxed value.
    template <class A>
    static decltype(auto) AsArg(const A& a) {
        if constexpr (std::is_same_v<A, engine::Value> || std::is_same_v<A, Spread> || std::is_same_v<A, engine::Bytes> ||
                      std::is_same_v<A, PinnedArg> ||
                      std::is_same_v<A, engine::ValueList> || std::is_base_of_v<LuaReference, A> || IsShared<A>::value)
            return (a);
        else if constexpr (std::is_convertible_v<const A&, std::string_view>)
            return std::string_view(a);
        else if constexpr (std::is_enum_v<A>)
            return engine::Value(static_cast<std::int64_t>(a));
        else if constexpr (std::is_constructible_v<engine::Value, const A&>)
            return engine::Value(a);
        else
            static_assert(sizeof(A) == 0, "no value form for this argument: call through engine/script/LuaCall.h");
    }

private:
    bool Pin(const PinnedArg& pin) const;
};

}  // namespace engine::script
