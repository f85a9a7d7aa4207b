/*
 * Registers the resource handle, its completion event, the two managers, the catalogue installer
 * and two enumerations with a Lua state. Small free functions adapt members whose C++ form is not
 * bound directly: they fix one signature, one constness and one return type for each script name.
 * BindResources then chains those adapters and direct member pointers onto Class and Enum
 * builders. The only decision taken at run time is whether the handle inherits its counting
 * methods from Countable or gets them bound on itself, so what was registered in the Lua state
 * earlier affects the result.
 */
#include "shell/res/BindingsResources.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"  // before Bytes.h: its kind enumeration has a member named Bytes
#include "engine/core/Bytes.h"
#include "engine/script/Class.h"
#include "engine/script/Enum.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "shell/core/Countable.h"
#include "shell/res/GCManager.h"
#include "shell/res/ResLoadType.h"
#include "shell/res/ResManager.h"
#include "shell/res/ResManagerUtil.h"
#include "shell/res/ResStorageType.h"
#include "shell/res/TovikResource.h"

namespace Framework {

namespace {

using engine::script::Class;
using engine::script::Defaults;
using engine::script::Enum;
using engine::script::LuaFunctionRef;
using engine::script::LuaTableRef;
using Ptr = TovikResource::Ptr;
using LoaderPtr = ResLoader::Ptr;

// Looks T up in the registry of this Lua state by its C++ type key, not by its script name. A null
// result means no class has been registered for T so far, so the answer depends on when the call
// is made.
template <class T>
bool Registered(engine::script::LuaState& lua) {
    return engine::script::detail::CoreOf(lua.L())->Find(engine::script::detail::KeyOf<T>()) != nullptr;
}

// ---- TovikResource ----

std::vector<Ptr> ListResource() { return {TovikResource::listResource().begin(), TovikResource::listResource().end()}; }
// Returns the handle's own list by reference, while the setter below takes a whole list by value
// and moves it in. Together they form the read and write halves of one script property.
TovikResource::DependList& ListDependOf(TovikResource& r) { return r.ListDepend(); }
void SetListDependOf(TovikResource& r, TovikResource::DependList list) { r.SetListDepend(std::move(list)); }
// Reads the error field into an optional string returned by value, so the caller gets a copy and
// not a reference into the handle.
std::optional<std::string> ErrorOf(const TovikResource& r) { return r.error; }
// This setter and the three after it take their argument by value and move it on, so the adapter
// itself adds no second copy of a large byte block or text.
void SetAssetOf(TovikResource& r, std::shared_ptr<engine::Asset> asset) { r.SetAsset(std::move(asset)); }
void SetBytesOf(TovikResource& r, std::optional<engine::Bytes> bytes) { r.SetBytes(std::move(bytes)); }
void SetTextOf(TovikResource& r, std::optional<std::string> text) { r.SetText(std::move(text)); }
void SetErrorOf(TovikResource& r, std::optional<std::string> error) { r.SetError(std::move(error)); }
std::shared_ptr<engine::Asset> AssetOf(const TovikResource& r) { return r.GetAsset(); }
std::optional<engine::Bytes> BytesOf(const TovikResource& r) { return r.GetBytes(); }
std::optional<std::string> TextOf(const TovikResource& r) { return r.GetText(); }
// The next three adapters take a TovikResource where the counting interface belongs to Countable.
// They are bound only when Countable has no registration of its own.
void RetainOf(TovikResource& r) { r.Retain(); }
void ReleaseOf(TovikResource& r) { r.Release(); }
bool IsUnuseOf(const TovikResource& r) { return r.IsUnuse(); }
int RefCountOf(const TovikResource& r) { return r.referenceCount(); }

// ---- the completion event of a handle ----

using ResourceEvent = TovikResource::CompleteEvent;
// Gives the listener call one fixed form of function plus table. The binding below supplies an
// empty table reference when the script passes the function alone.
void EventAdd(ResourceEvent& e, const LuaFunctionRef& f, const LuaTableRef& o) { e.AddListener(f, o); }
void EventRemove(ResourceEvent& e, const LuaFunctionRef& f, const LuaTableRef& o) { e.RemoveListener(f, o); }
void EventRemoveAll(ResourceEvent& e) { e.RemoveAllListener(); }
bool EventHas(const ResourceEvent& e) { return e.HasListener(); }
void EventInvoke(ResourceEvent& e, const Ptr& r) { e.Invoke(r); }
void EventInvokeAndCleanup(ResourceEvent& e, const Ptr& r) { e.InvokeAndCleanup(r); }

// ---- the Lua forms of ResManager and GCManager ----

using LuaLoad = LoaderPtr (ResManager::*)(const std::string&, ResStorageType, const LuaFunctionRef&, const LuaTableRef&,
                                          ResLoadType, bool);
using LuaCancel = void (ResManager::*)(const std::string&, const LuaFunctionRef&, const LuaTableRef&);
using LuaGC = void (GCManager::*)(const LuaFunctionRef&, const LuaTableRef&);
// The manager is handed out as a shared pointer, so script and C++ share ownership of the same
// instance.
std::shared_ptr<ResManager> ResManagerInstance() { return ResManager::instance(); }
void ResManagerDispose(ResManager& m) { m.Dispose(); }
std::shared_ptr<GCManager> GCManagerInstance() { return GCManager::instance(); }
void GCManagerDispose(GCManager& g) { g.Dispose(); }

}  // namespace

// Everything is registered in the given Lua state only; a second state needs its own call.
void BindResources(engine::script::LuaState& lua) {
    Enum<ResStorageType>(lua, "Framework.ResStorageType")
        .Value("Local", ResStorageType::Local)
        .Value("Remote", ResStorageType::Remote);
    Enum<ResLoadType>(lua, "Framework.ResLoadType")
        .Value("Synchronize", ResLoadType::Synchronize)
        .Value("Asynchronize", ResLoadType::Asynchronize);

    // Both listener methods default their last parameter, so a script call AddListener(f) arrives
    // as EventAdd(e, f, LuaTableRef()). Removal has the same default, which lets a listener added
    // without a table be named the same way when it is removed.
    Class<ResourceEvent>(lua, "Framework.EventActionT1_TovikResource")
        .Method<&EventAdd>("AddListener", Defaults(LuaTableRef()))
        .Method<&EventRemove>("RemoveListener", Defaults(LuaTableRef()))
        .Method<&EventRemoveAll>("RemoveAllListener")
        .Method<&EventHas>("HasListener")
        .Method<&EventInvoke>("Invoke")
        .Method<&EventInvokeAndCleanup>("InvokeAndCleanup");

    // The builder is held in a variable, unlike the others here, because the next step is chosen
    // at run time and the chain continues after it.
    Class<TovikResource> res(lua, "Framework.TovikResource");
    // This test sees only registrations made before this call. If Countable is bound later, the
    // handle has already taken the other branch and stays without that base.
    if (Registered<Countable>(lua)) {
        res.Base<Countable>();
    } else {
        // Without the base, scripts would have no way to hold or give up a handle, so the three
        // counting methods are put on the class itself under their plain names.
        res.Method<&RetainOf>("Retain").Method<&ReleaseOf>("Release").Method<&IsUnuseOf>("IsUnuse");
    }
    // The members from here on are the same for both branches. listResource builds a new vector at
    // each read, so changing the obtained list does not add or remove registered handles.
    res.Ctor<std::string, ResStorageType, ResLoadType, bool>()
        .StaticMethod<&TovikResource::Get>("Get")
        .StaticMethod<&TovikResource::Find>("Find")
        .StaticMethod<&TovikResource::GC>("GC")
        .StaticMethod<&TovikResource::ClearAll>("ClearAll")
        .StaticProperty<&ListResource>("listResource")
        .ReadOnly<&TovikResource::url>("url")
        .ReadOnly<&TovikResource::resType>("resType")
        .ReadOnly<&TovikResource::storageType>("storageType")
        .ReadOnly<&TovikResource::dontDispose>("dontDispose")
        .ReadOnly<&TovikResource::loadType>("loadType")
        .ReadOnly<&TovikResource::isDone>("isDone")
        .ReadOnly<&ErrorOf>("error")
        .ReadOnly<&RefCountOf>("referenceCount")
        .Property<&TovikResource::completeEvent>("completeEvent")
        .Property<&ListDependOf, &SetListDependOf>("ListDepend")
        .Method<&TovikResource::AddDepend>("AddDepend")
        .Method<&SetAssetOf>("SetAsset")
        .Method<&SetBytesOf>("SetBytes")
        .Method<&SetTextOf>("SetText")
        .Method<&SetErrorOf>("SetError")
        .Method<&TovikResource::OnCompleted>("OnCompleted")
        .Method<&AssetOf>("GetAsset")
        .Method<&BytesOf>("GetBytes")
        .Method<&TextOf>("GetText")
        .Method<&TovikResource::ResetWhenError>("ResetWhenError")
        .Method<&TovikResource::Dispose>("Dispose");

    // The cast names the overload taking a Lua function and table; the bare member name would not
    // tell the compiler which GC to bind.
    Class<GCManager>(lua, "Framework.GCManager")
        .Ctor<>()
        .StaticProperty<&GCManagerInstance>("instance")
        .Method<static_cast<LuaGC>(&GCManager::GC)>("GC", Defaults(LuaTableRef()))
        .Method<&GCManagerDispose>("Dispose");

    // Load has six parameters and defaults for the last three. A script call Load(url, storage, f)
    // therefore runs with an empty table, ResLoadType::Asynchronize and false. To pass the final
    // flag, a script has to give the table and the load type too.
    Class<ResManager>(lua, "Framework.ResManager")
        .Ctor<>()
        .StaticProperty<&ResManagerInstance>("instance")
        .Method<static_cast<LuaLoad>(&ResManager::Load)>("Load",
                                                        Defaults(LuaTableRef(), ResLoadType::Asynchronize, false))
        .Method<static_cast<LuaCancel>(&ResManager::Cancel)>("Cancel", Defaults(LuaTableRef()))
        .Method<&ResManagerDispose>("Dispose")
        .Property<&ResManager::resPathData>("resPathData")
        .Property<&ResManager::resDependData>("resDependData")
        .Property<&ResManager::addonPackData>("addonPackData");

    using Util = Core::ResManagerUtil;
    // ResetBundleSetting is registered twice under one script name, once with three data pointers
    // and once with two. Each cast picks one C++ overload, and both entries are needed for scripts
    // to leave out the add-on data.
    Class<Util>(lua, "Core.ResManagerUtil")
        .Ctor<>()
        .StaticMethod<static_cast<void (*)(const Util::ResPathDataPtr&, const Util::ResDependDataPtr&,
                                           const Util::AddonPackDataPtr&)>(&Util::ResetBundleSetting)>("ResetBundleSetting")
        .StaticMethod<static_cast<void (*)(const Util::ResPathDataPtr&, const Util::ResDependDataPtr&)>(
                          &Util::ResetBundleSetting)>("ResetBundleSetting")
        .StaticMethod<&Util::ResetResPathData>("ResetResPathData")
        .StaticMethod<&Util::ResetResDependData>("ResetResDependData")
        .StaticMethod<&Util::ResetAddonPackData>("ResetAddonPackData")
        .StaticMethod<&Util::AddResPathData>("AddResPathData")
        .StaticMethod<&Util::AddResDependData>("AddResDependData")
        .StaticMethod<&Util::AddAddonPackData>("AddAddonPackData");
}

}  // namespace Framework
