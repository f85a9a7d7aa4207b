/*
 * Exposes the helper classes to Lua and supplies the one binding that needs handwritten stack
 * work, attaching a component by class table or by name. That call first looks for the kind in
 * SceneObjectUtil's registered list; if it is not there, the kind is reduced to a short name and
 * handed to a small Lua chunk that asks the scene object itself. BindUtil stores that chunk in the
 * registry of the Lua state it is given, so it has to run for a state before scripts there call
 * AddComponent. The list of kinds, by contrast, is static and shared by the whole process.
 */
#include "shell/util/BindingsUtil.h"

#include <exception>
#include <string>
#include <string_view>

#include "engine/core/Errors.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/scene/BindingsRef.h"
#include "engine/script/Class.h"
#include "shell/util/BezierUtil.h"
#include "shell/util/ColorUtil.h"
#include "shell/util/InputUtil.h"
#include "shell/util/SceneObjectUtil.h"
#include "shell/util/TransformUtil.h"
#include "shell/util/TweenUtil.h"

namespace Framework {

namespace {

using engine::script::Class;

// Leaves the value at a dotted global path ("Engine.SpriteRenderer") on the stack, or nil.
void PushPath(lua_State* L, std::string_view path) {
    // The globals table is the starting value, and each round replaces the top of the stack with
    // one of its fields, so exactly one value is left whatever the outcome. For
    // "Engine.SpriteRenderer" the first round leaves the Engine table and the second leaves its
    // SpriteRenderer field.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    while (!path.empty()) {
        const auto dot = path.find('.');
        const std::string part(path.substr(0, dot));
        // A step that is missing or is not a table ends the walk with nil, because indexing such a
        // value outside a protected call would raise a Lua error from here.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_getfield(L, -1, part.c_str());
        lua_remove(L, -2);
        // Without a further dot the rest becomes empty, which ends the loop after the last part.
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    }
}

// The component kind named by the argument at idx: a registered class table or its name.
const SceneObjectUtil::ComponentType* TypeAt(lua_State* L, int idx) {
    // The exact type is tested because lua_isstring would also accept a number.
    if (lua_type(L, idx) == LUA_TSTRING) return SceneObjectUtil::FindComponentType(lua_tostring(L, idx));
    if (!lua_istable(L, idx)) return nullptr;
    // A class table carries no kind of its own, so it is compared by identity with the table found
    // at each registered name; the raw comparison runs no __eq metamethod. The index must be
    // absolute: PushPath grows the stack, and a relative index such as -1 would then mean the
    // pushed value.
    for (const auto& type : SceneObjectUtil::ComponentTypes()) {
        PushPath(L, type.name);
        const bool same = lua_rawequal(L, -1, idx) != 0;
        lua_pop(L, 1);
        if (same) return &type;
    }
    return nullptr;
}

// Kinds registered with SceneObjectUtil are attached here; any other kind goes by its short
// name ("Image" for Engine.Image or "Engine.Image") to the scene object's own
// GetComponent / AddComponent, which know the kinds of every module.
const char kByName[] = R"lua(
local go, name = ...
local c = go:GetComponent(name)
if c == nil then c = go:AddComponent(name) end
return c
)lua";
// Only the address of this variable matters: as a light userdata key in the registry it cannot
// collide with the string or number keys of other code.
const char kByNameKey = 0;

// The short name of the kind at idx: a class table's name or a dotted name without its module.
bool ShortNameAt(lua_State* L, int idx, std::string& out) {
    std::string full;
    if (lua_type(L, idx) == LUA_TSTRING) {
        full = lua_tostring(L, idx);
    } else if (lua_istable(L, idx)) {
        // The global tostring is called so that a class table's own __tostring can supply its
        // name. The call is protected, and on failure either the error message or the non-string
        // result is the single value to pop.
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, idx);
        if (lua_pcall(L, 1, 1, 0) != 0 || lua_type(L, -1) != LUA_TSTRING) {
            lua_pop(L, 1);
            return false;
        }
        full = lua_tostring(L, -1);
        lua_pop(L, 1);
        constexpr std::string_view kClass = "class ";
        // A plain table prints as something like "table: 0x..." and is turned down here; "class
        // Engine.Image" passes and loses its first six characters.
        if (full.compare(0, kClass.size(), kClass) != 0) return false;
        full.erase(0, kClass.size());
    } else {
        return false;
    }
    // The text after the last dot is kept: in "Engine.Image" the dot is at 6, which leaves
    // "Image". A name without a dot stays whole, and one that ends in a dot gives an empty result
    // and so false.
    const auto dot = full.rfind('.');
    out = dot == std::string::npos ? full : full.substr(dot + 1);
    return !out.empty();
}

