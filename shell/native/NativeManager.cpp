/*
 * Carries messages between the host and the app in both directions. NativeSendMessage receives the
 * host's text through the receiver that Awake registers, splits it into type and payload, handles
 * the two gate messages itself and hands the rest to the host listeners, then to the script
 * listeners: first the one-shot list, which is emptied afterwards, then the persistent one.
 * Outgoing calls go through HostBridge by class and method name. The methods that show a given URL
 * test its scheme first, and a shop page waits for ParentShopGate. OnDestroy must take the
 * receiver back.
 */
#include "shell/native/NativeManager.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <fstream>
#include <limits>
#include <string_view>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/core/Text.h"
#include "engine/host/HostBridge.h"
#include "engine/host/HostMessageChannel.h"
#include "engine/log/Log.h"
#include "engine/scene/SceneObject.h"
#include "shell/native/ParentShopGate.h"
#include "shell/native/TakePhotoType.h"
#include "shell/core/Config.h"

namespace Tovik {

namespace {

using engine::HostBridge;

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal integer with white space around it and an optional leading sign; nothing else.
template <class I>
bool ParseInteger(std::string_view text, I& out) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsWhite(text[b])) ++b;
    while (e > b && IsWhite(text[e - 1])) --e;
    std::string_view t = text.substr(b, e - b);
    if (!t.empty() && t[0] == '+') {
        t.remove_prefix(1);
        if (!t.empty() && t[0] == '-') return false;  // one sign at most
    }
    if (t.empty() || t[0] == '+') return false;
    // from_chars accepts a leading "-" but no "+", hence the removal above, and it stops at the
    // first foreign character, hence the test of the end pointer. " 7 " and "+7" give 7; "", "+-7"
    // and "7a" are refused. For "7a" out has already been set to 7, so a caller must go by the
    // result.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

std::int32_t ParseType(std::string_view text) {
    // A text that is no 32-bit integer throws, and the exception leaves NativeSendMessage before a
    // listener has been called.
    std::int32_t v = 0;
    if (!ParseInteger(text, v))
        throw engine::FormatError("Input string was not in a correct format: \"" + engine::LogExcerpt(text, 64) + "\"");
    return v;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && IsWhite(s.back())) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && IsWhite(s[b])) ++b;
    return s.substr(b);
}

// A file that cannot be opened gives the same empty text as an empty first line, and
// GetDeviceModel treats both alike.
std::string ReadFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return Trimmed(line);
}

