/*
 * Exposes the pager, its pages and its tabs to Lua. Most entries bind the C++ members directly;
 * the local functions stand in where a script call needs a check, a conversion or two C++ calls in
 * one. BindPager registers the component kinds before it describes the classes, so the names work
 * for adding components as well.
 */
#include "shell/ui/BindingsPager.h"

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Errors.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/scene/Transform.h"
#include "engine/script/Class.h"
#include "shell/ui/HorizonalSliderComponent.h"
#include "shell/ui/PageUnit.h"
#include "shell/ui/Tab.h"

namespace Framework {

namespace {

using engine::script::Class;
using engine::script::Defaults;
using Fn = engine::script::LuaFunctionRef;
using Tbl = engine::script::LuaTableRef;
using Args = std::optional<engine::ValueList>;
using TransformRef = engine::Ref<engine::Transform>;
using Slider = HorizonalSliderComponent;

// slider:AddPage(node): the PageUnit on the node's object (attached when there is none),
// added as the next page.
engine::Ref<PageUnit> AddPageNode(Slider& s, const TransformRef& node) {
    // Reports an absent node under the name of the script call, before PageUnit::Get has to deal
    // with it.
    if (!node) throw engine::NullReferenceError("HorizonalSliderComponent.AddPage: the node is absent");
    auto page = PageUnit::Get(node);
    s.AddPage(page);
    return page;
}

engine::Ref<PageUnit> GetPage(const Slider& s, std::int32_t index) {
    // Indices count from 0, unlike Lua's own tables: with three pages 0 to 2 are valid, and -1 or
    // 3 throws. The size is cast to a signed type so that the comparison with a negative index
    // stays signed.
    if (index < 0 || index >= static_cast<std::int32_t>(s.pages().size()))
        throw engine::ArgumentError("HorizonalSliderComponent.GetPage: " + std::to_string(index) + " is not a page (the pager has " +
                                    std::to_string(s.pages().size()) + ")");
    return s.pages()[static_cast<std::size_t>(index)];
}

std::int32_t PageCount(const Slider& s) { return static_cast<std::int32_t>(s.pages().size()); }

// slider:SetSelectIndex(i [, immediate]): as a tap on tab i: the page is selected and the pager
// snaps to it, focusing it when the snap ends; with immediate, it is there and focused at once.
void SelectAndSnap(Slider& s, std::int32_t index, bool immediate) {
    // Selection comes first because both calls below move to whichever page is selected at that
    // moment.
    s.SetSelectIndex(index);
    if (immediate) s.JumpToSelectPage();
    else s.SmoothToSelectPage();
}

template <class T>
using LuaAdd = void (T::*)(const Fn&, const Tbl&, const Args&);
template <class T>
using LuaRemove = void (T::*)(const Fn&, const Tbl&);

}  // namespace

void RegisterPagerComponentKinds() {
    using engine::ComponentKinds;
    // These names match the ones given to Class in BindPager; keep them the same when renaming, so
    // a component is known by one name everywhere.
    ComponentKinds::Register<HorizonalSliderComponent>("Framework.HorizonalSliderComponent");
    ComponentKinds::Register<PageUnit>("Framework.PageUnit");
    ComponentKinds::Register<Tab>("Framework.Tab");
}

void BindPager(engine::script::LuaState& lua) {
    RegisterPagerComponentKinds();

    // Defaults fill the trailing arguments, so a script may pass just the function: the owner
    // table is then an empty reference and the extra arguments are absent. The Remove calls take
    // no extra arguments and so need a single default.
    Class<PageUnit>(lua, "Framework.PageUnit")
        .Base<engine::Component>()
        .StaticMethod<&PageUnit::Get>("Get")
        .ReadOnly<&PageUnit::IsShowing>("IsShowing")
        .ReadOnly<&PageUnit::IsFocusing>("IsFocusing")
        .Method<&PageUnit::Focus>("Focus")
        .Method<&PageUnit::UnFocus>("UnFocus")
        .Method<&PageUnit::Show>("Show")
        .Method<&PageUnit::Hide>("Hide")
        .Method<&PageUnit::AddFocusListener>("AddFocusListener", Defaults(Tbl(), Args()))
        .Method<&PageUnit::RemoveFocusListener>("RemoveFocusListener", Defaults(Tbl()))
        .Method<&PageUnit::AddUnFocusListener>("AddUnFocusListener", Defaults(Tbl(), Args()))
        .Method<&PageUnit::RemoveUnFocusListener>("RemoveUnFocusListener", Defaults(Tbl()))
        .Method<&PageUnit::AddShowListener>("AddShowListener", Defaults(Tbl(), Args()))
        .Method<&PageUnit::RemoveShowListener>("RemoveShowListener", Defaults(Tbl()))
        .Method<&PageUnit::AddHideListener>("AddHideListener", Defaults(Tbl(), Args()))
        .Method<&PageUnit::RemoveHideListener>("RemoveHideListener", Defaults(Tbl()));

    // A script can write Index but only read IsSelected; selection changes through SetSelect.
    Class<Tab>(lua, "Framework.Tab")
        .Base<engine::Component>()
        .Property<&Tab::Index, &Tab::SetIndex>("Index")
        .ReadOnly<&Tab::IsSelected>("IsSelected")
        .Method<&Tab::SetSelect>("SetSelect");

    // AddPage, GetPage and SetSelectIndex are free functions that take the slider as their first
    // parameter, so Lua calls them like methods. SetSelectIndex here is SelectAndSnap, which also
    // moves the pager, whereas the C++ member of that name is just its first step. Leaving out the
    // last argument gives the smooth movement.
    Class<Slider>(lua, "Framework.HorizonalSliderComponent")
        .Base<engine::Component>()
        .StaticMethod<&Slider::Get>("Get")
        .ReadOnly<&Slider::SelectIndex>("SelectIndex")
        .ReadOnly<&PageCount>("pageCount")
        .Method<&AddPageNode>("AddPage")
        .Method<&GetPage>("GetPage")
        .Method<&SelectAndSnap>("SetSelectIndex", Defaults(false))
        .Method<&Slider::AddFocusListener>("AddFocusListener", Defaults(Tbl(), Args()))
        .Method<&Slider::RemoveFocusListener>("RemoveFocusListener", Defaults(Tbl()));
}

}  // namespace Framework