// SceneObjectUtil.AddComponent(gameObject, typeOfComponent): the class table of a component
// kind, or its name.
int AddComponentByType(lua_State* L) {
    using engine::script::Stack;
    // Errors are only noted inside the inner block and raised after it. lua_error may leave by
    // longjmp, which skips C++ destructors, so the string and the references must already be gone
    // by then.
    bool failed = false;
    {
        engine::SceneObject* object = nullptr;
        // The type is checked before the value is read; a reference whose object is gone yields
        // null and ends in the same argument error as a wrong type.
        if (Stack<engine::Ref<engine::SceneObject>>::Is(L, 1)) object = Stack<engine::Ref<engine::SceneObject>>::Get(L, 1).Get();
        std::string shortName;
        if (!object) {
            lua_pushfstring(L, "bad argument #1 to 'AddComponent' (Engine.SceneObject expected, got %s)", luaL_typename(L, 1));
            failed = true;
        } else if (const SceneObjectUtil::ComponentType* type = TypeAt(L, 2)) {
            // A C++ exception must not unwind through Lua's own frames, so its text becomes the
            // Lua error message instead.
            try {
                Stack<engine::Ref<engine::Component>>::Push(L, SceneObjectUtil::AddComponent(*object, *type));
            } catch (const std::exception& e) {
                lua_pushstring(L, e.what());
                failed = true;
            }
        } else if (ShortNameAt(L, 2, shortName)) {
            // The kind is not registered, so the stored chunk is fetched and called with the
            // object and the short name. It returns the component already there or a newly added
            // one, and the protected call keeps a Lua error from jumping past shortName's
            // destructor.
            lua_pushlightuserdata(L, const_cast<char*>(&kByNameKey));
            lua_rawget(L, LUA_REGISTRYINDEX);
            lua_pushvalue(L, 1);
            lua_pushstring(L, shortName.c_str());
            if (lua_pcall(L, 2, 1, 0) != 0) failed = true;  // the message is on top
        } else {
            lua_pushfstring(L, "bad argument #2 to 'AddComponent' (component class expected, got %s)", luaL_typename(L, 2));
            failed = true;
        }
    }
    // Each failing branch has left its message on top of the stack, which is the value lua_error
    // raises; on success the component is there instead.
    if (failed) return lua_error(L);
    return 1;
}

using Tr = engine::Transform;

}  // namespace

