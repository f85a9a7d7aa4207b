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
using engine::script::Enum;
using engine::script::LuaFunctionRef;
using engine::script::LuaTableRef;
using Ptr = TovikResource::Ptr;
using LoaderPtr = ResLoader::Ptr;

template <class T>
bool Registered(engine::script::LuaState& lua) {
    return engine::script::detail::CoreOf(lua.L())->Find(engine::script::detail::KeyOf<T>()) != nullptr;
}

// ---- TovikResource ----

std::vector<Ptr> ListResource() { return {TovikResource::listResource().begin(), TovikResource::listResource().end()}; }
TovikResource::DependList& ListDependOf(TovikResource& r) { return r.ListDepend(); }
void SetListDependOf(TovikResource& r, TovikResource::DependList list) { r.SetListDepend(std::move(list)); }
std::optional<std::string> ErrorOf(const TovikResource& r) { return r.error; }
void SetAssetOf(TovikResource& r, std::shared_ptr<engine::Asset> asset) { r.SetAsset(std::move(asset)); }
void SetBytesOf(TovikResource& r, std::optional<engine::Bytes> bytes) { r.SetBytes(std::move(bytes)); }
void SetTextOf(TovikResource& r, std::optional<std::string> text) { r.SetText(std::move(text)); }
void SetErrorOf(TovikResource& r, std::optional<std::string> error) { r.SetError(std::move(error)); }
std::shared_ptr<engine::Asset> AssetOf(const TovikResource& r) { return r.GetAsset(); }
std::optional<engine::Bytes> BytesOf(const TovikResource& r) { return r.GetBytes(); }
std::optional<std::string> TextOf(const TovikResource& r) { return r.GetText(); }
void RetainOf(TovikResource& r) { r.Retain(); }
void ReleaseOf(TovikResource& r) { r.Release(); }
bool IsUnuseOf(const TovikResource& r) { return r.IsUnuse(); }
int RefCountOf(const TovikResource& r) { return r.referenceCount(); }

// ---- the completion event of a handle ----

using ResourceEvent = TovikResource::CompleteEvent;
void EventAdd(ResourceEvent& e, const LuaFunctionRef& f, const LuaTableRef& o) { e.AddListener(f, o); }
void EventAdd1(ResourceEvent& e, const LuaFunctionRef& f) { e.AddListener(f, LuaTableRef()); }
void EventRemove(ResourceEvent& e, const LuaFunctionRef& f, const LuaTableRef& o) { e.RemoveListener(f, o); }
void EventRemove1(ResourceEvent& e, const LuaFunctionRef& f) { e.RemoveListener(f, LuaTableRef()); }
void EventRemoveAll(ResourceEvent& e) { e.RemoveAllListener(); }
bool EventHas(const ResourceEvent& e) { return e.HasListener(); }
void EventInvoke(ResourceEvent& e, const Ptr& r) { e.Invoke(r); }
void EventInvokeAndCleanup(ResourceEvent& e, const Ptr& r) { e.InvokeAndCleanup(r); }

// ---- ResManager (the Lua forms) ----

LoaderPtr Load3(ResManager& m, const std::string& url, ResStorageType st, const LuaFunctionRef& f) {
    return m.Load(url, st, f, LuaTableRef());
}
LoaderPtr Load4(ResManager& m, const std::string& url, ResStorageType st, const LuaFunctionRef& f, const LuaTableRef& o) {
    return m.Load(url, st, f, o);
}
LoaderPtr Load5(ResManager& m, const std::string& url, ResStorageType st, const LuaFunctionRef& f, const LuaTableRef& o,
                ResLoadType lt) {
    return m.Load(url, st, f, o, lt);
}
LoaderPtr Load6(ResManager& m, const std::string& url, ResStorageType st, const LuaFunctionRef& f, const LuaTableRef& o,
                ResLoadType lt, bool dontDispose) {
    return m.Load(url, st, f, o, lt, dontDispose);
}
void Cancel2(ResManager& m, const std::string& url, const LuaFunctionRef& f) { m.Cancel(url, f, LuaTableRef()); }
void Cancel3(ResManager& m, const std::string& url, const LuaFunctionRef& f, const LuaTableRef& o) { m.Cancel(url, f, o); }
std::shared_ptr<ResManager> ResManagerInstance() { return ResManager::instance(); }
void ResManagerDispose(ResManager& m) { m.Dispose(); }

// ---- GCManager ----

std::shared_ptr<GCManager> GCManagerInstance() { return GCManager::instance(); }
void GC1(GCManager& g, const LuaFunctionRef& f) { g.GC(f, LuaTableRef()); }
void GC2(GCManager& g, const LuaFunctionRef& f, const LuaTableRef& o) { g.GC(f, o); }
void GCManagerDispose(GCManager& g) { g.Dispose(); }

}  // namespace

