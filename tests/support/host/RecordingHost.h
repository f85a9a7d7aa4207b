#pragma once
// A host for tests: it records every call (class, method, argument types and values, the
// result type asked for) and answers as the test scripts it: a result, a host exception, and
// messages sent back to the app through engine::HostMessageChannel, at the next frame, after
// N frames or at a (simulated) time.
//
//   auto host = testhost::RecordingHost::Install();       // also the process's host
//   host->On("DeviceService", "isPad").Returns(true);
//   host->On("MyHostActivity", "initSDK").Sends("74$oaid^track", testhost::AfterSeconds(9));
//   ... EXPECT_EQ(host->Last().Text(), "MyHostActivity.initSDK()");
//
// Class names are matched in full or by their last part ("DeviceService"). A call nobody
// scripted returns the empty value of its type (nothing, "", 0, false).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/HostBridge.h"

namespace testhost {

// When a scripted message reaches the app.
struct When {
    enum class Kind { Frames, Seconds, At } kind = Kind::Frames;
    double value = 1;
};
inline When NextFrame() { return {When::Kind::Frames, 1}; }
inline When AfterFrames(std::int64_t n) { return {When::Kind::Frames, static_cast<double>(n)}; }
// Seconds of (simulated) real time after the call.
inline When AfterSeconds(double s) { return {When::Kind::Seconds, s}; }
// At Time::RealtimeSinceStartup() == t.
inline When AtTime(double t) { return {When::Kind::At, t}; }

struct HostCall {
    std::string className;  // in full
    std::string method;
    engine::HostArgs args;
    engine::HostType result = engine::HostType::Void;

    // "DeviceService.setClipboard(\"text\")": the short class name, texts quoted, longs with
    // an L, booleans as true/false.
    std::string Text() const;
    // "setClipboard(String)": the argument types.
    std::string Signature() const;
};

class RecordingHost : public engine::HostBridge, public std::enable_shared_from_this<RecordingHost> {
public:
    class Script {
    public:
        Script& Returns(engine::HostResult value);
        Script& Throws(std::string message);
        Script& Sends(std::string message, When when = NextFrame());

    private:
        friend class RecordingHost;
        std::string className, method;
        bool hasResult = false;
        engine::HostResult result;
        bool throws = false;
        std::string error;
        struct Message {
            std::string text;
            When when;
        };
        std::vector<Message> messages;
    };

    // Messages go to (receiverObject, "NativeSendMessage").
    explicit RecordingHost(std::string receiverObject = "Starter");
    ~RecordingHost() override;

    // A new recording host installed as the process's host.
    static std::shared_ptr<RecordingHost> Install(std::string receiverObject = "Starter");

    std::unique_ptr<engine::HostClass> FindClass(const std::string& fullName) override;

    // The script of a method (created on first use; a later script of the same method replaces
    // nothing, it is the same one).
    Script& On(const std::string& className, const std::string& method);
    // A class the host does not have: FindClass raises a HostException.
    void Lacks(const std::string& className);

    // The on-screen keyboard as the host reports it: the window's visible height
    // (MyHostActivity.getWindowVisibleDisplayHeight) is screenHeight - keyboardHeight pixels.
    // Scripting it again changes the answer from the next call on.
    void ScriptKeyboard(std::int32_t screenHeight, std::int32_t keyboardHeight);

    // Sends a message from the host without a call.
    void Send(const std::string& message, When when = NextFrame());

    const std::vector<HostCall>& Calls() const { return calls_; }
    const HostCall& Last() const;
    // Text() of every call, joined by " ".
    std::string CallTexts() const;
    void ClearCalls() { calls_.clear(); }
    // Class handles obtained and not yet released.
    int OpenClasses() const { return openClasses_; }
    const std::string& receiverObject() const { return receiver_; }

private:
    class Class;
    engine::HostResult Answer(const std::string& className, const std::string& method, const engine::HostArgs& args,
                              engine::HostType result);
    Script* Find(const std::string& className, const std::string& method);

    std::string receiver_;
    std::vector<std::unique_ptr<Script>> scripts_;
    std::vector<std::string> lacking_;
    std::vector<HostCall> calls_;
    int openClasses_ = 0;
};

// True when fullName is key or ends with "." + key.
bool ClassMatches(const std::string& fullName, const std::string& key);

}  // namespace testhost