// The configured WeChat application id; an unset id goes to the host as the empty text.
std::string AppId() { return Core::Config::WeChatAppId.value_or(std::string()); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

NativeManager::NativeManager() = default;

void NativeManager::Awake() {
    MonoSingleton<NativeManager>::Awake();
    // The host addresses its messages to this component's scene object.
    _receiverId = engine::HostMessageChannel::AddReceiver(gameObject().name(), MessageMethod,
                                                          [this](const std::string& m) { NativeSendMessage(m); });
}

void NativeManager::OnDestroy() {
    // The registered callback holds this as a plain pointer, so it has to go before the component
    // does. Id 0 stands for no registration, and resetting it keeps a second call from removing
    // the receiver again.
    if (_receiverId != 0) engine::HostMessageChannel::RemoveReceiver(_receiverId);
    _receiverId = 0;
    MonoSingleton<NativeManager>::OnDestroy();
}

// ---- host -> app ----

void NativeManager::NativeSendMessage(const std::string& message) {
    // Only the first "$" separates: "3$a$b" is type 3 with the payload "a$b". "3$" still has a
    // payload, the empty text, whereas "3" has none, and the two reach the listeners differently.
    const std::size_t dollar = message.find('$');
    const bool hasPayload = dollar != std::string::npos;
    const std::string_view typeText = std::string_view(message).substr(0, hasPayload ? dollar : message.size());
    const std::string payload = hasPayload ? message.substr(dollar + 1) : std::string();

    // A request to open the gate. The type is compared as text and only together with a payload; a
    // bare "24" goes on as an ordinary message.
    if (hasPayload && typeText == "24") {
        std::int64_t id = 0;
        if (!ParseInteger(payload, id)) {
            engine::Log::Warning("NativeManager: a gate request whose id is not a number is dropped: \"" +
                                 engine::LogExcerpt(payload, 64) + "\"");
            return;
        }
        // One gate at a time: a request that arrives while one is open is refused at once, and
        // because its id is not stored, an earlier request stays pending.
        if (ParentShopGate::IsOpen()) {
            CompleteNativeShopGate(id, false);
            return;
        }
        nativeShopGateRequest = id;
        // The host hears the answer even when this component is gone by then; a failure of
        // the host call is logged (the gate that answers has no caller to give it to).
        engine::Ref<NativeManager> self(this);
        auto answer = [self, id](bool verified) {
            try {
                if (NativeManager* m = self.Get()) m->CompleteNativeShopGate(id, verified);
                else CompleteOnHost(id, verified);
            } catch (const std::exception& e) {
                engine::Log::Exception(std::string("ParentShopNavigation.complete failed: ") + e.what());
            }
        };
        // Both callbacks copy the same closure, which carries the id, so the answer goes to the
        // request that opened this gate, whatever nativeShopGateRequest holds by then.
        ParentShopGate::Show([answer] { answer(true); }, [answer] { answer(false); });
        return;
    }
    if (hasPayload && typeText == "25") {
        std::int64_t id = 0;
        // A cancellation counts only for the request now pending: with 7 stored, "25$6" does
        // nothing. Zero is excluded because it marks that none is pending.
        if (ParseInteger(payload, id) && id == nativeShopGateRequest && id != 0) {
            // Forgotten before the gate is cancelled, so code that Cancel runs finds no request
            // pending.
            nativeShopGateRequest = 0;
            ParentShopGate::Cancel();
        }
        return;
    }

    const auto type = static_cast<NativeMessageType>(ParseType(typeText));
    if (hasPayload) {
        NotifyHost(type, payload);
        Notify(type, engine::Value(payload));
    } else {
        NotifyHost(type);
        Notify(type, engine::Value());
    }
}

void NativeManager::Notify(NativeMessageType type, const engine::Value& payload) {
    if (auto it = _mapType2listener.find(type); it != _mapType2listener.end()) {
        const std::shared_ptr<MessageEvent> list = it->second;  // kept alive through the calls
        list->Invoke(payload);
        // The one-shot listeners go after the call, but their list stays in the map and
        // AddListener uses it again. A listener may erase that map entry through RemoveAllListener
        // during the call; the local pointer still holds the list.
        list->RemoveAllListener();
    }
    // Looked up only now, so a persistent listener that a one-shot callback has just added hears
    // this same message.
    if (auto it = _mapType2UnremoveListener.find(type); it != _mapType2UnremoveListener.end()) {
        const std::shared_ptr<MessageEvent> list = it->second;
        list->Invoke(payload);
    }
}

namespace {
// Calls the entries present now, each only while it is still registered when its turn comes.
template <class Call>
void DispatchHost(const std::map<NativeMessageType, NativeManager::HostList>& map, NativeMessageType type, Call call) {
    auto it = map.find(type);
    if (it == map.end()) return;
    // With A, B and C registered, if A removes B and adds D, then B is skipped, C is called and D
    // waits for the next message. The map is searched again on each turn because a call may erase
    // the whole entry, which would leave an earlier iterator dangling.
    const NativeManager::HostList snapshot = it->second;
    for (const auto& entry : snapshot) {
        auto now = map.find(type);
        if (now == map.end()) return;
        if (std::find(now->second.begin(), now->second.end(), entry) == now->second.end()) continue;
        const std::shared_ptr<Core::HostListener> keep = entry;  // the call may remove it
        call(*keep);
    }
}
}  // namespace

void NativeManager::NotifyHost(NativeMessageType type, const std::string& payload) {
    const engine::Value arg(payload);
    DispatchHost(_mapType2listenersHost, type, [&](Core::HostListener& l) { l.Invoke(arg); });
}

// Not the same as an empty payload: here the listener is invoked without an argument.
void NativeManager::NotifyHost(NativeMessageType type) {
    DispatchHost(_mapType2listenersHost, type, [](Core::HostListener& l) { l.Invoke(); });
}

void NativeManager::AddListener(NativeMessageType type, const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    auto& list = _mapType2listener[type];
    if (!list) list = std::make_shared<MessageEvent>();
    list->AddListener(callback, callObject);
}

void NativeManager::AddUnremoveListener(NativeMessageType type, const LuaFunctionRef& callback,
                                        const LuaTableRef& callObject) {
    // Kept apart from the one-shot map, so neither RemoveListener nor RemoveAllListener reaches
    // these listeners.
    auto& list = _mapType2UnremoveListener[type];
    if (!list) list = std::make_shared<MessageEvent>();
    list->AddListener(callback, callObject);
}

void NativeManager::RemoveListener(NativeMessageType type, const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    if (auto it = _mapType2listener.find(type); it != _mapType2listener.end()) it->second->RemoveListener(callback, callObject);
}

void NativeManager::RemoveAllListener(NativeMessageType type) {
    _mapType2listener.erase(type);
    _mapType2listenersHost.erase(type);
}

void NativeManager::AddHostListener(NativeMessageType type, const Core::HostListener::Callback& callback,
                                    const void* targetObject, std::optional<engine::ValueList> args) {
    HostList& list = _mapType2listenersHost[type];
    // A pair of callback and target is registered once per type. Adding it again changes nothing:
    // the arguments of the first registration remain, even when args differs.
    if (FindHostListener(list, callback, targetObject) >= 0) return;
    list.push_back(std::make_shared<Core::HostListener>(callback, targetObject, std::move(args)));
}

void NativeManager::RemoveHostListener(NativeMessageType type, const Core::HostListener::Callback& callback,
                                       const void* targetObject) {
    auto it = _mapType2listenersHost.find(type);
    if (it == _mapType2listenersHost.end()) return;
    const int i = FindHostListener(it->second, callback, targetObject);
    // Only the map's own list changes; a dispatch under way runs over its copy and consults this
    // list before each call.
    if (i >= 0) it->second.erase(it->second.begin() + i);
}

int NativeManager::FindHostListener(const HostList& list, const Core::HostListener::Callback& callback,
                                    const void* targetObject) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->Equals(callback, targetObject)) return static_cast<int>(i);
    return -1;
}

