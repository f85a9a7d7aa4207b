/*
 * Forwards statistics operations to static methods of a host class. Each public method packs its
 * arguments in the order the host method declares them and passes them to Call, which gets the
 * class handle from Service and asks for a void result. The handle is shared by all operations and
 * tied to the host it came from.
 */
#include "shell/native/BaiduStatManager.h"

#include "shell/core/Config.h"

namespace Tovik {

engine::HostClass& BaiduStatManager::Service() {
    std::shared_ptr<engine::HostBridge> host = engine::HostBridge::Require();
    // The host is held weakly, so this cache does not keep a replaced host alive. The old handle
    // is dropped before the lookup; if FindClass raises, service stays empty and the next call
    // tries again.
    if (!service || serviceHost_.lock() != host) {
        service.reset();
        service = host->FindClass(ServiceClass);
        serviceHost_ = host;
    }
    return *service;
}

void BaiduStatManager::Call(const char* method, engine::HostArgs args) {
    Service().Call(method, args, engine::HostType::Void);
}

void BaiduStatManager::Start() {
    engine::HostArgs args;
    args.emplace_back(Core::Config::BaiDuAppKey.value_or(std::string()));
    args.emplace_back(Core::Config::ChannelId.value_or(std::string()));
    Call("start", std::move(args));
}
void BaiduStatManager::OnPause() { Call("onPause", {}); }
void BaiduStatManager::OnResume() { Call("onResume", {}); }
void BaiduStatManager::SetDebugOn(bool debug) {
    engine::HostArgs args;
    args.emplace_back(debug);
    Call("setDebugOn", std::move(args));
}
void BaiduStatManager::OnEvent(const std::string& eventId, const std::string& label) {
    engine::HostArgs args;
    args.emplace_back(eventId);
    args.emplace_back(label);
    // The count is fixed at one per call, and its 32-bit type matches the int parameter of the
    // host's onEvent.
    args.emplace_back(std::int32_t{1});
    Call("onEvent", std::move(args));
}
void BaiduStatManager::OnEventStart(const std::string& eventId, const std::string& label) {
    engine::HostArgs args;
    args.emplace_back(eventId);
    args.emplace_back(label);
    Call("onEventStart", std::move(args));
}
void BaiduStatManager::OnEventEnd(const std::string& eventId, const std::string& label) {
    engine::HostArgs args;
    args.emplace_back(eventId);
    args.emplace_back(label);
    Call("onEventEnd", std::move(args));
}
void BaiduStatManager::OnEventDuration(const std::string& eventId, const std::string& label, std::int64_t milliseconds) {
    engine::HostArgs args;
    args.emplace_back(eventId);
    args.emplace_back(label);
    args.emplace_back(milliseconds);
    Call("onEventDuration", std::move(args));
}

}  // namespace Tovik
