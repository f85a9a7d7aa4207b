/*
 * Connects the date picker, its wheels and their curves to Lua and to object templates. Scripts
 * reach the fields through small adapters, some of which check the value or call the picker's
 * setters. Templates go through MakePicker and MakeUnit, which add the component and then fill it
 * from JSON settings, reporting a malformed value against its key. Both routes depend on the same
 * numbering of ItemType.
 */
#include "shell/ui/BindingsPicker.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/assets/TemplateSettings.h"
#include "engine/core/Errors.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/script/Class.h"
#include "engine/script/Enum.h"
#include "shell/ui/AnimationCurve.h"
#include "shell/ui/DateTimePicker.h"
#include "shell/ui/DateTimeUnit.h"
#include "shell/ui/ItemType.h"

namespace Framework {

namespace {

using engine::script::Class;
using UnitRef = engine::Ref<DateTimeUnit>;
using Fn = engine::script::LuaFunctionRef;
using Tbl = engine::script::LuaTableRef;
using Args = std::optional<engine::ValueList>;

// Looks the C++ type up among the classes this Lua state already knows, so that BindPicker can
// avoid describing a shared type a second time.
template <class T>
bool Registered(engine::script::LuaState& lua) {
    return engine::script::detail::CoreOf(lua.L())->Find(engine::script::detail::KeyOf<T>()) != nullptr;
}

// ---- the picker's fields ----
template <ItemType W>
UnitRef UnitOf(const DateTimePicker& p) {
    // W is fixed at compile time, so each instantiation serves one property; anything other than
    // Year or Month falls to the day wheel.
    return W == ItemType::Year ? p.unitYear : (W == ItemType::Month ? p.unitMonth : p.unitDay);
}
template <ItemType W>
void SetUnitOf(DateTimePicker& p, const UnitRef& u) { p.SetUnit(W, u); }
// The curve is returned as a copy. Changing a key of it in a script leaves the picker alone until
// the curve is assigned back, which goes through SetScaleCurve.
AnimationCurve ScaleCurveOf(const DateTimePicker& p) { return p.scaleCurve; }
void SetScaleCurveOf(DateTimePicker& p, const AnimationCurve& c) { p.SetScaleCurve(c); }
AnimationCurve ColorCurveOf(const DateTimePicker& p) { return p.colorCurve; }
void SetColorCurveOf(DateTimePicker& p, const AnimationCurve& c) { p.SetColorCurve(c); }
void AddDateListener(DateTimePicker& p, const Fn& f, const Tbl& o, const Args& a) { p.AddDateChangedListener(f, o, a); }
void RemoveDateListener(DateTimePicker& p, const Fn& f, const Tbl& o) { p.RemoveDateChangedListener(f, o); }

// ---- a wheel's fields ----
ItemType ItemTypeOf(const DateTimeUnit& u) { return u.itemType; }
void SetItemTypeOf(DateTimeUnit& u, ItemType t) {
    const auto v = static_cast<std::int32_t>(t);
    // An enum value can arrive holding a number outside its named values, so it is checked before
    // the store: 2 is accepted as Day, while 3 or -1 throws and leaves itemType as it was.
    if (v < 0 || v > 2)
        throw engine::ArgumentOutOfRangeError("DateTimeUnit.itemType: " + std::to_string(v) +
                                              " is not a Framework.ItemType (Year 0, Month 1, Day 2)");
    u.itemType = t;
}
float SpacingOf(const DateTimeUnit& u) { return u.spacing; }
void SetSpacingOf(DateTimeUnit& u, float s) { u.spacing = s; }
std::string DescOf(const DateTimeUnit& u) { return u.desc; }
void SetDescOf(DateTimeUnit& u, const std::string& d) { u.desc = d; }

// AnimationCurve is a plain aggregate without constructors, so this function serves as the script
// constructor. The order is time then value for each key.
AnimationCurve NewCurve(float t0, float v0, float t1, float v1) { return AnimationCurve{t0, v0, t1, v1}; }
float Evaluate(const AnimationCurve& c, float t) { return c.Evaluate(t); }

// ---- template factories ----

// A curve setting: [[time0, value0], [time1, value1]].
AnimationCurve CurveSetting(const engine::TemplateSettings& s, const char* key, AnimationCurve d) {
    // An absent key keeps the default passed in, so a template needs to name only the curves it
    // changes.
    if (!s.Has(key)) return d;
    const engine::Json& j = s.At(key);
    auto key2 = [](const engine::Json& k) { return k.is_array() && k.size() == 2 && k[0].is_number() && k[1].is_number(); };
    // The outer array and its size are tested before j[0] and j[1] are touched, and the order of
    // the conditions must stay so. As an example, [[0, 1], [100, 0.5]] yields time0 0, value0 1,
    // time1 100 and value1 0.5.
    if (!j.is_array() || j.size() != 2 || !key2(j[0]) || !key2(j[1])) s.Fail(key, "[[time0, value0], [time1, value1]]");
    AnimationCurve c{j[0][0].get<float>(), j[0][1].get<float>(), j[1][0].get<float>(), j[1][1].get<float>()};
    // Stricter than AnimationCurve itself, which accepts its keys in either order. Equal times are
    // refused as well, so [[1, 0], [1, 1]] fails here.
    if (!(c.time1 > c.time0)) s.Fail(key, "two keys with the second one later");
    return c;
}

engine::Ref<engine::Component> MakePicker(engine::SceneObject& object, const engine::ObjectTemplate::Component& c,
                                          const engine::ObjectTemplate& tpl) {
    engine::TemplateSettings s(c, tpl);
    auto picker = object.AddComponent<DateTimePicker>();
    // The component's current path is the fallback, so the defaults live in DateTimePicker alone
    // and are not repeated here.
    picker->unitYearPath = s.String("unitYear", picker->unitYearPath);
    picker->unitMonthPath = s.String("unitMonth", picker->unitMonthPath);
    picker->unitDayPath = s.String("unitDay", picker->unitDayPath);
    picker->scaleCurve = CurveSetting(s, "scaleCurve", picker->scaleCurve);
    picker->colorCurve = CurveSetting(s, "colorCurve", picker->colorCurve);
    return picker;
}

engine::Ref<engine::Component> MakeUnit(engine::SceneObject& object, const engine::ObjectTemplate::Component& c,
                                        const engine::ObjectTemplate& tpl) {
    engine::TemplateSettings s(c, tpl);
    auto unit = object.AddComponent<DateTimeUnit>();
    // The position of the name in the list becomes the enum value, so the list must follow
    // ItemType: "Month" is at position 1 and gives Month. Without the setting the wheel is a Year
    // wheel.
    unit->itemType = static_cast<ItemType>(s.Enum("itemType", {"Year", "Month", "Day"}, 0));
    unit->spacing = s.Float("spacing", 0.0f);
    // A number beyond the range of float, such as 1e39, can become infinite when narrowed, and an
    // infinite spacing is no usable distance.
    if (!std::isfinite(unit->spacing)) s.Fail("spacing", "a finite number");
    unit->desc = s.String("desc", "");
    return unit;
}

}  // namespace

void RegisterPickerComponentKinds() {
    using engine::ComponentKinds;
    ComponentKinds::Register<DateTimePicker>("Framework.DateTimePicker");
    ComponentKinds::Register<DateTimeUnit>("Framework.DateTimeUnit");
    // Templates may use the short or the full name, and both lead to the same factory; the kinds
    // above carry the full name only.
    for (const char* name : {"DateTimePicker", "Framework.DateTimePicker"}) engine::TemplateComponents::Register(name, &MakePicker);
    for (const char* name : {"DateTimeUnit", "Framework.DateTimeUnit"}) engine::TemplateComponents::Register(name, &MakeUnit);
}

void BindPicker(engine::script::LuaState& lua) {
    RegisterPickerComponentKinds();
    // The curve is a general type that other bindings may already have described in this state, so
    // it is added only when absent.
    if (!Registered<AnimationCurve>(lua))
        Class<AnimationCurve>(lua, "Engine.AnimationCurve")
            .Ctor<>()
            .Ctor<&NewCurve>()
            .Property<&AnimationCurve::time0>("time0")
            .Property<&AnimationCurve::value0>("value0")
            .Property<&AnimationCurve::time1>("time1")
            .Property<&AnimationCurve::value1>("value1")
            .Method<&Evaluate>("Evaluate");

    // Scripts get the same three values that SetItemTypeOf accepts; a new wheel type needs a
    // change there, here and in MakeUnit's name list.
    engine::script::Enum<ItemType>(lua, "Framework.ItemType")
        .Value("Year", ItemType::Year)
        .Value("Month", ItemType::Month)
        .Value("Day", ItemType::Day);

    // currentValue is read-only for scripts, which influence it through the two methods at the
    // end.
    Class<DateTimeUnit>(lua, "Framework.DateTimeUnit")
        .Base<engine::Component>()
        .ReadOnly<&DateTimeUnit::currentValue>("currentValue")
        .Property<&ItemTypeOf, &SetItemTypeOf>("itemType")
        .Property<&SpacingOf, &SetSpacingOf>("spacing")
        .Property<&DescOf, &SetDescOf>("desc")
        .Method<&DateTimeUnit::ResetCurrentValue>("ResetCurrentValue")
        .Method<&DateTimeUnit::SetLimitRange>("SetLimitRange");

    using P = DateTimePicker;
    // The wheels and curves are assigned through adapters that call the picker's setters, while
    // year, month and day are bound straight to their members with no adapter between. To set all
    // three in one call, scripts have SetDate.
    Class<P>(lua, "Framework.DateTimePicker")
        .Base<engine::Component>()
        .StaticMethod<&P::Get>("Get")
        .StaticMethod<&P::Create>("Create")
        .Method<&P::SetDate>("SetDate")
        .Method<&AddDateListener>("AddDateChangedListener")
        .Method<&RemoveDateListener>("RemoveDateChangedListener")
        .Property<&UnitOf<ItemType::Year>, &SetUnitOf<ItemType::Year>>("unitYear")
        .Property<&UnitOf<ItemType::Month>, &SetUnitOf<ItemType::Month>>("unitMonth")
        .Property<&UnitOf<ItemType::Day>, &SetUnitOf<ItemType::Day>>("unitDay")
        .Property<&ScaleCurveOf, &SetScaleCurveOf>("scaleCurve")
        .Property<&ColorCurveOf, &SetColorCurveOf>("colorCurve")
        .Property<&P::year>("year")
        .Property<&P::month>("month")
        .Property<&P::day>("day");
}

}  // namespace Framework
