#pragma once
// The host of desktop runs: the host classes of the app with what a desktop can do.
//   - Identifiers come from the machine id (/etc/machine-id, else /var/lib/dbus/machine-id),
//     hashed (SHA-256) with a salt and a purpose, so that no machine data leaves as it is and
//     no personal data is used: getDeviceUuid, and the OAID and HwTrackId of message 74.
//   - initSDK answers with message 74 ("74$" OAID "^" HwTrackId) at the next frame.
//   - sendOpenPrivacy asks for consent: with agreePrivacy (`--agree-privacy`) it is given at
//     once; else, when the input is a terminal, the question is asked there and "y" or "yes"
//     gives it; else consent is not given, and standard error says so. Consent given sends
//     message 73 at the next frame. Any other answer at the terminal (or its end) leaves the
//     app waiting for consent, as the device does; when onConsentRefused is set (a run at a
//     terminal, which nobody else can answer) it is called at once, from the thread that read
//     the answer, and the notice says that the run ends.
//   - The clipboard is kept in memory; isPad is false; isWeChatInstalled, isAppInstalled and
//     openAppInAppStore answer false; getUriDeepLink answers "". Every call is logged (to
//     standard error, not to the engine log, which the app forwards here as reportError).
//   - getWindowVisibleDisplayHeight (the keyboard adjuster's question, every frame, not
//     logged): the window's height in pixels, less the on-screen keyboard panel while the
//     desktop player shows one (SetVisibleHeightSource); without a source, the screen's height.
//   - Statistics: every call of the statistics service (BaiduStatService) and every
//     DeviceService.DeliverTovikStatArgs is appended to the statistics log file
//     (statisticsLogPath; the boot puts it in the data folder as StatisticsLogName), one JSON
//     object per line:
//       {"time":"2027-01-03T19:30:00.125Z","class":"com.tovik.quillbay.service.BaiduStatService",
//        "method":"onEvent","args":["lesson_open","A1",1]}
//     Arguments keep their types (texts, numbers, booleans). The file is opened to append,
//     never through a symbolic link; past MaxStatisticsLogBytes nothing more is written (said
//     once on outputFd). A file that cannot be written is said once too; the calls go on.
// Calls are checked against the host's classes and method signatures: an unknown class,
// method or argument list is a HostException, as the platform would raise.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/JsonLinesFile.h"
#include "engine/host/HostBridge.h"

namespace host {

struct DesktopHostOptions {
    std::string receiverObject = "Starter";  // the scene object that carries NativeManager
    bool agreePrivacy = false;               // --agree-privacy
    int inputFd = 0;                         // where the consent is read
    int outputFd = 2;                        // where the question and the notices go
    bool logCalls = true;                    // a line per call on outputFd
    std::string machineIdPath;               // empty: /etc/machine-id, then /var/lib/dbus/machine-id
    std::string salt = "quillbay-desktop-host";
    std::string statisticsLogPath;           // empty: statistics are not written
    std::function<void()> onConsentRefused;  // see above; called on the answering thread
};

class DesktopHost : public engine::HostBridge, public std::enable_shared_from_this<DesktopHost> {
public:
    static constexpr const char* StatisticsLogName = "statistics.jsonl";
    static constexpr long long MaxStatisticsLogBytes = 16ll * 1024 * 1024;

    explicit DesktopHost(DesktopHostOptions options);
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    std::unique_ptr<engine::HostClass> FindClass(const std::string& fullName) override;

    // Hex SHA-256 of salt, purpose and the machine id; the same on every run of the machine.
    std::string DerivedId(const std::string& purpose) const;
    std::string DeviceUuid() const;
    std::string Oaid() const;
    std::string HwTrackId() const;
    const std::string& clipboard() const { return clipboard_; }
    // True once the consent question has been answered yes.
    bool consentGiven() const { return consentGiven_.load(); }
    // What getWindowVisibleDisplayHeight answers (the desktop player's window and keyboard
    // panel); null: the screen's height. Main thread.
    void SetVisibleHeightSource(std::function<std::int32_t()> source) { visibleHeight_ = std::move(source); }
    std::int32_t VisibleWindowHeight() const;

private:
    class Class;
    engine::HostResult Call(const std::string& cls, const std::string& method, const engine::HostArgs& args);
    void AskForConsent();
    void Say(const std::string& line) const;
    // A "no" (or the end of input) at the terminal: said, and told to onConsentRefused.
    void Refused(const std::string& why) const;
    void Post(const std::string& message) const;
    void WriteStatistic(const std::string& cls, const std::string& method, const engine::HostArgs& args);

    DesktopHostOptions options_;
    std::string machineId_;
    std::string clipboard_;
    std::atomic<bool> consentGiven_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> asking_{false};
    std::thread asker_;
    mutable std::mutex sayMutex_;
    std::unique_ptr<JsonLinesFile> statistics_;
    bool statisticsFailed_ = false;
    std::function<std::int32_t()> visibleHeight_;
};

}  // namespace host
