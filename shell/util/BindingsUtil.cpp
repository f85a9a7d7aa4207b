/*
 * Registers the shell's static helper classes with a Lua state, one class table per helper under
 * the "Framework." prefix. BindUtil is the single entry point and does its work as a run of
 * chained registrations, each pairing a C++ function with the name scripts use. Most entries point
 * straight at the helper; AddComponent goes through a local adapter, and SetColor needs a cast for
 * each overload. Nothing is kept here between calls.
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
#include "engine/scene/BindingsKinds.h"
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

// SceneObjectUtil.AddComponent(gameObject, typeOfComponent): the class table of a component
// kind, or its name.
engine::Ref<engine::Component> AddComponentOfKind(engine::SceneObject& gameObject, const engine::ComponentKindArg& kind) {
    // KindOf turns the script's argument, a class table or a name, into the kind that
    // SceneObjectUtil expects, so this adapter is what gets registered in place of the helper
    // itself.
    return SceneObjectUtil::AddComponent(gameObject, engine::KindOf(kind));
}

using Tr = engine::Transform;

}  // namespace

// Affects only the state passed in, so another Lua state needs its own call. The quoted names are
// what scripts depend on: a C++ function can be renamed by changing its address here, while
// changing the string breaks the scripts that call it. Each function is a template argument, so
// its signature comes from the pointer, and a changed parameter list changes the script call with
// no edit here.
void BindUtil(engine::script::LuaState& lua) {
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

    // SetColor is overloaded, so its bare address would be ambiguous as a template argument; each
    // cast picks one version. The four share one script name and differ only in the type of the
    // first argument, as the rest are the same four floats. A further component type needs its own
    // line with its own cast.
    Class<ColorUtil>(lua, "Framework.ColorUtil")
        .Ctor<>()
        .StaticMethod<static_cast<void (*)(engine::Image&, float, float, float, float)>(&ColorUtil::SetColor)>("SetColor")
        .StaticMethod<static_cast<void (*)(engine::Text&, float, float, float, float)>(&ColorUtil::SetColor)>("SetColor")
        .StaticMethod<static_cast<void (*)(engine::SpriteRenderer&, float, float, float, float)>(&ColorUtil::SetColor)>("SetColor")
        .StaticMethod<static_cast<void (*)(engine::TextMesh&, float, float, float, float)>(&ColorUtil::SetColor)>("SetColor");

    // By the formula in its header, points (0,0,0), (1,2,0) and (2,0,0) with t 0.5 give (1,1,0),
    // while t 2 runs past the end to (4,-8,0), so scripts must keep t within 0 to 1 to stay on the
    // arc between the end points.
    Class<BezierUtil>(lua, "Framework.BezierUtil").Ctor<>().StaticMethod<&BezierUtil::CalcBezierPoint>("CalcBezierPoint");

    // These variants have distinct names, so a plain address is enough. Adding a C++ overload to
    // one of them would make its line ambiguous and call for a cast, as with SetColor.
    Class<TweenUtil>(lua, "Framework.TweenUtil")
        .Ctor<>()
        .StaticMethod<&TweenUtil::To>("To")
        .StaticMethod<&TweenUtil::BezierTo2>("BezierTo2")
        .StaticMethod<&TweenUtil::BezierLocalTo2>("BezierLocalTo2")
        .StaticMethod<&TweenUtil::BezierTo2_WithPos>("BezierTo2_WithPos")
        .StaticMethod<&TweenUtil::BezierLocalTo2_WithPos>("BezierLocalTo2_WithPos");

    // AddComponent is registered from the local adapter, yet scripts see it beside the other
    // functions of this table under the helper's own name.
    Class<SceneObjectUtil>(lua, "Framework.SceneObjectUtil")
        .Ctor<>()
        .StaticMethod<&SceneObjectUtil::SetLayer>("SetLayer")
        .StaticMethod<&SceneObjectUtil::SetTag>("SetTag")
        .StaticMethod<&AddComponentOfKind>("AddComponent")
        .StaticMethod<&SceneObjectUtil::SetSortingLayer>("SetSortingLayer");

    // A function added to InputUtil cannot be reached through this table until it gets a line
    // here.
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
