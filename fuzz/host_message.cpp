// Messages from the host. The input is split at newlines into message strings, each handed to
// NativeManager.NativeSendMessage on a scene object "Starter" with a recording host:
//   - as it stands: the call returns or raises engine::FormatError (a type that is not a
//     32-bit integer), nothing else; a listener that hears it hears the text after the first
//     "$" unchanged, and a listener without parameters hears only messages without "$";
//   - as the payload of a well-formed message ("30$" + text): the host listener and the Lua
//     listener of that type each hear exactly that text, bytes and length alike;
//   - through the host's message channel: delivered at the next frame, nothing escapes it;
//   - as gate requests ("24$<n>"): every request is answered to the host exactly once.
#include <lua.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/host/HostMessageChannel.h"
#include "engine/loop/Player.h"
#include "engine/scene/BindingsScene.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaState.h"
#include "fuzz/FuzzSupport.h"
#include "shell/native/BindingsNative.h"
#include "shell/native/NativeManager.h"
#include "shell/native/ParentShopGate.h"
#include "tests/support/host/RecordingHost.h"

namespace {

using Tovik::NativeManager;
using Tovik::NativeMessageType;

constexpr NativeMessageType Login = NativeMessageType::WXLoginSuccess;  // 30
constexpr NativeMessageType Privacy = NativeMessageType::PrivacyAgree;  // 73
constexpr std::size_t MaxMessages = 64;

// A host listener that counts its calls and keeps the last payload.
struct Probe {
    int calls = 0;
    bool hadPayload = false;
    std::string payload;

    void None() {
        ++calls;
        hadPayload = false;
    }
    void One(const engine::Value& v) {
        ++calls;
        hadPayload = v.IsString();
        payload = hadPayload ? v.AsString() : std::string();
    }
    void Clear() { *this = Probe(); }
};

struct World {
    engine::Scene scene;
    engine::Player player{scene};
    std::shared_ptr<testhost::RecordingHost> host;
    engine::Ref<NativeManager> native;
    engine::script::LuaState lua;
    Probe loginOne, privacyNone, privacyOne;

    World() {
        fuzz::QuietLog();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        engine::HostMessageChannel::Reset();
        host = testhost::RecordingHost::Install("Starter");
        native = scene.CreateObject("Starter")->AddComponent<NativeManager>();
        player.RunFrame();
        native->AddHostListener(Login, Core::HostListener::Action1::Bind<&Probe::One>(&loginOne), &loginOne);
        native->AddHostListener(Privacy, Core::HostListener::Action0::Bind<&Probe::None>(&privacyNone), &privacyNone);
        native->AddHostListener(Privacy, Core::HostListener::Action1::Bind<&Probe::One>(&privacyOne), &privacyOne);
        engine::BindScene(lua);
        Tovik::BindNative(lua);
        lua.DoString(R"lua(
            heard = {}
            Tovik.NativeManager.instance:AddUnremoveListener(30, function(p) heard[#heard + 1] = p end)
        )lua");
    }

    void ClearProbes() {
        loginOne.Clear();
        privacyNone.Clear();
        privacyOne.Clear();
        lua.DoString("heard = {}");
    }

    // What the Lua listener heard: the number of calls, and the last payload when it was a text.
    std::pair<int, std::string> LuaHeard() {
        lua_State* L = lua.L();
        lua_getglobal(L, "heard");
        const int n = static_cast<int>(lua_objlen(L, -1));
        std::string last;
        if (n > 0) {
            lua_rawgeti(L, -1, n);
            std::size_t len = 0;
            if (const char* s = lua_tolstring(L, -1, &len)) last.assign(s, len);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return {n, last};
    }

    // Closes an open gate as not verified and runs the frames of its closing.
    void CloseGate() {
        Tovik::ParentShopGate::Cancel();
        player.RunFrames(12);
    }

    int GateAnswers() const {
        int n = 0;
        for (const auto& c : host->Calls()) n += c.method == "complete";
        return n;
    }
};

World& TheWorld() {
    static World* world = new World();  // lives to the end of the process
    return *world;
}

std::vector<std::string> Messages(std::string_view text) {
    std::vector<std::string> out;
    while (out.size() < MaxMessages) {
        const std::size_t nl = text.find('\n');
        out.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// Hands message to the component; true when it was taken, false when its type did not parse.
bool Send(World& w, const std::string& message) {
    try {
        w.native->NativeSendMessage(message);
        return true;
    } catch (const engine::FormatError&) {
        return false;
    }
}

void CheckAsItStands(World& w, const std::string& m) {
    w.ClearProbes();
    const bool taken = Send(w, m);
    const std::size_t dollar = m.find('$');
    const std::string after = dollar == std::string::npos ? std::string() : m.substr(dollar + 1);
    for (const Probe* p : {&w.loginOne, &w.privacyOne}) {
        FUZZ_CHECK(p->calls <= 1);
        if (p->calls == 1) {
            FUZZ_CHECK(taken && dollar != std::string::npos);
            FUZZ_CHECK(p->hadPayload && p->payload == after);
        }
    }
    FUZZ_CHECK(w.privacyNone.calls <= 1);
    if (w.privacyNone.calls == 1) FUZZ_CHECK(taken && dollar == std::string::npos);
    FUZZ_CHECK(!(w.privacyNone.calls == 1 && w.privacyOne.calls == 1));
    const auto [luaCalls, luaLast] = w.LuaHeard();
    FUZZ_CHECK(luaCalls <= 1);
    if (luaCalls == 1 && dollar != std::string::npos) FUZZ_CHECK(luaLast == after);
}

void CheckAsPayload(World& w, const std::string& m) {
    w.ClearProbes();
    FUZZ_CHECK(Send(w, "30$" + m));
    FUZZ_CHECK(w.loginOne.calls == 1 && w.loginOne.hadPayload && w.loginOne.payload == m);
    const auto [luaCalls, luaLast] = w.LuaHeard();
    FUZZ_CHECK(luaCalls == 1 && luaLast == m);
    FUZZ_CHECK(w.privacyNone.calls == 0 && w.privacyOne.calls == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = TheWorld();
    const std::vector<std::string> messages = Messages(fuzz::ToText(data, size));

    for (const std::string& m : messages) {
        CheckAsItStands(w, m);
        CheckAsPayload(w, m);
    }
    // Whatever the raw messages opened closes when cancelled.
    w.CloseGate();
    FUZZ_CHECK(!Tovik::ParentShopGate::IsOpen());

    // Through the channel, in one frame; a receiver's error is logged, not thrown.
    for (const std::string& m : messages) engine::HostMessageChannel::Post("Starter", NativeManager::MessageMethod, m);
    w.player.RunFrame();
    FUZZ_CHECK(engine::HostMessageChannel::PendingCount() == 0);
    w.CloseGate();
    FUZZ_CHECK(!Tovik::ParentShopGate::IsOpen());

    // Gate requests, one per message: each is answered once, at once while a gate is open or
    // when the open gate closes.
    w.host->ClearCalls();
    for (std::size_t i = 0; i < messages.size(); ++i) FUZZ_CHECK(Send(w, "24$" + std::to_string(i + 1)));
    w.CloseGate();
    FUZZ_CHECK(w.GateAnswers() == static_cast<int>(messages.size()));
    FUZZ_CHECK(!Tovik::ParentShopGate::IsOpen());
    w.host->ClearCalls();
    return 0;
}
