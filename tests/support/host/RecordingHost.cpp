/*
 * Plays the host's side in tests: it logs calls and answers them from scripts. FindClass hands out
 * a Class that passes its calls back to Answer, which logs the call, finds the script, queues its
 * messages and then throws or returns. On creates the scripts, and changes to them count from the
 * next call. Handles share ownership of the host, so it must itself live in a shared_ptr, as
 * Install arranges.
 */
#include "tests/support/host/RecordingHost.h"

#include <algorithm>
#include <utility>

#include "engine/core/Time.h"
#include "engine/host/HostMessageChannel.h"

namespace testhost {

namespace {

std::string ShortName(const std::string& fullName) {
    const std::size_t dot = fullName.rfind('.');
    return dot == std::string::npos ? fullName : fullName.substr(dot + 1);
}

// Int gives a 32-bit zero and Long a 64-bit one, so the result carries the type the caller asked
// for.
engine::HostResult EmptyOf(engine::HostType t) {
    switch (t) {
        case engine::HostType::Void: return {};
        case engine::HostType::String: return std::string();
        case engine::HostType::Int: return std::int32_t{0};
        case engine::HostType::Long: return std::int64_t{0};
        case engine::HostType::Boolean: return false;
    }
    return {};
}

}  // namespace

// The character before the suffix must be a dot: key "HostActivity" matches "a.HostActivity" but
// not "a.MyHostActivity". The size check comes first and keeps that index from going below zero.
bool ClassMatches(const std::string& fullName, const std::string& key) {
    if (fullName == key) return true;
    return fullName.size() > key.size() && fullName.compare(fullName.size() - key.size(), key.size(), key) == 0 &&
           fullName[fullName.size() - key.size() - 1] == '.';
}

// Strings are quoted without escaping, so a quote inside an argument appears as it is.
std::string HostCall::Text() const {
    std::string out = ShortName(className) + "." + method + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        const engine::HostArg& a = args[i];
        if (auto* s = std::get_if<std::string>(&a)) out += "\"" + *s + "\"";
        else if (auto* n = std::get_if<std::int32_t>(&a)) out += std::to_string(*n);
        else if (auto* l = std::get_if<std::int64_t>(&a)) out += std::to_string(*l) + "L";
        else out += std::get<bool>(a) ? "true" : "false";
    }
    return out + ")";
}

std::string HostCall::Signature() const {
    std::string out = method + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += engine::HostArgTypeName(args[i]);
    }
    return out + ")";
}

// A second call overwrites the value. hasResult tells a scripted empty value from no script at
// all.
RecordingHost::Script& RecordingHost::Script::Returns(engine::HostResult value) {
    hasResult = true;
    result = std::move(value);
    return *this;
}
// Takes precedence over Returns, in whichever order the two were called.
RecordingHost::Script& RecordingHost::Script::Throws(std::string message) {
    throws = true;
    error = std::move(message);
    return *this;
}
// Messages add up, and all of them go out again at each matching call.
RecordingHost::Script& RecordingHost::Script::Sends(std::string message, When when) {
    messages.push_back({std::move(message), when});
    return *this;
}

// Counts itself in openClasses_ while it lives. The host_ member is destroyed after the
// destructor's body, so the host still exists when the count goes down.
class RecordingHost::Class final : public engine::HostClass {
public:
    Class(std::shared_ptr<RecordingHost> host, std::string name) : HostClass(std::move(name)), host_(std::move(host)) {
        ++host_->openClasses_;
    }
    ~Class() override { --host_->openClasses_; }
    engine::HostResult Call(const std::string& method, const engine::HostArgs& args, engine::HostType result) override {
        return host_->Answer(name(), method, args, result);
    }

private:
    std::shared_ptr<RecordingHost> host_;
};

RecordingHost::RecordingHost(std::string receiverObject) : receiver_(std::move(receiverObject)) {}
RecordingHost::~RecordingHost() = default;