// -1 means that no list exists for the type, 0 that there is one but it holds nobody, as after a
// one-shot message has been handed out.
int NativeManager::OneShotCount(NativeMessageType type) const {
    auto it = _mapType2listener.find(type);
    return it == _mapType2listener.end() ? -1 : static_cast<int>(it->second->LuaListenerCount());
}
int NativeManager::PersistentCount(NativeMessageType type) const {
    auto it = _mapType2UnremoveListener.find(type);
    return it == _mapType2UnremoveListener.end() ? -1 : static_cast<int>(it->second->LuaListenerCount());
}
int NativeManager::HostCount(NativeMessageType type) const {
    auto it = _mapType2listenersHost.find(type);
    return it == _mapType2listenersHost.end() ? -1 : static_cast<int>(it->second.size());
}

// The pointer leads into the map itself and stops being valid when RemoveAllListener erases the
// type.
const NativeManager::HostList* NativeManager::HostListeners(NativeMessageType type) const {
    auto it = _mapType2listenersHost.find(type);
    return it == _mapType2listenersHost.end() ? nullptr : &it->second;
}

void NativeManager::CompleteNativeShopGate(std::int64_t requestId, bool verified) {
    // Clears the pending id only if this answer belongs to it. With 7 pending and 8 refused, 8 is
    // answered and 7 stays.
    if (requestId == nativeShopGateRequest) nativeShopGateRequest = 0;
    CompleteOnHost(requestId, verified);
}

// Needs no component, as the answer closure must still reach the host after the component is gone.
void NativeManager::CompleteOnHost(std::int64_t requestId, bool verified) {
    // The class handle is released when it goes out of scope, also when the call throws.
    std::unique_ptr<engine::HostClass> cls = HostBridge::Require()->FindClass(ParentShopNavigationClass);
    cls->CallStatic<void>("complete", requestId, verified);
}

