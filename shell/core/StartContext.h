#pragma once
// What the start commands hand on to one another: every command of one run of the start
// sequence receives the same StartContext (as a shared object in its context value) and puts
// its results here for the commands after it and for the hand-over to the scripts.
#include <memory>

#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace Framework {
class TovikResource;
class Version;
}  // namespace Framework
namespace ResUpdate {
class SplashLoadingView;
}

namespace Start {

class StartContext {
public:
    engine::Ref<engine::SceneObject> splash;                    // the first splash screen
    std::shared_ptr<Framework::TovikResource> loadingResource;  // retained loading-view template
    engine::Ref<engine::SceneObject> loadingInstance;           // the loading screen instance
    std::shared_ptr<ResUpdate::SplashLoadingView> loadingView;
    std::shared_ptr<Framework::Version> appVersion;     // the app package's version file
    std::shared_ptr<Framework::Version> latestVersion;  // the version file the update works against
    std::shared_ptr<Framework::Version> localVersion;   // the applied updates
};

}  // namespace Start
