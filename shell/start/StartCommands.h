#pragma once
// The start commands that prepare the app itself: the version files, the resource catalogues,
// the loading screen, the clean-up of add-ons the app now ships, the wait for the splash
// animation and the Lua state. Each takes the run's Start::StartContext as its context and
// completes with Success; a load that fails is logged as a warning and the command goes on with
// what it has.
#include <memory>
#include <string>

#include "engine/skeletal/EventDispatcher.h"
#include "shell/core/FrameCounter.h"
#include "shell/res/AddonPackData.h"
#include "shell/res/BuildInAddonData.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResPathData.h"
#include "shell/res/TovikResource.h"
#include "shell/core/Command.h"
#include "shell/core/StartContext.h"
#include "shell/update/Version.h"

namespace Start {

// Reads the packaged and the local "version.txt"; a local file that is missing, unreadable or
// of another app version marks a new install, which deletes the whole version cache.
class InitLocalVersionCommand : public Framework::Command {
public:
    // Starts the load of the packaged "version.txt" (which names no version folder) ahead of
    // the command; it finds the load done or in flight when it runs.
    static void Prefetch();

protected:
    void StartCommand() override;

private:
    void OnAppVersionLoaded(const Framework::TovikResource::Ptr& resource);
    void OnLocalVersionLoaded(const Framework::TovikResource::Ptr& resource);
    // The local record after the return from an update changed it on disk.
    void ReadLocalRecordAgain();

    std::string _urlLocalVersion;
    std::string _urlAppVersion;
    std::shared_ptr<Framework::Version> _localVersion;
    std::shared_ptr<Framework::Version> _appVersion;
};

// Creates the Lua state (LuaManager.Init).
class InitManagerCommand : public Framework::Command {
protected:
    void StartCommand() override;
};

}  // namespace Start

namespace ResUpdate {

// Loads the three packaged catalogues side by side and installs them in the resource manager.
class InitResManagerCommand : public Framework::Command {
public:
    // Starts the loads of the three packaged catalogues ahead of the command.
    static void Prefetch();

protected:
    void StartCommand() override;

private:
    void OnAssetDataLoaded(const Framework::TovikResource::Ptr& resource);
    void OnDependenciesDataLoaded(const Framework::TovikResource::Ptr& resource);
    void OnAddonPackageDataLoaded(const Framework::TovikResource::Ptr& resource);
    void CheckCompleted();

    std::int32_t _semaphore = 0;
    std::string _urlAssetData;
    std::string _urlDependenciesData;
    std::string _urlAddonPackageData;
    std::shared_ptr<Framework::ResPathData> _resPathData;
    std::shared_ptr<Framework::ResDependData> _dependData;
    std::shared_ptr<Framework::AddonPackData> _addonPackData;
};

// Shows the loading screen on the View layer with the versions, plays the count-in sound,
// destroys the first splash and completes 120 frames later as the bar starts to fill. In store
// review it only loads (and retains) the template.
class ShowSplashCommand : public Framework::Command {
public:
    static constexpr const char* LoadingTemplatePath = "Assets/Tovik/Res/Open/Open.prefab";
    static constexpr const char* SplashSoundPath = "Assets/Tovik/Res/Audio/Common/m-count-0001.mp3";
    static constexpr std::int32_t ShowFrames = 120;

    // Starts the load of the loading-view template ahead of the command. Only once the
    // catalogues are installed and the version cache is set up (the bundle may come from a
    // hot update).
    static void Prefetch();

protected:
    void StartCommand() override;
    void StopCommand() override;

private:
    void OnLoaded(const Framework::TovikResource::Ptr& resource);
    void OnShown(float deltaTime);
    Framework::FrameCounter::Listener Listener() {
        return Framework::FrameCounter::Listener::Bind<&ShowSplashCommand::OnShown>(this);
    }

    std::shared_ptr<Start::StartContext> _startContext;
};

// Removes the downloaded add-on packages that the app package now holds itself: their keys
// leave the local add-on list (which is written back) and their folders in shared storage are
// deleted.
class RemoveUnuseAddonPackageData : public Framework::Command {
public:
    static constexpr const char* LocalAddonPackagesDataPath = "Res/addon/addonPackageData.bytes";
    static constexpr const char* AddonDetailDataPath = "Res/addonDetailData.bytes";

    // Starts the loads of the local add-on list and the built-in add-on detail ahead of the
    // command (once the version cache is set up). Nothing but this command writes the list
    // during the start sequence, so an early read sees what the command would.
    static void Prefetch();

protected:
    void StartCommand() override;

private:
    void OnLocalAddonPackageDataLoaded(const Framework::TovikResource::Ptr& resource);
    void OnBuildInAddonDetailDataLoaded(const Framework::TovikResource::Ptr& resource);
    void CheckCompleted();

    std::int32_t _semaphore = 0;
    std::string _urlBuildInAddonDetailData;
    std::string _urlLocalAddonPackageData;
    std::shared_ptr<Framework::BuildInAddonData> _buildInAddonData;
    std::shared_ptr<Framework::AddonPackData> _localAddonPackData;
};

// Moves the bar to two thirds and waits for the splash animation to end a loop, at most
// delayFrame frames.
class WaitForSplashAnimEndCommand : public Framework::Command {
public:
    std::int32_t delayFrame = 60;

protected:
    void StartCommand() override;
    void StopCommand() override;

private:
    void OnLoopComplete(const std::string& type, const engine::skeletal::EventObject& event);
    void OnDelay(float deltaTime);
    void Finish();
    Framework::FrameCounter::Listener Listener() {
        return Framework::FrameCounter::Listener::Bind<&WaitForSplashAnimEndCommand::OnDelay>(this);
    }
    engine::skeletal::EventDispatcher::Listener LoopListener() {
        return engine::skeletal::EventDispatcher::Listener::Bind<&WaitForSplashAnimEndCommand::OnLoopComplete>(this);
    }

    std::shared_ptr<Start::StartContext> _startContext;
    bool _listening = false;
};

// Waits until the loading view's bar has stopped ticking.
class CloseSplashCommand : public Framework::Command {
protected:
    void StartCommand() override;

private:
    void OnProgressCompleted();

    std::shared_ptr<Start::StartContext> _startContext;
};

}  // namespace ResUpdate
