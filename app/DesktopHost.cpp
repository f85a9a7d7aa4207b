#include "app/DesktopHost.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

#include "engine/core/Json.h"
#include "engine/host/HostMessageChannel.h"
#include "engine/log/TerminalText.h"
#include "engine/ui/Screen.h"

namespace host {

namespace {

// FindClass demands this prefix and ShortOf cuts it off, so the table rows leave it out.
constexpr const char* kPrefix = "com.tovik.quillbay.";

// One method of a host class: its name, argument types and result.
struct Method {
    const char* cls;  // without the package prefix
    const char* name;
    std::vector<int> args;  // HostArg indices: 0 String, 1 int, 2 long, 3 boolean
    // Part of the match: a call that expects another result type is refused even when its
    // arguments fit.
    engine::HostType result;
};

const std::vector<Method>& Methods() {
    using T = engine::HostType;
    constexpr int S = 0, I = 1, L = 2, B = 3;
    static const std::vector<Method> m = {
        {"MyHostActivity", "initSDK", {}, T::Void},
        {"MyHostActivity", "setUid", {L}, T::Void},
        {"MyHostActivity", "reportError", {S, S}, T::Void},
        {"MyHostActivity", "sendOpenSetting", {}, T::Void},
        {"MyHostActivity", "sendOpenPrivacy", {}, T::Void},
        {"MyHostActivity", "sendOpenWebView", {S}, T::Void},
        {"MyHostActivity", "sendOpenWebViewVerified", {S}, T::Void},
        {"MyHostActivity", "getUriDeepLink", {}, T::String},
        {"MyHostActivity", "getWindowVisibleDisplayHeight", {}, T::Int},
        {"service.DeviceService", "getDeviceUuid", {}, T::String},
        {"service.DeviceService", "isPad", {}, T::Boolean},
        {"service.DeviceService", "setClipboard", {S}, T::Void},
        {"service.DeviceService", "getClipboard", {}, T::String},
        {"service.DeviceService", "launchApp", {S}, T::Void},
        {"service.DeviceService", "DeliverTovikStatArgs", {S}, T::Void},
        {"service.WeChatService", "isWeChatInstalled", {S}, T::Boolean},
        {"service.WeChatService", "login", {S}, T::Void},
        {"service.WeChatService", "share", {S, I, I, S}, T::Void},
        {"service.WeChatService", "subscribeMessage", {S, I, S, S}, T::Void},
        {"service.WeChatService", "qrcodeLogin", {S, S, S, S}, T::Void},
        {"service.PhotoService", "takePhoto", {S}, T::Void},
        {"service.WebViewService", "showWebView", {S, S}, T::Void},
        {"service.WebViewService", "showWebViewVerified", {S, S}, T::Void},
        {"service.WebViewService", "showRecommendPage", {S}, T::Void},
        {"service.AppStoreService", "openAppInAppStore", {S, B}, T::Boolean},
        {"service.AppStoreService", "isAppInstalled", {S}, T::Boolean},
        {"service.XiaoDuService", "login", {}, T::Void},
        {"service.XiaoDuService", "getXiaoDuUserInfo", {}, T::Void},
        {"service.XiaoDuService", "playXiaoDu", {S, S}, T::Void},
        {"activity.PlayTypeActivity", "SetupXiaoDuDeeplink", {}, T::Void},
        {"service.OppoService", "sendQueryIsSupportOppoLogin", {}, T::Void},
        {"service.OppoService", "sendOppoLogin", {}, T::Void},
        {"service.OppoService", "sendOppoBind", {}, T::Void},
        {"service.ParentShopNavigation", "complete", {L, B}, T::Void},
        {"service.BaiduStatService", "start", {S, S}, T::Void},
        {"service.BaiduStatService", "onPause", {}, T::Void},
        {"service.BaiduStatService", "onResume", {}, T::Void},
        {"service.BaiduStatService", "setDebugOn", {B}, T::Void},
        {"service.BaiduStatService", "onEvent", {S, S, I}, T::Void},
        {"service.BaiduStatService", "onEventStart", {S, S}, T::Void},
        {"service.BaiduStatService", "onEventEnd", {S, S}, T::Void},
        {"service.BaiduStatService", "onEventDuration", {S, S, L}, T::Void},
    };
    return m;
}

// The name must begin with the prefix, because the cut goes by length alone. FindClass has checked
// this before a Class object gets its name.
std::string ShortOf(const std::string& fullName) { return fullName.substr(std::string(kPrefix).size()); }

// Returns the first line of the first file that yields one with more than white space, or an empty
// string. A given path replaces the two defaults, so they are not tried when it fails.
std::string ReadMachineId(const std::string& path) {
    std::vector<std::string> paths;
    if (!path.empty()) paths.push_back(path);
    else paths = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    for (const auto& p : paths) {
        std::ifstream in(p);
        std::string id;
        if (in && std::getline(in, id)) {
            // Stray white space, such as a carriage return at the line's end, would otherwise
            // change the hash and with it the identifiers. The unsigned char parameter matters
            // because isspace is undefined for negative values.
            id.erase(std::remove_if(id.begin(), id.end(), [](unsigned char c) { return std::isspace(c); }), id.end());
            if (!id.empty()) return id;
        }
    }
    return {};
}

std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Two digits per byte, high half first: 0xA7 gives "a" and then "7". The 32 bytes of a SHA-256
    // digest make 64 digits.
    for (unsigned int i = 0; i < n; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// 8-4-4-4-12 from the first 32 hex digits.
std::string AsUuid(const std::string& hex) {
    // The pieces start at 0, 8, 12, 16 and 20 and end at digit 32, so the second half of a
    // 64-digit hash is not used. Input shorter than 20 digits makes substr throw.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

std::string Describe(const engine::HostArgs& args) {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        const auto& a = args[i];
        if (auto* s = std::get_if<std::string>(&a)) out += "\"" + engine::TerminalText::Escape(*s) + "\"";
        else if (auto* n = std::get_if<std::int32_t>(&a)) out += std::to_string(*n);
        else if (auto* l = std::get_if<std::int64_t>(&a)) out += std::to_string(*l);
        else out += std::get<bool>(a) ? "true" : "false";
    }
    return out;
}

// White space goes wherever it stands and case is ignored, so " Yes" counts as consent. An empty
// line is a no, as the capital N in the prompt promises.
bool IsYes(std::string answer) {
    answer.erase(std::remove_if(answer.begin(), answer.end(), [](unsigned char c) { return std::isspace(c); }), answer.end());
    std::transform(answer.begin(), answer.end(), answer.begin(), [](unsigned char c) { return std::tolower(c); });
    return answer == "y" || answer == "yes";
}

}  // namespace

class DesktopHost::Class final : public engine::HostClass {
public:
    Class(std::shared_ptr<DesktopHost> host, std::string name) : HostClass(std::move(name)), host_(std::move(host)) {}
    // Looks for a row with the same class, method, argument types and result before the host acts.
    // DesktopHost::Call relies on this and reads its arguments without checking them again.
    engine::HostResult Call(const std::string& method, const engine::HostArgs& args, engine::HostType result) override {
        const std::string cls = ShortOf(name());
        const Method* found = nullptr;
        // Remembers that the method name exists, so the error can tell a wrong signature from an
        // unknown method.
        bool named = false;
        for (const Method& m : Methods()) {
            if (cls != m.cls || method != m.name) continue;
            named = true;
            // Comparing the counts first keeps the loop below from reading past the end of m.args.
            if (m.args.size() != args.size() || m.result != result) continue;
            bool same = true;
            // Types must be equal, with no widening: setUid wants a long (2), so a call with an
            // int (1) does not match.
            for (std::size_t i = 0; i < args.size(); ++i) same = same && static_cast<int>(args[i].index()) == m.args[i];
            if (same) found = &m;
        }
        if (!found) {
            std::string sig = method + "(";
            for (std::size_t i = 0; i < args.size(); ++i) sig += std::string(i ? ", " : "") + engine::HostArgTypeName(args[i]);
            sig += ") -> " + std::string(engine::HostTypeName(result));
            throw engine::HostException(std::string("java.lang.NoSuchMethodError: ") + (named ? "no such signature " : "") +
                                        name() + "." + sig);
        }
        return host_->Call(cls, method, args);
    }

private:
    // Shared ownership keeps the host alive as long as a class object handed out by FindClass
    // exists.
    std::shared_ptr<DesktopHost> host_;
};

// Sets machineId_ once and never leaves it empty; the identifiers are later computed from it on
// demand.
DesktopHost::DesktopHost(DesktopHostOptions options) : options_(std::move(options)) {
    machineId_ = ReadMachineId(options_.machineIdPath);
    if (machineId_.empty()) {
        // No machine id: identifiers of this run only.
        std::random_device rd;
        machineId_ = "run-" + std::to_string(rd()) + "-" + std::to_string(rd());
        Say("quillbay host: no machine id found; the device identifiers hold for this run only");
    }
}

DesktopHost::~DesktopHost() {
    // The flag has to be set before the join: the question thread looks at it between polls, and
    // without it the join would wait until somebody answers. The join itself is needed because
    // that thread uses this object.
    stop_ = true;
    if (asker_.joinable()) asker_.join();
}

std::unique_ptr<engine::HostClass> DesktopHost::FindClass(const std::string& fullName) {
    const std::string prefix = kPrefix;
    // The size must be greater, not equal, so the bare prefix without a class name is unknown too.
    bool known = fullName.size() > prefix.size() && fullName.compare(0, prefix.size(), prefix) == 0;
    if (known) {
        const std::string cls = ShortOf(fullName);
        known = std::any_of(Methods().begin(), Methods().end(), [&](const Method& m) { return cls == m.cls; });
    }
    if (!known) throw engine::HostException("java.lang.ClassNotFoundException: " + fullName);
    return std::make_unique<Class>(shared_from_this(), fullName);
}

std::string DesktopHost::DerivedId(const std::string& purpose) const {
    // The line breaks keep the parts apart: without them, salt "ab" with purpose "c" would hash
    // the same text as "a" with "bc". Changing the salt, a purpose or the order gives each device
    // new identifiers.
    return Sha256Hex(options_.salt + "\n" + purpose + "\n" + machineId_);
}
std::string DesktopHost::DeviceUuid() const { return AsUuid(DerivedId("device-uuid")); }
std::string DesktopHost::Oaid() const { return AsUuid(DerivedId("oaid")); }
std::string DesktopHost::HwTrackId() const { return DerivedId("hw-track-id").substr(0, 32); }

void DesktopHost::Say(const std::string& line) const {
    if (options_.outputFd < 0) return;
    std::lock_guard<std::mutex> lock(sayMutex_);
    // Calls carry texts from scripts and servers: escaped for the terminal.
    const std::string text = engine::TerminalText::ForTerminal(line) + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(options_.outputFd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::int32_t DesktopHost::VisibleWindowHeight() const {
    if (visibleHeight_) return visibleHeight_();
    return static_cast<std::int32_t>(engine::Screen::height());
}

void DesktopHost::Refused(const std::string& why) const {
    if (!options_.onConsentRefused) {
        Say("quillbay host: " + why + "; the app waits for consent");
        return;
    }
    Say("quillbay host: " + why + ": the app does not start without it, so the run ends now (run again and answer y, "
        "or pass --agree-privacy)");
    options_.onConsentRefused();
}

void DesktopHost::Post(const std::string& message) const {
    // Also reached from the question thread, so the channel must accept messages from outside the
    // frame loop.
    engine::HostMessageChannel::Post(options_.receiverObject, "NativeSendMessage", message);
}

engine::HostResult DesktopHost::Call(const std::string& cls, const std::string& method, const engine::HostArgs& args) {
    const std::string call = cls + "." + method;
    // The keyboard adjuster asks for the visible height every frame: not worth a line each.
    if (options_.logCalls && call != "MyHostActivity.reportError" && call != "MyHostActivity.getWindowVisibleDisplayHeight")
        Say("[host] " + call + "(" + Describe(args) + ")");
    auto text = [&](std::size_t i) -> const std::string& { return std::get<std::string>(args[i]); };
    if (cls == "service.BaiduStatService" || call == "service.DeviceService.DeliverTovikStatArgs")
        WriteStatistic(kPrefix + cls, method, args);

    if (call == "MyHostActivity.initSDK") {
        Post("74$" + Oaid() + "^" + HwTrackId());
        return {};
    }
    if (call == "MyHostActivity.sendOpenPrivacy") {
        AskForConsent();
        return {};
    }
    if (call == "MyHostActivity.reportError") {
        // The error itself is already on standard error through the engine's log.
        if (options_.logCalls) Say("[host] reportError(\"" + text(0) + "\")");
        return {};
    }
    if (call == "MyHostActivity.getUriDeepLink") return std::string();
    if (call == "MyHostActivity.getWindowVisibleDisplayHeight") return VisibleWindowHeight();
    if (call == "service.DeviceService.getDeviceUuid") return DeviceUuid();
    if (call == "service.DeviceService.isPad") return false;
    if (call == "service.DeviceService.setClipboard") {
        clipboard_ = text(0);
        return {};
    }
    if (call == "service.DeviceService.getClipboard") return clipboard_;
    if (call == "service.WeChatService.isWeChatInstalled") return false;
    if (call == "service.AppStoreService.openAppInAppStore") return false;
    if (call == "service.AppStoreService.isAppInstalled") return false;
    // Everything else is logged only: there is no WeChat, camera, web view, store, XiaoDu,
    // Oppo or statistics service on a desktop.
    return {};
}

void DesktopHost::WriteStatistic(const std::string& cls, const std::string& method, const engine::HostArgs& args) {
    if (options_.statisticsLogPath.empty() || statisticsFailed_) return;
    if (!statistics_) statistics_ = std::make_unique<JsonLinesFile>(options_.statisticsLogPath, MaxStatisticsLogBytes);
    engine::Json list = engine::Json::array();
    for (const engine::HostArg& a : args) {
        if (auto* s = std::get_if<std::string>(&a)) list.push_back(*s);
        else if (auto* n = std::get_if<std::int32_t>(&a)) list.push_back(*n);
        else if (auto* l = std::get_if<std::int64_t>(&a)) list.push_back(*l);
        else list.push_back(std::get<bool>(a));
    }
    const engine::Json line = {{"time", JsonLinesFile::UtcNow()}, {"class", cls}, {"method", method}, {"args", std::move(list)}};
    switch (statistics_->Append(line)) {
        case JsonLinesFile::Result::Written: return;
        case JsonLinesFile::Result::Full:
            Say("quillbay host: the statistics log \"" + options_.statisticsLogPath + "\" is full (" +
                std::to_string(MaxStatisticsLogBytes) + " bytes); further statistics are not kept");
            break;
        case JsonLinesFile::Result::Failed:
            Say("quillbay host: the statistics log \"" + options_.statisticsLogPath + "\" cannot be written (" +
                statistics_->error() + "); statistics are not kept");
            break;
    }
    statisticsFailed_ = true;
    statistics_.reset();
}

void DesktopHost::AskForConsent() {
    if (consentGiven_) {
        Post("73");
        return;
    }
    if (options_.agreePrivacy) {
        consentGiven_ = true;
        Say("quillbay host: privacy terms agreed by --agree-privacy");
        Post("73");
        return;
    }
    if (!::isatty(options_.inputFd)) {
        Say("quillbay host: privacy consent is needed and was not given: no terminal to ask at (pass --agree-privacy for "
            "unattended runs); the app waits for consent");
        return;
    }
    if (asking_) return;  // the question is open
    if (asker_.joinable()) asker_.join();  // an earlier question, answered no
    asking_ = true;
    Say("Quillbay asks for your consent to its privacy terms before it starts.");
    Say("Do you agree to the privacy terms? [y/N]");
    // The question is answered on a thread of its own, so that the frame loop goes on.
    asker_ = std::thread([this] {
        struct Done {
            std::atomic<bool>& asking;
            ~Done() { asking = false; }
        } done{asking_};
        std::string line;
        char c = 0;
        while (!stop_) {
            pollfd p{options_.inputFd, POLLIN, 0};
            const int r = ::poll(&p, 1, 50);
            if (r < 0) return;
            if (r == 0) continue;
            const ssize_t n = ::read(options_.inputFd, &c, 1);
            if (n <= 0) {
                asking_ = false;  // open to a new question before the answer is told
                Refused("no answer (end of input): privacy consent not given");
                return;
            }
            if (c != '\n') {
                line += c;
                continue;
            }
            if (IsYes(line)) {
                consentGiven_ = true;
                Say("quillbay host: privacy terms agreed");
                Post("73");
            } else {
                asking_ = false;  // a request that follows this line is asked anew, not dropped
                Refused("privacy consent not given");
            }
            return;
        }
    });
}

}  // namespace host
