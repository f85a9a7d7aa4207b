/*
 * Publishes the native layer to Lua: the message types, the photo and share constants, the parent
 * gate and NativeManager. BindNative does the registration, and the helpers above it adapt calls
 * whose host signature does not suit a script. Host listeners need the most adapting: a Lua
 * function is wrapped in a delegate whose parameter count depends on the number of fixed
 * arguments, and adding, removing and finding a listener all build that wrapper through
 * LuaCallback so that they can be matched.
 */
#include "shell/native/BindingsNative.h"

#include <optional>
#include <string>

#include "engine/scene/BindingsRef.h"
#include "engine/script/Class.h"
#include "engine/script/Enum.h"
#include "engine/script/LuaDelegate.h"
#include "shell/native/NativeManager.h"
#include "shell/native/ParentShopGate.h"
#include "shell/native/ShareScene.h"
#include "shell/native/ShareType.h"
#include "shell/native/TakePhotoType.h"

namespace Tovik {

namespace {

namespace script = engine::script;
using script::Class;
using script::Defaults;
using script::LuaFunctionRef;
using script::LuaTableRef;
using M = NativeManager;
using Type = NativeMessageType;
using Callback = Core::HostListener::Callback;
using Object = Core::HostListener::Object;

// Read at each access from Lua, so scripts see the manager registered at that moment and not one
// captured when the classes were bound.
engine::Ref<M> Instance() { return M::instance; }

// A Lua function as a host listener: the call object (when there is one) goes first as its
// self, and the delegate takes the fixed arguments plus the payload, so it hears the messages
// of its type that carry a payload. More than three fixed arguments make a listener that is
// never called.
Callback LuaCallback(const LuaFunctionRef& fn, const LuaTableRef& callObject, std::size_t fixedArgs) {
    // The delegate has one parameter more than there are fixed arguments, the last being the
    // payload. With two fixed arguments it takes three objects, and Lua receives the call object
    // if present, both fixed arguments, then the payload.
    switch (fixedArgs) {
        case 0: return script::MakeLuaDelegate<void(Object)>(fn, callObject);
        case 1: return script::MakeLuaDelegate<void(Object, Object)>(fn, callObject);
        case 2: return script::MakeLuaDelegate<void(Object, Object, Object)>(fn, callObject);
        case 3: return script::MakeLuaDelegate<void(Object, Object, Object, Object)>(fn, callObject);
        default: return Callback();
    }
}

void AddHostListenerLua(M& m, Type type, const LuaFunctionRef& fn, const LuaTableRef& callObject,
                        const std::optional<engine::ValueList>& args) {
    // Absent arguments and an empty list both count as zero. With more than three the function
    // returns without registering anything or raising an error.
    const std::size_t n = args ? args->size() : 0;
    if (n > 3) return;
    // The call object is already bound inside the delegate, so the separate target is null.
    // Removal and lookup pass the same null target and must stay in step with this.
    m.AddHostListener(type, LuaCallback(fn, callObject, n), nullptr, args);
}

void RemoveHostListenerLua(M& m, Type type, const LuaFunctionRef& fn, const LuaTableRef& callObject) {
    // The caller does not say how many fixed arguments the listener was added with, so the wrapper
    // for each accepted count, 0 to 3, is built and removed in turn. Raising the limit means
    // changing this loop, the one in FindHostListenerLua, the switch in LuaCallback and the check
    // in AddHostListenerLua together.
    for (std::size_t n = 0; n <= 3; ++n) m.RemoveHostListener(type, LuaCallback(fn, callObject, n), nullptr);
}

// Tovik.NativeManager.FindHostListener(type, callback [, callObject]): the position of the
// script's host registration of callback (with that call object) in the type's host list of
// the registered manager, or -1.
int FindHostListenerLua(Type type, const LuaFunctionRef& fn, const LuaTableRef& callObject) {
    const M* m = M::instance.Get();
    const M::HostList* list = m ? m->HostListeners(type) : nullptr;
    // No registered manager and no list for this type both give -1.
    if (!list) return -1;
    // The search goes by argument count first and by position second. If one function was added
    // with different counts, the result is the match for the smallest count, which need not be the
    // earliest position in the list.
    for (std::size_t n = 0; n <= 3; ++n) {
        const int i = M::FindHostListener(*list, LuaCallback(fn, callObject, n), nullptr);
        if (i >= 0) return i;
    }
    return -1;
}

using LuaReg = void (M::*)(Type, const LuaFunctionRef&, const LuaTableRef&);
using NoArg = void (M::*)();

// These three wrap the constants as functions because StaticProperty is given a getter; each read
// returns a new string.
std::string SelectFromPhone() { return TakePhotoType::SelectFromPhone; }
std::string TakePhotoName() { return TakePhotoType::TakePhoto; }
std::string TakePhotoORCName() { return TakePhotoType::TakePhotoORC; }

// The gate for scripts: its callbacks are Lua functions (the cancelled one may be nil). A
// script can open a gate and cancel one, never pass one: only a person's answer verifies.
bool GateIsOpen() { return ParentShopGate::IsOpen(); }
void GateShow(const LuaFunctionRef& verified, const LuaFunctionRef& cancelled) {
    // A nil function becomes an empty callback instead of a delegate that wraps nothing. Otherwise
    // the lambda holds its own copy of the delegate, so it stays usable after GateShow has
    // returned and the person answers later.
    auto call = [](const LuaFunctionRef& fn) -> ParentShopGate::Callback {
        if (!fn) return nullptr;
        auto d = script::MakeLuaDelegate<void()>(fn);
        return [d] { d(); };
    };
    ParentShopGate::Show(call(verified), call(cancelled));
}
void GateCancel() { ParentShopGate::Cancel(); }

}  // namespace

void BindNative(script::LuaState& lua) {
    // The quoted names are what scripts write, so renaming one breaks the scripts that use it even
    // though the host code still builds.
    script::Enum<Type>(lua, "Tovik.NativeMessageType")
        .Value("TakePhoto", Type::TakePhoto)
        .Value("WXLoginSuccess", Type::WXLoginSuccess)
        .Value("WXSendMsgComplete", Type::WXSendMsgComplete)
        .Value("WXSubscribeSuccess", Type::WXSubscribeSuccess)
        .Value("H5ShareStaticImage", Type::H5ShareStaticImage)
        .Value("XiaoDuLogin", Type::XiaoDuLogin)
        .Value("XiaoDuInfo", Type::XiaoDuInfo)
        .Value("XiaoDuDeepLink", Type::XiaoDuDeepLink)
        .Value("TovikStatOnEvent", Type::TovikStatOnEvent)
        .Value("ShowOppoLoginBtn", Type::ShowOppoLoginBtn)
        .Value("OppoLoginCallback", Type::OppoLoginCallback)
        .Value("OppoBindCallback", Type::OppoBindCallback)
        .Value("PrivacyAgree", Type::PrivacyAgree)
        .Value("Oaid", Type::Oaid);

    Class<TakePhotoType>(lua, "Tovik.TakePhotoType")
        .StaticProperty<&SelectFromPhone>("SelectFromPhone")
        .StaticProperty<&TakePhotoName>("TakePhoto")
        .StaticProperty<&TakePhotoORCName>("TakePhotoORC");
    Class<Core::ShareScene>(lua, "Core.ShareScene")
        .StaticField<&Core::ShareScene::WXSceneSession>("WXSceneSession")
        .StaticField<&Core::ShareScene::WXSceneTimeline>("WXSceneTimeline")
        .StaticField<&Core::ShareScene::WXSceneFavorite>("WXSceneFavorite");
    Class<Core::ShareType>(lua, "Core.ShareType")
        .StaticField<&Core::ShareType::Text>("Text")
        .StaticField<&Core::ShareType::Image>("Image")
        .StaticField<&Core::ShareType::Webpage>("Webpage");

    // Static members only: a gate is made by Show, never added as a component by scripts or
    // templates.
    Class<ParentShopGate>(lua, "Tovik.ParentShopGate")
        .StaticProperty<&GateIsOpen>("IsOpen")
        .StaticMethod<&GateShow>("Show", Defaults(LuaFunctionRef()))
        .StaticMethod<&GateCancel>("Cancel");

    // AddHostListener and RemoveHostListener bind free functions whose first parameter is the
    // manager, so scripts call them like its own methods. FindHostListener is static and searches
    // the registered manager, whichever object the listener was added to. The casts pick one
    // overload by its exact signature: the Lua function and table form for the listener methods,
    // the form without arguments for TakePhoto. Defaults fills in trailing arguments, so
    // AddHostListener(type, fn) runs with no call object and no fixed arguments.
    Class<M>(lua, "Tovik.NativeManager")
        .Base<engine::Component>()
        .StaticProperty<&Instance>("instance")
        .StaticMethod<&FindHostListenerLua>("FindHostListener", Defaults(LuaTableRef()))
        .Method<&M::NativeSendMessage>("NativeSendMessage")
        .Method<static_cast<LuaReg>(&M::AddListener)>("AddListener", Defaults(LuaTableRef()))
        .Method<static_cast<LuaReg>(&M::AddUnremoveListener)>("AddUnremoveListener", Defaults(LuaTableRef()))
        .Method<static_cast<LuaReg>(&M::RemoveListener)>("RemoveListener", Defaults(LuaTableRef()))
        .Method<&M::RemoveAllListener>("RemoveAllListener")
        .Method<&AddHostListenerLua>("AddHostListener", Defaults(LuaTableRef(), std::optional<engine::ValueList>()))
        .Method<&RemoveHostListenerLua>("RemoveHostListener", Defaults(LuaTableRef()))
        .Method<&M::InitNotifyBridge>("InitNotifyBridge")
        .Method<&M::SetupAudio>("SetupAudio")
        .Method<&M::InitSDK>("InitSDK")
        .Method<&M::SetUid>("SetUid")
        .Method<&M::ReportError>("ReportError")
        .Method<&M::SendOpenSetting>("SendOpenSetting")
        .Method<&M::SendOpenPrivacy>("SendOpenPrivacy")
        .Method<&M::GetUriDeepLink>("GetUriDeepLink")
        .Method<&M::GetDeviceId>("GetDeviceId")
        .Method<&M::IsPad>("IsPad")
        .Method<&M::GetDeviceModel>("GetDeviceModel")
        .Method<&M::GetOperatingSystem>("GetOperatingSystem")
        .Method<&M::SetClipboard>("SetClipboard")
        .Method<&M::GetClipboard>("GetClipboard")
        .Method<&M::LaunchApp>("LaunchApp")
        .Method<&M::DeliverTovikStatArgs>("DeliverTovikStatArgs")
        .Method<&M::IsWeChatInstalled>("IsWeChatInstalled")
        .Method<&M::LoginWeChat>("LoginWeChat")
        .Method<&M::Share>("Share")
        .Method<&M::SubscribeMessage>("SubscribeMessage")
        .Method<&M::ShowQrcodeLoginView>("ShowQrcodeLoginView")
        .Method<&M::SelectPhoto>("SelectPhoto")
        .Method<static_cast<NoArg>(&M::TakePhoto)>("TakePhoto")
        .Method<&M::TakePhotoORC>("TakePhotoORC")
        .Method<&M::ShowCommonWebView>("ShowCommonWebView")
        .Method<&M::ShowShopWebView>("ShowShopWebView")
        .Method<&M::SendOpenWebView>("SendOpenWebView")
        .Method<&M::ShowRecommendPage>("ShowRecommendPage")
        .Method<&M::IsParentShopGateOpen>("IsParentShopGateOpen")
        .Method<&M::OpenAppInAppStore>("OpenAppInAppStore")
        .Method<&M::IsAppInstalled>("IsAppInstalled")
        .Method<&M::ShowAppReview>("ShowAppReview")
        .Method<&M::LoginXiaoDu>("LoginXiaoDu")
        .Method<&M::GetXiaoDuUserInfo>("GetXiaoDuUserInfo")
        .Method<&M::SetupXiaoDuDeeplink>("SetupXiaoDuDeeplink")
        .Method<&M::PlayXiaoDu>("PlayXiaoDu")
        .Method<&M::SendQueryIsSupportOppoLogin>("SendQueryIsSupportOppoLogin")
        .Method<&M::SendOppoLogin>("SendOppoLogin")
        .Method<&M::SendOppoBind>("SendOppoBind")
        .StaticMethod<&M::IsShopUrl>("IsShopUrl");
}

}  // namespace Tovik
