#pragma once
// Usage statistics for the scripts: each operation is one static call of the host's statistics
// service, com.tovik.quillbay.service.BaiduStatService, with the arguments as they are given.
// The shell itself counts nothing; the scripts decide when to start the service and which
// events to count.
//
//   Start()                                   start(String appKey, String channelId)  (Config.BaiDuAppKey,
//                                             Config.ChannelId; an unset one goes as "")
//   OnPause() / OnResume()                    onPause() / onResume()
//   SetDebugOn(debug)                         setDebugOn(boolean)
//   OnEvent(eventId, label)                   onEvent(String, String, int 1)
//   OnEventStart(eventId, label)              onEventStart(String, String)
//   OnEventEnd(eventId, label)                onEventEnd(String, String)
//   OnEventDuration(eventId, label, ms)       onEventDuration(String, String, long)
//
// The class handle (`service`) is obtained on first use and kept; it is obtained anew when
// another host has been installed since. A failure on the host side reaches the caller
// (engine::HostException).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/host/HostBridge.h"
#include "shell/core/Singleton.h"

namespace Tovik {

class BaiduStatManager : public Framework::Singleton<BaiduStatManager> {
public:
    static constexpr const char* FullTypeName = "Tovik.BaiduStatManager";
    static constexpr const char* ServiceClass = "com.tovik.quillbay.service.BaiduStatService";

    BaiduStatManager() = default;

    void Start();
    void OnPause();
    void OnResume();
    void SetDebugOn(bool debug);
    void OnEvent(const std::string& eventId, const std::string& label);
    void OnEventStart(const std::string& eventId, const std::string& label);
    void OnEventEnd(const std::string& eventId, const std::string& label);
    void OnEventDuration(const std::string& eventId, const std::string& label, std::int64_t milliseconds);

private:
    engine::HostClass& Service();
    void Call(const char* method, engine::HostArgs args);

    std::unique_ptr<engine::HostClass> service;
    std::weak_ptr<engine::HostBridge> serviceHost_;
};

}  // namespace Tovik