void BindResources(engine::script::LuaState& lua) {
    Enum<ResStorageType>(lua, "Framework.ResStorageType")
        .Value("Local", ResStorageType::Local)
        .Value("Remote", ResStorageType::Remote);
    Enum<ResLoadType>(lua, "Framework.ResLoadType")
        .Value("Synchronize", ResLoadType::Synchronize)
        .Value("Asynchronize", ResLoadType::Asynchronize);

    Class<ResourceEvent>(lua, "Framework.EventActionT1_TovikResource")
        .Method("AddListener", &EventAdd)
        .Method("AddListener", &EventAdd1)
        .Method("RemoveListener", &EventRemove)
        .Method("RemoveListener", &EventRemove1)
        .Method("RemoveAllListener", &EventRemoveAll)
        .Method("HasListener", &EventHas)
        .Method("Invoke", &EventInvoke)
        .Method("InvokeAndCleanup", &EventInvokeAndCleanup);

    Class<TovikResource> res(lua, "Framework.TovikResource");
    if (Registered<Countable>(lua)) {
        res.Base<Countable>();
    } else {
        res.Method("Retain", &RetainOf).Method("Release", &ReleaseOf).Method("IsUnuse", &IsUnuseOf);
    }
    res.Ctor<std::string, ResStorageType, ResLoadType, bool>()
        .StaticMethod("Get", &TovikResource::Get)
        .StaticMethod("Find", &TovikResource::Find)
        .StaticMethod("GC", &TovikResource::GC)
        .StaticMethod("ClearAll", &TovikResource::ClearAll)
        .StaticProperty("listResource", &ListResource)
        .ReadOnly("url", &TovikResource::url)
        .ReadOnly("resType", &TovikResource::resType)
        .ReadOnly("storageType", &TovikResource::storageType)
        .ReadOnly("dontDispose", &TovikResource::dontDispose)
        .ReadOnly("loadType", &TovikResource::loadType)
        .ReadOnly("isDone", &TovikResource::isDone)
        .ReadOnly("error", &ErrorOf)
        .ReadOnly("referenceCount", &RefCountOf)
        .Property("completeEvent", &TovikResource::completeEvent)
        .Property("ListDepend", &ListDependOf, &SetListDependOf)
        .Method("AddDepend", &TovikResource::AddDepend)
        .Method("SetAsset", &SetAssetOf)
        .Method("SetBytes", &SetBytesOf)
        .Method("SetText", &SetTextOf)
        .Method("SetError", &SetErrorOf)
        .Method("OnCompleted", &TovikResource::OnCompleted)
        .Method("GetAsset", &AssetOf)
        .Method("GetBytes", &BytesOf)
        .Method("GetText", &TextOf)
        .Method("ResetWhenError", &TovikResource::ResetWhenError)
        .Method("Dispose", &TovikResource::Dispose);

    Class<GCManager>(lua, "Framework.GCManager")
        .Ctor<>()
        .StaticProperty("instance", &GCManagerInstance)
        .Method("GC", &GC1)
        .Method("GC", &GC2)
        .Method("Dispose", &GCManagerDispose);

    Class<ResManager>(lua, "Framework.ResManager")
        .Ctor<>()
        .StaticProperty("instance", &ResManagerInstance)
        .Method("Load", &Load3)
        .Method("Load", &Load4)
        .Method("Load", &Load5)
        .Method("Load", &Load6)
        .Method("Cancel", &Cancel2)
        .Method("Cancel", &Cancel3)
        .Method("Dispose", &ResManagerDispose)
        .Property("resPathData", &ResManager::resPathData)
        .Property("resDependData", &ResManager::resDependData)
        .Property("addonPackData", &ResManager::addonPackData);

    using Util = Core::ResManagerUtil;
    Class<Util>(lua, "Core.ResManagerUtil")
        .Ctor<>()
        .StaticMethod("ResetBundleSetting",
                      static_cast<void (*)(const Util::ResPathDataPtr&, const Util::ResDependDataPtr&,
                                           const Util::AddonPackDataPtr&)>(&Util::ResetBundleSetting))
        .StaticMethod("ResetBundleSetting",
                      static_cast<void (*)(const Util::ResPathDataPtr&, const Util::ResDependDataPtr&)>(
                          &Util::ResetBundleSetting))
        .StaticMethod("ResetResPathData", &Util::ResetResPathData)
        .StaticMethod("ResetResDependData", &Util::ResetResDependData)
        .StaticMethod("ResetAddonPackData", &Util::ResetAddonPackData)
        .StaticMethod("AddResPathData", &Util::AddResPathData)
        .StaticMethod("AddResDependData", &Util::AddResDependData)
        .StaticMethod("AddAddonPackData", &Util::AddAddonPackData);
}

}  // namespace Framework