// ---- app -> host ----

void NativeManager::InitSDK() { HostBridge::CallStatic<void>(HostActivityClass, "initSDK"); }
// CallStatic names its target with strings, so the compiler does not catch a misspelt method;
// names and argument order have to agree with the host class.
void NativeManager::SetUid(std::int64_t uid) { HostBridge::CallStatic<void>(HostActivityClass, "setUid", uid); }
void NativeManager::ReportError(const std::string& name, const std::string& tracebackMsg) {
    HostBridge::CallStatic<void>(HostActivityClass, "reportError", name, tracebackMsg);
}
void NativeManager::SendOpenSetting() { HostBridge::CallStatic<void>(HostActivityClass, "sendOpenSetting"); }
void NativeManager::SendOpenPrivacy() { HostBridge::CallStatic<void>(HostActivityClass, "sendOpenPrivacy"); }
std::string NativeManager::GetUriDeepLink() { return HostBridge::CallStatic<std::string>(HostActivityClass, "getUriDeepLink"); }
std::string NativeManager::GetDeviceId() { return HostBridge::CallStatic<std::string>(DeviceServiceClass, "getDeviceUuid"); }
bool NativeManager::IsPad() { return HostBridge::CallStatic<bool>(DeviceServiceClass, "isPad"); }

std::string NativeManager::GetDeviceModel() {
    // What the machine reports of itself: its maker's product name, else its architecture.
    std::string product = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
    struct utsname u {};
    const std::string machine = ::uname(&u) == 0 ? std::string(u.machine) : std::string("unknown");
    // Without a product name the architecture stands alone, such as "x86_64"; with the name "Board
    // 5" the result is "Board 5 (x86_64)".
    return product.empty() ? machine : product + " (" + machine + ")";
}

std::string NativeManager::GetOperatingSystem() {
    struct utsname u {};
    // The fixed name serves only when uname fails; otherwise the result is the system name and
    // release, as in "Linux 6.1.0".
    if (::uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release;
}

void NativeManager::SetClipboard(const std::string& content) {
    HostBridge::CallStatic<void>(DeviceServiceClass, "setClipboard", content);
}
std::string NativeManager::GetClipboard() { return HostBridge::CallStatic<std::string>(DeviceServiceClass, "getClipboard"); }
void NativeManager::LaunchApp(const std::string& packageName) {
    HostBridge::CallStatic<void>(DeviceServiceClass, "launchApp", packageName);
}
void NativeManager::DeliverTovikStatArgs(const std::string& json) {
    engine::Log::Info("DeliverTovikStatArgs : " + json);
    HostBridge::CallStatic<void>(DeviceServiceClass, "DeliverTovikStatArgs", json);
}

bool NativeManager::IsWeChatInstalled() {
    return HostBridge::CallStatic<bool>(WeChatServiceClass, "isWeChatInstalled", AppId());
}
void NativeManager::LoginWeChat() { HostBridge::CallStatic<void>(WeChatServiceClass, "login", AppId()); }
void NativeManager::Share(std::int32_t scene, std::int32_t shareType, const std::string& shareContent) {
    HostBridge::CallStatic<void>(WeChatServiceClass, "share", AppId(), scene, shareType, shareContent);
}
// The application id comes from the caller here, while IsWeChatInstalled, LoginWeChat and Share
// take it from the configuration.
void NativeManager::SubscribeMessage(const std::string& weChatAppId, std::int32_t scene, const std::string& templateId,
                                     const std::string& reserved) {
    HostBridge::CallStatic<void>(WeChatServiceClass, "subscribeMessage", weChatAppId, scene, templateId, reserved);
}
void NativeManager::ShowQrcodeLoginView(const std::string& weChatAppId, const std::string& url, const std::string& query,
                                        const std::string& title) {
    HostBridge::CallStatic<void>(WeChatServiceClass, "qrcodeLogin", weChatAppId, url, query, title);
}

// SelectPhoto, TakePhoto without arguments and TakePhotoORC all end here and differ only in the
// text they pass.
void NativeManager::TakePhoto(const std::string& type) { HostBridge::CallStatic<void>(PhotoServiceClass, "takePhoto", type); }
void NativeManager::SelectPhoto() { TakePhoto(std::string(TakePhotoType::SelectFromPhone)); }
void NativeManager::TakePhoto() { TakePhoto(std::string(TakePhotoType::TakePhoto)); }
void NativeManager::TakePhotoORC() { TakePhoto(std::string(TakePhotoType::TakePhotoORC)); }

// verified picks the host method. The callers here pass true only from inside a gate callback, and
// a new caller has to keep to that, as nothing in this method checks it.
void NativeManager::OpenCommonWebView(const std::string& url, const std::string& title, bool verified) {
    HostBridge::CallStatic<void>(WebViewServiceClass, verified ? "showWebViewVerified" : "showWebView", url, title);
}
void NativeManager::OpenSettingWebView(const std::string& url, bool verified) {
    HostBridge::CallStatic<void>(HostActivityClass, verified ? "sendOpenWebViewVerified" : "sendOpenWebView", url);
}

namespace {

// Web views show web pages: an absolute URL of another scheme ("javascript:", "intent:",
// "market:", "file:", "data:" ...) could run code in the view or leave the app for a store or
// another app without the gate, so it is refused with a warning. Relative URLs stay allowed.
bool OpensInWebView(const std::string& url, const char* what) {
    std::size_t i = 0;
    if (!url.empty() && std::isalpha(static_cast<unsigned char>(url[0]))) {
        i = 1;
        while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.'))
            ++i;
    }
    // i now stands on the first character that cannot belong to a scheme. "shop/list" stops at the
    // slash and is relative; "host:8080/a" stops at the colon, so "host" is taken for a scheme and
    // refused.
    if (i == 0 || i >= url.size() || url[i] != ':') return true;  // no scheme: a relative URL
    std::string scheme;
    for (std::size_t k = 0; k < i; ++k) scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(url[k]))));
    if (scheme == "http" || scheme == "https") return true;
    engine::Log::Warning(std::string("NativeManager.") + what + ": only http(s) pages open in a web view, refused: " +
                         engine::Excerpt(url));
    return false;
}

}  // namespace

