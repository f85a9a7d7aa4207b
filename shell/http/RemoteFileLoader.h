#pragma once
// Fetches one URL into memory for the scripts: a plain GET with a 60-second time-out, run as a
// routine on the Scheduler component. On success completeCallback(callObject, bytes) is called,
// on failure failCallback(callObject, error text); callObject comes first even when absent (as
// nil). Cancel ends the transfer and forgets the callbacks: nothing is called afterwards.
//
// A loader must be owned by a std::shared_ptr (scripts get one); its routine holds it while
// the transfer runs.
#include <memory>
#include <string>

#include "engine/scene/Ref.h"
#include "engine/scene/Routine.h"
#include "engine/scene/RoutineHandle.h"
#include "engine/script/LuaFunctionRef.h"
#include "engine/script/LuaTableRef.h"

namespace engine {
class WebRequest;
}

namespace Framework {

class Scheduler;

class RemoteFileLoader : public std::enable_shared_from_this<RemoteFileLoader> {
public:
    static constexpr int TimeOutSecond = 60;

    RemoteFileLoader(std::string url, engine::script::LuaFunctionRef completeCallback,
                     engine::script::LuaFunctionRef failCallback, engine::script::LuaTableRef callObject);
    RemoteFileLoader(const RemoteFileLoader&) = delete;
    RemoteFileLoader& operator=(const RemoteFileLoader&) = delete;

    // Starts the download. Raises engine::InvalidOperationError while a download runs, without
    // an active Scheduler, or for a loader not owned by a std::shared_ptr.
    void Load();
    // Stops the download, if one runs, and forgets the callbacks.
    void Cancel();
    void ClearCallbacks();
    // Calls the complete or the fail callback for the finished web request.
    void InvokeCallback(const engine::WebRequest& webRequest);
    // The routine of a download.
    engine::Routine WebLoad();

    const std::string& url() const { return _url; }
    bool IsLoading() const { return _routine.IsRunning(); }
    bool HasCallbacks() const { return _completeCallback || _failCallback || _callObject; }

private:
    std::string _url;
    engine::script::LuaFunctionRef _completeCallback;
    engine::script::LuaFunctionRef _failCallback;
    engine::script::LuaTableRef _callObject;
    engine::RoutineHandle _routine;
    std::shared_ptr<engine::WebRequest> _webRequest;

    engine::Ref<Scheduler> _scheduler;
};

}  // namespace Framework
