#include "shell/native/ParentShopGate.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/core/FrameSystems.h"
#include "engine/log/Log.h"

namespace Tovik {

namespace {

struct Gate {
    bool open = false;
    ParentShopGate::Callback completed;
    ParentShopGate::Callback cancelled;
    ParentShopGate::DesktopAnswer answer = ParentShopGate::DesktopAnswer::Cancel;
    std::uint64_t generation = 0;  // tells a gate from the one opened after it
    int tickId = 0;
};

Gate& G() {
    static Gate g;
    return g;
}

// Takes the callback of the outcome, closes the gate, then calls the callback.
void Close(bool verified) {
    Gate& g = G();
    if (!g.open) return;
    ParentShopGate::Callback taken = verified ? std::move(g.completed) : std::move(g.cancelled);
    g.completed = nullptr;
    g.cancelled = nullptr;
    g.open = false;
    ++g.generation;
    engine::Log::Info(verified ? "ParentShopGate: verified" : "ParentShopGate: not verified");
    if (taken) taken();
}

}  // namespace

bool ParentShopGate::IsOpen() { return G().open; }

void ParentShopGate::Show(Callback verified, Callback cancelled) {
    Gate& g = G();
    if (g.open) return;
    g.open = true;
    g.completed = std::move(verified);
    g.cancelled = std::move(cancelled);
    const std::uint64_t generation = ++g.generation;
    engine::Log::Info("ParentShopGate: open");
    if (g.answer == DesktopAnswer::Wait) return;
    const bool verify = g.answer == DesktopAnswer::Verify;
    // Answered at the next frame, as a person would answer after the gate has been shown.
    struct Once {
        int id = 0;
    };
    auto once = std::make_shared<Once>();
    once->id = engine::FrameSystems::Add([once, generation, verify] {
        // Removing the system destroys this closure: keep what it holds on the stack first.
        const std::uint64_t gen = generation;
        const bool pass = verify;
        engine::FrameSystems::Remove(once->id);
        if (G().open && G().generation == gen) Close(pass);
    });
}

void ParentShopGate::Cancel() { Close(false); }

void ParentShopGate::Pass() { Close(true); }

void ParentShopGate::SetDesktopAnswer(DesktopAnswer answer) { G().answer = answer; }

ParentShopGate::DesktopAnswer ParentShopGate::desktopAnswer() { return G().answer; }

bool ParentShopGate::ParseDesktopAnswer(const std::string& text, DesktopAnswer& answer) {
    if (text == "cancel") answer = DesktopAnswer::Cancel;
    else if (text == "verify") answer = DesktopAnswer::Verify;
    else if (text == "wait") answer = DesktopAnswer::Wait;
    else return false;
    return true;
}

void ParentShopGate::Reset() {
    Gate& g = G();
    g.open = false;
    g.completed = nullptr;
    g.cancelled = nullptr;
    ++g.generation;
    g.answer = DesktopAnswer::Cancel;
}

}  // namespace Tovik