std::shared_ptr<RecordingHost> RecordingHost::Install(std::string receiverObject) {
    auto host = std::make_shared<RecordingHost>(std::move(receiverObject));
    engine::HostBridge::Install(host);
    return host;
}

std::unique_ptr<engine::HostClass> RecordingHost::FindClass(const std::string& fullName) {
    // Checked at lookup alone: a handle obtained before Lacks keeps answering. The throw comes
    // before a Class is built, so the open count stays unchanged.
    for (const std::string& k : lacking_)
        if (ClassMatches(fullName, k)) throw engine::HostException("java.lang.ClassNotFoundException: " + fullName);
    return std::make_unique<Class>(shared_from_this(), fullName);
}

// The first match in creation order wins, so a script for "DeviceService" made earlier hides a
// later one under the full name.
RecordingHost::Script* RecordingHost::Find(const std::string& className, const std::string& method) {
    for (auto& s : scripts_)
        if (s->method == method && ClassMatches(className, s->className)) return s.get();
    return nullptr;
}

// Compares the class name exactly, unlike Find, so the short and the full spelling make two
// scripts.
RecordingHost::Script& RecordingHost::On(const std::string& className, const std::string& method) {
    for (auto& s : scripts_)
        if (s->className == className && s->method == method) return *s;
    // Held by pointer, so references returned earlier stay valid when the vector grows.
    scripts_.push_back(std::make_unique<Script>());
    scripts_.back()->className = className;
    scripts_.back()->method = method;
    return *scripts_.back();
}

void RecordingHost::Lacks(const std::string& className) { lacking_.push_back(className); }

// Seconds count from now, At is absolute: with the clock at 5, AfterSeconds(9) is due at 14 and
// AtTime(9) at 9.
void RecordingHost::Send(const std::string& message, When when) {
    switch (when.kind) {
        case When::Kind::Frames:
            engine::HostMessageChannel::PostAfterFrames(static_cast<std::int64_t>(when.value), receiver_, "NativeSendMessage",
                                                        message);
            break;
        case When::Kind::Seconds:
            engine::HostMessageChannel::PostAtTime(engine::Time::RealtimeSinceStartup() + when.value, receiver_,
                                                   "NativeSendMessage", message);
            break;
        case When::Kind::At:
            engine::HostMessageChannel::PostAtTime(when.value, receiver_, "NativeSendMessage", message);
            break;
    }
}

engine::HostResult RecordingHost::Answer(const std::string& className, const std::string& method,
                                         const engine::HostArgs& args, engine::HostType result) {
    // Logged before the lookup, so unscripted and throwing calls are recorded too.
    calls_.push_back({className, method, args, result});
    Script* s = Find(className, method);
    if (!s) return EmptyOf(result);
    // Queued before the throw, so a call that fails still sends its messages.
    for (const auto& m : s->messages) Send(m.text, m.when);
    if (s->throws) throw engine::HostException(s->error);
    if (s->hasResult) return s->result;
    return EmptyOf(result);
}

// With no calls it refers to a shared empty record; otherwise the reference lasts until the next
// recorded call or ClearCalls.
const HostCall& RecordingHost::Last() const {
    static const HostCall none;
    return calls_.empty() ? none : calls_.back();
}

std::string RecordingHost::CallTexts() const {
    std::string out;
    for (const HostCall& c : calls_) {
        if (!out.empty()) out += " ";
        out += c.Text();
    }
    return out;
}

void RecordingHost::ScriptKeyboard(std::int32_t screenHeight, std::int32_t keyboardHeight) {
    // Height 1920 with a keyboard of 800 answers 1120. On finds the same script again, so a repeat
    // replaces the old value.
    On("com.tovik.quillbay.MyHostActivity", "getWindowVisibleDisplayHeight").Returns(screenHeight - keyboardHeight);
}

}  // namespace testhost