void BindUtil(engine::script::LuaState& lua) {
    // The names have to equal the global paths of the class tables, since TypeAt finds a kind by
    // comparing the script's table with the one at that path. Registering a name again replaces
    // its entry, so binding a second state adds no duplicates.
    SceneObjectUtil::RegisterComponentType<engine::SpriteRenderer>("Engine.SpriteRenderer");
    SceneObjectUtil::RegisterComponentType<engine::TextMesh>("Engine.TextMesh");
    {
        lua_State* L = lua.L();
        // The key is pushed before the chunk is compiled, because lua_rawset expects the key below
        // the value. Loading only compiles the chunk; it first runs when a script needs it.
        lua_pushlightuserdata(L, const_cast<char*>(&kByNameKey));
        if (luaL_loadstring(L, kByName) != 0) throw engine::InvalidOperationError(lua_tostring(L, -1));
        lua_rawset(L, LUA_REGISTRYINDEX);
    }

    Class<TransformUtil>(lua, "Framework.TransformUtil")
        .Ctor<>()
        .StaticMethod<&TransformUtil::SetPosition>("SetPosition")
        .StaticMethod<&TransformUtil::SetPositionXY>("SetPositionXY")
        .StaticMethod<&TransformUtil::SetPositionX>("SetPositionX")
        .StaticMethod<&TransformUtil::SetPositionY>("SetPositionY")
        .StaticMethod<&TransformUtil::SetPositionZ>("SetPositionZ")
        .StaticMethod<&TransformUtil::SetLocalPosition>("SetLocalPosition")
        .StaticMethod<&TransformUtil::SetLocalPositionXY>("SetLocalPositionXY")
        .StaticMethod<&TransformUtil::SetLocalPositionX>("SetLocalPositionX")
        .StaticMethod<&TransformUtil::SetLocalPositionY>("SetLocalPositionY")
        .StaticMethod<&TransformUtil::SetLocalPositionZ>("SetLocalPositionZ")
        .StaticMethod<&TransformUtil::SetScale>("SetScale")
        .StaticMethod<&TransformUtil::GetScale>("GetScale")
        .StaticMethod<&TransformUtil::SetScaleXY>("SetScaleXY")
        .StaticMethod<&TransformUtil::SetScaleX>("SetScaleX")
        .StaticMethod<&TransformUtil::SetScaleY>("SetScaleY")
        .StaticMethod<&TransformUtil::SetScaleZ>("SetScaleZ")
        .StaticMethod<&TransformUtil::MulScale>("MulScale")
        .StaticMethod<&TransformUtil::MulScaleXY>("MulScaleXY")
        .StaticMethod<&TransformUtil::MulScaleX>("MulScaleX")
        .StaticMethod<&TransformUtil::MulScaleY>("MulScaleY")
        .StaticMethod<&TransformUtil::MulScaleZ>("MulScaleZ")
        .StaticMethod<&TransformUtil::ReverseScaleX>("ReverseScaleX")
        .StaticMethod<&TransformUtil::ReverseScaleY>("ReverseScaleY")
        .StaticMethod<&TransformUtil::ReverseScaleZ>("ReverseScaleZ")
        .StaticMethod<&TransformUtil::ReorderPositionZByY>("ReorderPositionZByY");

    // The plain name SetColor is ambiguous as a template argument, so each cast selects one
    // overload; all four share a single script name.
    Class<ColorUtil>(lua, "Framework.ColorUtil")
        .Ctor<>()
        .StaticMethod<static_cast<void (*)(engine::Image&, float, float, float, float)>(&ColorUtil::SetColor)>("SetColor")
        .StaticMethod<static_cast<void (*)(engine::Text&, float, float, float, float)>(&ColorUtil::SetColor)>("SetColor")
        .StaticMethod<static_cast<void (*)(engine::SpriteRenderer&, float, float, float, float)>(&ColorUtil::SetColor)>("SetColor")
        .StaticMethod<static_cast<void (*)(engine::TextMesh&, float, float, float, float)>(&ColorUtil::SetColor)>("SetColor");

    Class<BezierUtil>(lua, "Framework.BezierUtil").Ctor<>().StaticMethod<&BezierUtil::CalcBezierPoint>("CalcBezierPoint");

    Class<TweenUtil>(lua, "Framework.TweenUtil")
        .Ctor<>()
        .StaticMethod<&TweenUtil::To>("To")
        .StaticMethod<&TweenUtil::BezierTo2>("BezierTo2")
        .StaticMethod<&TweenUtil::BezierLocalTo2>("BezierLocalTo2")
        .StaticMethod<&TweenUtil::BezierTo2_WithPos>("BezierTo2_WithPos")
        .StaticMethod<&TweenUtil::BezierLocalTo2_WithPos>("BezierLocalTo2_WithPos");

    // AddComponent is bound to the stack-level function above rather than to the C++ overloads,
    // because its second argument may be a table or a string.
    Class<SceneObjectUtil>(lua, "Framework.SceneObjectUtil")
        .Ctor<>()
        .StaticMethod<&SceneObjectUtil::SetLayer>("SetLayer")
        .StaticMethod<&SceneObjectUtil::SetTag>("SetTag")
        .StaticMethod<&AddComponentByType>("AddComponent")
        .StaticMethod<&SceneObjectUtil::SetSortingLayer>("SetSortingLayer");

    Class<InputUtil>(lua, "Framework.InputUtil")
        .Ctor<>()
        .StaticMethod<&InputUtil::GetTouches>("GetTouches")
        .StaticMethod<&InputUtil::GetTouchCount>("GetTouchCount")
        .StaticMethod<&InputUtil::GetTouch>("GetTouch")
        .StaticMethod<&InputUtil::GetAxis>("GetAxis")
        .StaticMethod<&InputUtil::GetMouseButton>("GetMouseButton")
        .StaticMethod<&InputUtil::GetMouseButtonDown>("GetMouseButtonDown")
        .StaticMethod<&InputUtil::GetMouseButtonUp>("GetMouseButtonUp")
        .StaticMethod<&InputUtil::GetMousePosition>("GetMousePosition")
        .StaticMethod<&InputUtil::GetKeyDown>("GetKeyDown");
}

}  // namespace Framework
