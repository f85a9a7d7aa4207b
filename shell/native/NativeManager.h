#pragma once
// The one component through which the host and the app talk. Host -> app: message strings
// (the type number, then "$" and the payload when there is one) reach NativeSendMessage, which
// hands them to three registries per type: host listeners, one-shot Lua listeners (dropped
// after the first message of their type) and persistent Lua listeners, in that order. The
// host addresses its messages to the scene object that carries this component, method
// "NativeSendMessage" (engine::HostMessageChannel). Two reserved codes put the parental gate
// in front of the host's own shop: 24 (request, payload: the request id) and 25 (withdrawal).
// App -> host: the thin calls of static host methods below (through engine::HostBridge); what
// takes time comes back as a message.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Value.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"
#include "shell/core/MonoSingleton.h"
#include "shell/lua/EventActionT1.h"
#include "shell/lua/HostListener.h"
#include "shell/native/NativeMessageType.h"

namespace Tovik {

class NativeManager : public Framework::MonoSingleton<NativeManager> {
public:
    static constexpr const char* FullTypeName = "Tovik.NativeManager";
    static constexpr const char* MessageMethod = "NativeSendMessage";

    // Host classes (without their package prefix in the table of names, with it here).
    static constexpr const char* HostActivityClass = "com.tovik.quillbay.MyHostActivity";
    static constexpr const char* DeviceServiceClass = "com.tovik.quillbay.service.DeviceService";
    static constexpr const char* WeChatServiceClass = "com.tovik.quillbay.service.WeChatService";
    static constexpr const char* PhotoServiceClass = "com.tovik.quillbay.service.PhotoService";
    static constexpr const char* WebViewServiceClass = "com.tovik.quillbay.service.WebViewService";
    static constexpr const char* AppStoreServiceClass = "com.tovik.quillbay.service.AppStoreService";
    static constexpr const char* XiaoDuServiceClass = "com.tovik.quillbay.service.XiaoDuService";
    static constexpr const char* PlayTypeActivityClass = "com.tovik.quillbay.activity.PlayTypeActivity";
    static constexpr const char* OppoServiceClass = "com.tovik.quillbay.service.OppoService";
    static constexpr const char* ParentShopNavigationClass = "com.tovik.quillbay.service.ParentShopNavigation";

    using LuaFunctionRef = engine::script::LuaFunctionRef;
    using LuaTableRef = engine::script::LuaTableRef;
    // The payload of a message: a text, or nil for a message without payload.
    using MessageEvent = Framework::EventActionT1<engine::Value>;
    using HostList = std::vector<std::shared_ptr<Core::HostListener>>;

    NativeManager();

    void Awake() override;
    void OnDestroy() override;

    // ---- host -> app ----
    // Raises engine::FormatError (before any listener is called) when the type part is not a
    // signed 32-bit decimal integer.
    void NativeSendMessage(const std::string& message);

    void AddListener(NativeMessageType type, const LuaFunctionRef& callback, const LuaTableRef& callObject = {});
    void AddUnremoveListener(NativeMessageType type, const LuaFunctionRef& callback, const LuaTableRef& callObject = {});
    void RemoveListener(NativeMessageType type, const LuaFunctionRef& callback, const LuaTableRef& callObject = {});
    // Drops the type's one-shot Lua listeners and its host listeners; persistent ones stay.
    void RemoveAllListener(NativeMessageType type);

    void AddHostListener(NativeMessageType type, const Core::HostListener::Callback& callback,
                         const void* targetObject = nullptr, std::optional<engine::ValueList> args = std::nullopt);
    void RemoveHostListener(NativeMessageType type, const Core::HostListener::Callback& callback,
                            const void* targetObject = nullptr);
    // Index of the first entry with an equal delegate and the very same target, or -1.
    static int FindHostListener(const HostList& list, const Core::HostListener::Callback& callback,
                                const void* targetObject);

    // Set-up hooks of the start-up component: nothing to do on this platform.
    void InitNotifyBridge() {}
    void SetupAudio() {}

    // Answers the host's gate request (ParentShopNavigation.complete(long, boolean)).
    void CompleteNativeShopGate(std::int64_t requestId, bool verified);

    // ---- app -> host ----
    void InitSDK();
    void SetUid(std::int64_t uid);
    void ReportError(const std::string& name, const std::string& tracebackMsg);
    void SendOpenSetting();
    void SendOpenPrivacy();
    std::string GetUriDeepLink();
    std::string GetDeviceId();
    bool IsPad();
    std::string GetDeviceModel();
    std::string GetOperatingSystem();
    void SetClipboard(const std::string& content);
    std::string GetClipboard();
    void LaunchApp(const std::string& packageName);
    void DeliverTovikStatArgs(const std::string& json);
    bool IsWeChatInstalled();
    void LoginWeChat();
    void Share(std::int32_t scene, std::int32_t shareType, const std::string& shareContent);
    void SubscribeMessage(const std::string& weChatAppId, std::int32_t scene, const std::string& templateId,
                          const std::string& reserved);
    void ShowQrcodeLoginView(const std::string& weChatAppId, const std::string& url, const std::string& query,
                             const std::string& title);
    void SelectPhoto();
    void TakePhoto();
    void TakePhotoORC();
    void ShowCommonWebView(const std::string& url, const std::string& title);
    void ShowShopWebView(const std::string& url, const std::string& title);
    void SendOpenWebView(const std::string& url);
    void ShowRecommendPage(const std::string& appPackageName);
    bool IsParentShopGateOpen();
    bool OpenAppInAppStore(const std::string& packageName, bool isFromAd);
    bool IsAppInstalled(const std::string& packageName);
    void ShowAppReview() {}
    void LoginXiaoDu();
    void GetXiaoDuUserInfo();
    void SetupXiaoDuDeeplink();
    void PlayXiaoDu(const std::string& chapterId, const std::string& sectionId);
    void SendQueryIsSupportOppoLogin();
    void SendOppoLogin();
    void SendOppoBind();

    // The shop test: an absolute URI whose path (lower-cased, escapes decoded) contains "mall",
    // "shop", "buy", "cash_coupon", "order" or "purchase".
    static bool IsShopUrl(const std::string& url);

    // The id of the host's gate request that waits for its answer, 0 = none.
    std::int64_t nativeShopGateRequest = 0;

    // Registry sizes (tests, diagnostics); -1 when the type has no list.
    int OneShotCount(NativeMessageType type) const;
    int PersistentCount(NativeMessageType type) const;
    int HostCount(NativeMessageType type) const;
    // The type's host listeners in registration order, or null before the first registration.
    const HostList* HostListeners(NativeMessageType type) const;

private:
    static void CompleteOnHost(std::int64_t requestId, bool verified);
    void Notify(NativeMessageType type, const engine::Value& payload);
    void NotifyHost(NativeMessageType type, const std::string& payload);
    void NotifyHost(NativeMessageType type);
    void TakePhoto(const std::string& type);
    void OpenCommonWebView(const std::string& url, const std::string& title, bool verified);
    void OpenSettingWebView(const std::string& url, bool verified);

    std::map<NativeMessageType, std::shared_ptr<MessageEvent>> _mapType2listener;
    std::map<NativeMessageType, std::shared_ptr<MessageEvent>> _mapType2UnremoveListener;
    std::map<NativeMessageType, HostList> _mapType2listenersHost;
    int _receiverId = 0;
};

}  // namespace Tovik
