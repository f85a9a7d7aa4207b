/*
 * Runs one garbage pass in order: resource handles, then Lua, then the engine's unused assets, so
 * references dropped by the first two steps no longer hold anything when the last one looks. The
 * Lua overload wraps its function and call object in a listener and hands over to the host
 * overload.
 */
#include "shell/res/GCManager.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/assets/Resources.h"
#include "engine/log/Log.h"
#include "engine/scene/RoutineWait.h"
#include "shell/core/Scheduler.h"
#include "shell/lua/LuaListener.h"
#include "shell/res/TovikResource.h"

namespace Framework {

namespace {

std::string ProgressText(float progress) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(progress));
    return buf;
}

engine::Routine UnloadUnused(std::function<void()> done) {
    std::shared_ptr<engine::AsyncOperation> op = engine::Resources::UnloadUnusedAssets();
    // A null operation skips the loop, so done still runs, in that case without waiting a frame.
    while (op && !op->IsDone()) {
        engine::Log::Info(ProgressText(op->Progress()));
        co_await engine::WaitFrame();
    }
    if (done) done();
}

}  // namespace

void GCManager::GC(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    GC([callback, callObject]() {
        LuaListener listener(callback, callObject, std::nullopt);
        listener.Invoke();
    });
}

void GCManager::GC(std::function<void()> callback) {
    engine::Log::Info("Start GC");
    TovikResource::GC(true);
    if (luaCollect) luaCollect();
    // The host heap is not garbage-collected: nothing to collect there.
    Scheduler* scheduler = Scheduler::instance.Get();
    if (!scheduler || !scheduler->isActiveAndEnabled()) {
        engine::Log::Error("GCManager.GC: no Scheduler component is running; unused assets are unloaded without waiting");
        engine::Resources::UnloadUnusedAssets();
        // Called before GC returns, when the unload has been requested but may not have finished.
        if (callback) callback();
        return;
    }
    scheduler->StartRoutine(UnloadUnused(std::move(callback)));
}

}  // namespace Framework