void NativeManager::ShowCommonWebView(const std::string& url, const std::string& title) {
    if (!OpensInWebView(url, "ShowCommonWebView")) return;
    if (!IsShopUrl(url)) {
        OpenCommonWebView(url, title, false);
        return;
    }
    // The gate may be answered long after this call has returned, so the callback holds a Ref and
    // copies of the texts. If the component is gone by then, nothing opens. The second callback is
    // null because a refusal needs no further step here.
    engine::Ref<NativeManager> self(this);
    ParentShopGate::Show(
        [self, url, title] {
            if (NativeManager* m = self.Get()) m->OpenCommonWebView(url, title, true);
        },
        nullptr);
}

void NativeManager::ShowShopWebView(const std::string& url, const std::string& title) {
    if (!OpensInWebView(url, "ShowShopWebView")) return;
    // The path is not tested here: by choosing this method the caller has declared a shop page, so
    // the gate is asked for with any URL that passes the scheme test.
    engine::Ref<NativeManager> self(this);
    ParentShopGate::Show(
        [self, url, title] {
            if (NativeManager* m = self.Get()) m->OpenCommonWebView(url, title, true);
        },
        nullptr);
}

void NativeManager::SendOpenWebView(const std::string& url) {
    if (!OpensInWebView(url, "SendOpenWebView")) return;
    // Same route as ShowCommonWebView, but the page opens through the host activity and carries no
    // title.
    if (!IsShopUrl(url)) {
        OpenSettingWebView(url, false);
        return;
    }
    engine::Ref<NativeManager> self(this);
    ParentShopGate::Show(
        [self, url] {
            if (NativeManager* m = self.Get()) m->OpenSettingWebView(url, true);
        },
        nullptr);
}

void NativeManager::ShowRecommendPage(const std::string& appPackageName) {
    HostBridge::CallStatic<void>(WebViewServiceClass, "showRecommendPage", appPackageName);
}

