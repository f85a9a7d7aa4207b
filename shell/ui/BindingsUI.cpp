#include "shell/ui/BindingsUI.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/TemplateComponents.h"
#include "engine/core/Errors.h"
#include "engine/scene/ComponentKinds.h"
#include "engine/scene/BindingsRef.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/script/Class.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEventData.h"
#include "shell/ui/BindingsEffects.h"
#include "shell/ui/BindingsPicker.h"
#include "shell/ui/BindingsPager.h"
#include "shell/ui/BindingsRichText.h"
#include "shell/ui/ButtonTrigger.h"
#include "shell/ui/TouchKeyboardAdjuster.h"
#include "shell/ui/ClickTrigger.h"
#include "shell/ui/DragTrigger.h"
#include "shell/ui/NoDrawingRayCast.h"
#include "shell/ui/ScreenUtil.h"
#include "shell/ui/UILayerManager.h"
#include "shell/ui/UILayer.h"
#include "shell/ui/UILayerName.h"
#include "shell/ui/UIStretch.h"

namespace Framework {

namespace {

using engine::script::Class;
using TransformRef = engine::Ref<engine::Transform>;

std::shared_ptr<UILayer> NewLayer(const std::string& name, const TransformRef& root) {
    return std::make_shared<UILayer>(name, root);
}
// An empty TransformRef takes the place of the root, so that scripts can leave that argument out.
std::shared_ptr<UILayer> NewRootLayer(const std::string& name) { return std::make_shared<UILayer>(name, TransformRef()); }
// Unwraps the result of GetTransform and wraps it again, so that scripts receive the same
// reference type that NewLayer accepts as a root.
TransformRef LayerTransform(const UILayer& layer) { return TransformRef(layer.GetTransform().Get()); }
// The vector is built anew on each call, so changing the returned list doesn't touch
// UILayerName::AllName.
std::vector<std::int32_t> AllNames() { return {UILayerName::AllName.begin(), UILayerName::AllName.end()}; }

// Looks T up by its C++ type key in the core belonging to this Lua state, so the answer doesn't
// depend on the name the class was given for scripts.
template <class T>
bool Registered(engine::script::LuaState& lua) {
    return engine::script::detail::CoreOf(lua.L())->Find(engine::script::detail::KeyOf<T>()) != nullptr;
}
std::string AssetName(const engine::Asset& a) { return a.name(); }
bool AssetAlive(const engine::Asset& a) { return a.IsAlive(); }
engine::Ref<engine::SceneObject> InstantiateAtRoot(const engine::ObjectTemplate& t) { return t.Instantiate(); }
// Scripts hand over a transform while the template wants a scene object, so the parent's own
// object is taken here. An empty parent is passed on as an empty reference instead of being
// dereferenced.
engine::Ref<engine::SceneObject> InstantiateUnder(const engine::ObjectTemplate& t, const TransformRef& parent) {
    return t.Instantiate(parent ? engine::Ref<engine::SceneObject>(&parent->gameObject()) : engine::Ref<engine::SceneObject>());
}

// Views come to the screen as instances of object templates that scripts load; whichever
// registration of the asset classes comes first stands.
void BindCarriedTypes(engine::script::LuaState& lua) {
    if (!Registered<engine::Asset>(lua))
        Class<engine::Asset>(lua, "Engine.Asset").ReadOnly<&AssetName>("name").Method<&AssetAlive>("IsAlive");
    if (!Registered<engine::ObjectTemplate>(lua))
        Class<engine::ObjectTemplate>(lua, "Engine.ObjectTemplate")
            .Base<engine::Asset>()
            .Method<&InstantiateAtRoot>("Instantiate")
            .Method<&InstantiateUnder>("Instantiate");
    // Engine.Object.Instantiate(template [, parent]) and Engine.GameObject.Instantiate, as
    // content written for engines calls them.
    Class<engine::script::detail::ObjectBox>(lua, "Engine.Object")
        .StaticMethod<&InstantiateAtRoot>("Instantiate")
        .StaticMethod<&InstantiateUnder>("Instantiate");
    Class<engine::SceneObject>(lua, "Engine.SceneObject")
        .StaticMethod<&InstantiateAtRoot>("Instantiate")
        .StaticMethod<&InstantiateUnder>("Instantiate");
}

void BindLayers(engine::script::LuaState& lua) {
    // The two constructors are overloads told apart by whether a root is given. Both return a
    // shared_ptr, so scripts and host code can hold a layer jointly.
    Class<UILayer>(lua, "Framework.UILayer")
        .Ctor<&NewLayer>()
        .Ctor<&NewRootLayer>()
        .Method<&LayerTransform>("GetTransform")
        .Method<&UILayer::AddChild>("AddChild")
        .Method<&UILayer::RemoveChild>("RemoveChild")
        .Method<&UILayer::SetAsFirstSibling>("SetAsFirstSibling")
        .Method<&UILayer::SetAsLastSibling>("SetAsLastSibling")
        .Method<&UILayer::SetFillWidth>("SetFillWidth")
        .Method<&UILayer::SetFillHeight>("SetFillHeight");

    // The single names are bound straight to their static members, whereas AllName needs a getter
    // because AllNames has to convert the container first.
    Class<UILayerName>(lua, "Framework.UILayerName")
        .Ctor<>()
        .StaticField<&UILayerName::SceneMovie>("SceneMovie")
        .StaticField<&UILayerName::Base>("Base")
        .StaticField<&UILayerName::View>("View")
        .StaticField<&UILayerName::Top>("Top")
        .StaticField<&UILayerName::Tips>("Tips")
        .StaticField<&UILayerName::Mask>("Mask")
        .StaticField<&UILayerName::Warn>("Warn")
        .StaticProperty<&AllNames>("AllName");

    // The entries take the addresses of the static members, not their values at binding time,
    // because Starter::AdjustResolution fills in ScreenUtil separately.
    Class<ScreenUtil>(lua, "Framework.ScreenUtil")
        .Ctor<>()
        .StaticField<&ScreenUtil::PreferWidth>("PreferWidth")
        .StaticField<&ScreenUtil::PreferHeight>("PreferHeight")
        .StaticField<&ScreenUtil::Width>("Width")
        .StaticField<&ScreenUtil::Height>("Height")
        .StaticField<&ScreenUtil::PreferAspect>("PreferAspect");
}

using Fn = engine::script::LuaFunctionRef;
using Tbl = engine::script::LuaTableRef;
using Args = std::optional<engine::ValueList>;
using EventData = std::shared_ptr<engine::PointerEventData>;

// A script may pass its own event data, or none.
engine::PointerEventData& DataOf(const EventData& data) {
    // Static because a reference to it leaves the function, and thread-local so that threads don't
    // share it. Its contents last only until the next call without data on the same thread, so a
    // handler must not keep the reference.
    static thread_local engine::PointerEventData blank;
    if (data) return *data;
    // Wipes whatever an earlier handler wrote, so that each call without data starts from default
    // values.
    blank = engine::PointerEventData();
    return blank;
}

// Scripts register with (function [, call object [, extra arguments]]) and remove with
// (function [, call object]); the host forms take delegates and are not for scripts.
template <class T>
using LuaAdd = void (T::*)(const Fn&, const Tbl&, const Args&);
template <class T>
using LuaRemove = void (T::*)(const Fn&, const Tbl&);

engine::Ref<UILayerManager> ManagerInstance() { return UILayerManager::instance; }

void BindManager(engine::script::LuaState& lua) {
    Class<UILayerManager>(lua, "Framework.UILayerManager")
        .Base<engine::Component>()
        .StaticProperty<&ManagerInstance>("instance")
        .Method<&UILayerManager::SetPreferResolution>("SetPreferResolution")
        .Method<&UILayerManager::GetLayer>("GetLayer")
        .Method<&UILayerManager::GetCanvas>("GetCanvas")
        .Method<&UILayerManager::SetCanvasToPreferResolution>("SetCanvasToPreferResolution")
        .ReadOnly<&UILayerManager::camera>("camera")
        .ReadOnly<&UILayerManager::width>("width")
        .ReadOnly<&UILayerManager::height>("height");
}

engine::Ref<engine::Button> ButtonOf(const ButtonTrigger& t) { return t.button; }
// Replacing the button doesn't repeat the colour setup of ButtonTrigger::Awake. With an empty
// reference the trigger's pointer handlers return at once.
void SetButtonOf(ButtonTrigger& t, const engine::Ref<engine::Button>& b) { t.button = b; }

// The handlers take their event by reference while scripts hold it in a shared_ptr that may be
// empty; DataOf bridges the two for each trigger type.
template <class T>
void Down(T& t, const EventData& d) { t.OnPointerDown(DataOf(d)); }
template <class T>
void Up(T& t, const EventData& d) { t.OnPointerUp(DataOf(d)); }
template <class T>
void Click(T& t, const EventData& d) { t.OnPointerClick(DataOf(d)); }
void DragMove(DragTrigger& t, const EventData& d) { t.OnDrag(DataOf(d)); }
void DragBegin(DragTrigger& t, const EventData& d) { t.OnBeginDrag(DataOf(d)); }
void DragEnd(DragTrigger& t, const EventData& d) { t.OnEndDrag(DataOf(d)); }

void BindTriggers(engine::script::LuaState& lua) {
    using BT = ButtonTrigger;
    // AddClickListener and RemoveClickListener also have overloads for host callbacks, so their
    // bare addresses would be ambiguous; the casts pick the Lua forms. LuaAdd and LuaRemove must
    // match the declared parameter lists exactly, or the casts don't compile.
    Class<BT>(lua, "Framework.ButtonTrigger")
        .Base<engine::Component>()
        .StaticMethod<&BT::Get>("Get")
        .Method<static_cast<LuaAdd<BT>>(&BT::AddClickListener)>("AddClickListener")
        .Method<static_cast<LuaRemove<BT>>(&BT::RemoveClickListener)>("RemoveClickListener")
        .Method<&BT::InvokeClickListener>("InvokeClickListener")
        .Property<&ButtonOf, &SetButtonOf>("button")
        .Method<&Down<BT>>("OnPointerDown")
        .Method<&Up<BT>>("OnPointerUp")
        .Method<&Click<BT>>("OnPointerClick");

    using CT = ClickTrigger;
    // Click, down and up each have their own add and remove pair, and scripts can also call the
    // pointer handlers directly.
    Class<CT>(lua, "Framework.ClickTrigger")
        .Base<engine::Component>()
        .StaticMethod<&CT::Get>("Get")
        .Method<static_cast<LuaAdd<CT>>(&CT::AddClickListener)>("AddClickListener")
        .Method<static_cast<LuaRemove<CT>>(&CT::RemoveClickListener)>("RemoveClickListener")
        .Method<static_cast<LuaAdd<CT>>(&CT::AddDownListener)>("AddDownListener")
        .Method<static_cast<LuaRemove<CT>>(&CT::RemoveDownListener)>("RemoveDownListener")
        .Method<static_cast<LuaAdd<CT>>(&CT::AddUpListener)>("AddUpListener")
        .Method<static_cast<LuaRemove<CT>>(&CT::RemoveUpListener)>("RemoveUpListener")
        .Method<&Down<CT>>("OnPointerDown")
        .Method<&Up<CT>>("OnPointerUp")
        .Method<&Click<CT>>("OnPointerClick");

    using DT = DragTrigger;
    // Listeners exist here for begin, drag and end only; pointer down and up are bound as handlers
    // without a listener pair.
    Class<DT>(lua, "Framework.DragTrigger")
        .Base<engine::Component>()
        .StaticMethod<&DT::Get>("Get")
        .Method<static_cast<LuaAdd<DT>>(&DT::AddBeginListener)>("AddBeginListener")
        .Method<static_cast<LuaRemove<DT>>(&DT::RemoveBeginListener)>("RemoveBeginListener")
        .Method<static_cast<LuaAdd<DT>>(&DT::AddDragListener)>("AddDragListener")
        .Method<static_cast<LuaRemove<DT>>(&DT::RemoveDragListener)>("RemoveDragListener")
        .Method<static_cast<LuaAdd<DT>>(&DT::AddEndListener)>("AddEndListener")
        .Method<static_cast<LuaRemove<DT>>(&DT::RemoveEndListener)>("RemoveEndListener")
        .Method<&Down<DT>>("OnPointerDown")
        .Method<&Up<DT>>("OnPointerUp")
        .Method<&DragMove>("OnDrag")
        .Method<&DragBegin>("OnBeginDrag")
        .Method<&DragEnd>("OnEndDrag");
}

void BindComponents(engine::script::LuaState& lua) {
    // A graphic of the UI: its colour and raycastTarget come from Engine.Graphic when the UI is bound.
    if (Registered<engine::Graphic>(lua)) Class<NoDrawingRayCast>(lua, "NoDrawingRayCast").Base<engine::Graphic>();
    else Class<NoDrawingRayCast>(lua, "NoDrawingRayCast").Base<engine::Component>();
    using TKA = TouchKeyboardAdjuster;
    Class<TKA>(lua, "Framework.TouchKeyboardAdjuster")
        .Base<engine::Component>()
        .StaticMethod<&TKA::Get>("Get")
        .Method<&TKA::SetTransfContainer>("SetTransfContainer")
        .Method<&TKA::GetKeyboardHeight>("GetKeyboardHeight")
        .Property<&TKA::offsetY>("offsetY");
    Class<UIStretch>(lua, "Framework.UIStretch")
        .Base<engine::Component>()
        .Method<&UIStretch::GetFringePersent>("GetFringePersent")
        .StaticField<&UIStretch::FringePersent>("FringePersent");
}

// A template's hit area: {"type": "NoDrawingRayCast"}, optionally "raycastTarget" (true).
engine::Ref<engine::Component> MakeHitArea(engine::SceneObject& object, const engine::ObjectTemplate::Component& c,
                                           const engine::ObjectTemplate&) {
    auto area = object.AddComponent<NoDrawingRayCast>();
    if (c.settings.contains("raycastTarget")) {
        if (!c.settings["raycastTarget"].is_boolean())
            throw engine::ArgumentError("NoDrawingRayCast: \"raycastTarget\" must be true or false");
        area->SetRaycastTarget(c.settings["raycastTarget"].get<bool>());
    }
    return area;
}

}  // namespace

void RegisterUIComponentKinds() {
    using engine::ComponentKinds;
    ComponentKinds::Register<ButtonTrigger>("Framework.ButtonTrigger");
    ComponentKinds::Register<ClickTrigger>("Framework.ClickTrigger");
    ComponentKinds::Register<DragTrigger>("Framework.DragTrigger");
    ComponentKinds::Register<NoDrawingRayCast>("NoDrawingRayCast");
    ComponentKinds::Register<UIStretch>("Framework.UIStretch");
    ComponentKinds::Register<TouchKeyboardAdjuster>("Framework.TouchKeyboardAdjuster");
    ComponentKinds::Register<UILayerManager>("Framework.UILayerManager", ComponentKinds::FindOnly);
    engine::TemplateComponents::Register("NoDrawingRayCast", &MakeHitArea);
    RegisterEffectComponentKinds();
    RegisterPickerComponentKinds();
    RegisterPagerComponentKinds();
    RegisterRichTextKinds();
}

void BindUI(engine::script::LuaState& lua) {
    RegisterUIComponentKinds();
    BindCarriedTypes(lua);
    BindComponents(lua);
    BindLayers(lua);
    BindManager(lua);
    BindTriggers(lua);
    BindEffects(lua);
    BindPicker(lua);
    BindPager(lua);
    BindRichText(lua);
}

}  // namespace Framework
