#pragma once
// Raises the scripts' per-frame functions: the globals Update(deltaTime, unscaledDeltaTime),
// LateUpdate() and FixedUpdate(fixedDeltaTime), each when it exists (looked up at every call,
// so scripts may define them late). Update also advances the routines of coroutine.start.
// An error in one of them is logged as an exception with its traceback; the frame goes on.
// Whoever runs the frame loop calls these methods once per frame, in its phases.
#include <memory>

#include "engine/core/Event.h"
#include "engine/script/LuaState.h"

namespace engine::script {

class LuaLooper {
public:
    explicit LuaLooper(LuaState& state);
    ~LuaLooper();
    LuaLooper(const LuaLooper&) = delete;
    LuaLooper& operator=(const LuaLooper&) = delete;

    // Hooks the looper to a frame loop's phase events (the engine Player's OnUpdate,
    // OnLateUpdate, OnFixedUpdate). Detach (or destroy the looper) before the events go.
    void Attach(engine::Event<>& onUpdate, engine::Event<>& onLateUpdate, engine::Event<>& onFixedUpdate);
    void Detach();

    void Update();
    void LateUpdate();
    void FixedUpdate();

    // Stops calling into the state.
    void Destroy();
    bool IsDestroyed() const;

private:
    bool PushGlobal(const char* name) const;
    void Run(int nargs) const;

    std::shared_ptr<detail::StateCore> core_;
    engine::Event<>* onUpdate_ = nullptr;
    engine::Event<>* onLateUpdate_ = nullptr;
    engine::Event<>* onFixedUpdate_ = nullptr;
};

}  // namespace engine::script