bool NativeManager::IsParentShopGateOpen() { return ParentShopGate::IsOpen(); }

bool NativeManager::OpenAppInAppStore(const std::string& packageName, bool isFromAd) {
    engine::Log::Info("packageName : " + packageName);
    return HostBridge::CallStatic<bool>(AppStoreServiceClass, "openAppInAppStore", packageName, isFromAd);
}
bool NativeManager::IsAppInstalled(const std::string& packageName) {
    engine::Log::Info("packageName : " + packageName);
    return HostBridge::CallStatic<bool>(AppStoreServiceClass, "isAppInstalled", packageName);
}

void NativeManager::LoginXiaoDu() { HostBridge::CallStatic<void>(XiaoDuServiceClass, "login"); }
void NativeManager::GetXiaoDuUserInfo() { HostBridge::CallStatic<void>(XiaoDuServiceClass, "getXiaoDuUserInfo"); }
void NativeManager::SetupXiaoDuDeeplink() { HostBridge::CallStatic<void>(PlayTypeActivityClass, "SetupXiaoDuDeeplink"); }
void NativeManager::PlayXiaoDu(const std::string& chapterId, const std::string& sectionId) {
    HostBridge::CallStatic<void>(XiaoDuServiceClass, "playXiaoDu", chapterId, sectionId);
}
void NativeManager::SendQueryIsSupportOppoLogin() {
    engine::Log::Info("SendQueryIsSupportOppoLogin：是否支持oppo渠道");
    HostBridge::CallStatic<void>(OppoServiceClass, "sendQueryIsSupportOppoLogin");
}
void NativeManager::SendOppoLogin() {
    engine::Log::Info("NativeManager.SendOppoLogin");
    HostBridge::CallStatic<void>(OppoServiceClass, "sendOppoLogin");
}
void NativeManager::SendOppoBind() {
    engine::Log::Info("NativeManager.SendOppoBind");
    HostBridge::CallStatic<void>(OppoServiceClass, "sendOppoBind");
}

// ---- the shop test ----

bool NativeManager::IsShopUrl(const std::string& url) {
    // An absolute URI begins with a scheme: a letter, then letters, digits, "+", "-" or ".",
    // then ":".
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    std::size_t i = 1;
    while (i < url.size()) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (std::isalnum(c) || c == '+' || c == '-' || c == '.') ++i;
        else break;
    }
    if (i >= url.size() || url[i] != ':') return false;
    std::string_view rest = std::string_view(url).substr(i + 1);
    for (char c : rest)
        if (static_cast<unsigned char>(c) <= 0x20) return false;  // white space or controls: not a URI
    // Path: after the authority ("//host:port") up to the query or fragment.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t end = rest.find_first_of("/?#");
        if (end == std::string_view::npos) return false;  // no path beyond "/"
        rest.remove_prefix(end);
    }
    // Only the path is searched, so a word in the host name or in the query does not count.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // Lower-cased with escapes decoded, so that "%73hop" cannot slip past the gate.
    std::string path;
    path.reserve(rest.size());
    for (std::size_t k = 0; k < rest.size(); ++k) {
        char c = rest[k];
        // An escape needs two hexadecimal digits within the path, otherwise the "%" is kept as it
        // is. In "/My%53hop" the digits give 5 * 16 + 3 = 83, the letter S, which is then lowered,
        // so the path becomes "/myshop" and matches "shop".
        if (c == '%' && k + 2 < rest.size() + 0 && HexValue(rest[k + 1]) >= 0 && HexValue(rest[k + 2]) >= 0) {
            c = static_cast<char>(HexValue(rest[k + 1]) * 16 + HexValue(rest[k + 2]));
            k += 2;
        }
        path.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    static constexpr std::string_view kWords[] = {"mall", "shop", "buy", "cash_coupon", "order", "purchase"};
    // The words match anywhere, also inside longer ones: "/recorder" contains "order" and so
    // counts as a shop page.
    return std::any_of(std::begin(kWords), std::end(kWords), [&](std::string_view w) { return path.find(w) != std::string::npos; });
}

}  // namespace Tovik
