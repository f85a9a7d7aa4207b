/*
 * Carries out the first steps of the start sequence: settling the app and cache versions, creating
 * the Lua state, loading the resource catalogues, showing and closing the loading screen, and
 * removing installed add-ons that the package now contains. The commands pass their results on
 * through the shared StartContext and the static Config fields, so their order matters. File reads
 * go through the local Load, which first looks for a handle that a Prefetch function started
 * earlier. Problems are logged and the commands still complete with Success, so later steps have
 * to cope with absent results.
 */
#include "shell/start/StartCommands.h"

#include <exception>
#include <map>

#include "engine/assets/ObjectTemplate.h"
#include "engine/log/Log.h"
#include "engine/scene/Scene.h"
#include "engine/skeletal/Armature.h"
#include "shell/audio/AudioManager.h"
#include "shell/core/Scheduler.h"
#include "shell/lua/LuaManager.h"
#include "shell/res/FileConfig.h"
#include "shell/res/FileUtil.h"
#include "shell/res/RemoteResLoader.h"
#include "shell/res/ResManager.h"
#include "shell/res/ResManagerUtil.h"
#include "shell/core/Config.h"
#include "shell/ui/UILayerManager.h"
#include "shell/ui/UILayerName.h"
#include "shell/update/SplashLoadingView.h"
#include "shell/update/LaunchGuard.h"
#include "shell/update/StagedUpdate.h"
#include "shell/update/UpdateResVersionCommand.h"

namespace {

using Framework::ResStorageType;
using Framework::TovikResource;
using Core::Config;

// The handles of the loads started ahead of their commands, by address. A command takes its
// handle once: a failed read is not made again (the manager would retry a handle in error), so
// that a file that is missing, the normal case for the local add-on list, costs no second read.
std::map<std::string, TovikResource::Ptr>& Prefetched() {
    static std::map<std::string, TovikResource::Ptr> handles;
    return handles;
}

// When a prefetched handle is already done, the callback runs before this function returns.
// Callers therefore set up the members their callback reads, such as counters and addresses,
// before calling it.
void Load(const std::string& url, ResStorageType storage, const TovikResource::Callback& callback) {
    auto& prefetched = Prefetched();
    if (auto it = prefetched.find(url); it != prefetched.end()) {
        // The entry leaves the map before the callback runs, so a second request for the same
        // address, even one made from inside that callback, goes to the manager.
        TovikResource::Ptr handle = std::move(it->second);
        prefetched.erase(it);
        // Only a handle the cache still holds (a reset of the process state drops them all)
        // and that is done; one still loading is joined through the manager.
        if (handle && handle->isDone && handle->storageType == storage && TovikResource::Find(url) == handle) {
            if (callback) callback(handle);
            return;
        }
    }
    Framework::ResManager::instance()->Load(url, storage, callback);
}

void IgnoreLoaded(const TovikResource::Ptr&) {}

// A load started ahead of the command that will ask for it: the handle is shared per address,
// so the command joins the load in flight or is called back at once with its result.
void Prefetch(const std::string& url, ResStorageType storage) {
    try {
        Framework::ResManager::instance()->Load(url, storage, TovikResource::Callback::FromFunction(&IgnoreLoaded));
        // The handle can only be looked up once Load has entered it in the cache. If Load throws,
        // nothing is noted and the command later makes an ordinary load.
        if (auto handle = TovikResource::Find(url)) Prefetched()[url] = handle;
    } catch (const std::exception& e) {
        engine::Log::Warning("the early load of " + url + " did not start: " + e.what());
    }
}

// A null handle counts as a failure too, so code behind this check may dereference the resource.
bool Failed(const TovikResource::Ptr& resource) { return !resource || resource->HasError(); }

std::string ErrorOf(const TovikResource::Ptr& resource) {
    if (!resource) return "no resource";
    return resource->error.value_or("");
}

// Prefers the decoded text and falls back to the raw bytes; BytesOf does the reverse. A failed
// resource gives an empty result in both, so callers that must tell a failure from an empty file
// check Failed first.
std::string TextOf(const TovikResource::Ptr& resource) {
    if (Failed(resource)) return {};
    if (const auto& text = resource->GetText()) return *text;
    if (const auto& bytes = resource->GetBytes()) return std::string(bytes->begin(), bytes->end());
    return {};
}

engine::Bytes BytesOf(const TovikResource::Ptr& resource) {
    if (Failed(resource)) return {};
    if (const auto& bytes = resource->GetBytes()) return *bytes;
    if (const auto& text = resource->GetText()) return engine::Bytes(text->begin(), text->end());
    return {};
}

// Decodes a packaged catalogue; a file that is missing or broken gives an empty catalogue and
// a warning (the start goes on with what it has).
template <class T>
std::shared_ptr<T> DecodeCatalogue(const TovikResource::Ptr& resource, const std::string& url) {
    // The result is never null, which lets the commands use their catalogues without a check.
    auto data = std::make_shared<T>();
    if (Failed(resource)) {
        engine::Log::Warning(url + " could not be read: " + ErrorOf(resource));
        return data;
    }
    try {
        data->Decode(BytesOf(resource));
    } catch (const std::exception& e) {
        engine::Log::Warning(url + " is not a valid catalogue: " + e.what());
        // Decode may have filled part of the object before it threw, so a fresh one is returned
        // instead of a half-read catalogue.
        data = std::make_shared<T>();
    }
    return data;
}

// May return null after the warning; the caller then has to finish its command itself, because no
// frame callback will come.
Framework::Scheduler* SchedulerOrWarn(const char* who) {
    auto* scheduler = Framework::Scheduler::instance.Get();
    if (!scheduler) engine::Log::Warning(std::string(who) + ": no Scheduler, the wait ends at once");
    return scheduler;
}

}  // namespace

namespace Start {

// ---- InitLocalVersionCommand ----

void InitLocalVersionCommand::Prefetch() { ::Prefetch(Framework::FileUtil::GetAppFileUrl("version.txt"), ResStorageType::Remote); }

// The two version files are read one after the other, not side by side: the address of the local
// one is built only after the packaged version is known.
void InitLocalVersionCommand::StartCommand() {
    _urlAppVersion = Framework::FileUtil::GetAppFileUrl("version.txt");
    Load(_urlAppVersion, ResStorageType::Remote,
         TovikResource::Callback::Bind<&InitLocalVersionCommand::OnAppVersionLoaded>(this));
}

void InitLocalVersionCommand::OnAppVersionLoaded(const TovikResource::Ptr& resource) {
    _appVersion = std::make_shared<Framework::Version>();
    if (Failed(resource)) {
        engine::Log::Warning("the packaged version.txt could not be read: " + ErrorOf(resource));
    } else {
        try {
            _appVersion->Decode(TextOf(resource));
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("the packaged version.txt is not a version file: ") + e.what());
        }
    }
    // Covers both a failed read and a file without a version, so that the path setup below and the
    // comparison in OnLocalVersionLoaded have a value to work with.
    if (_appVersion->version.empty()) _appVersion->version = "0.0.0";
    Framework::FileConfig::SetupPathByVersion(_appVersion->version);
    _urlLocalVersion = Framework::FileUtil::GetLocalFileUrl("version.txt");
    // Absent on a first start of this app version: its failed read is a debug line.
    Framework::RemoteResLoader::ExpectAbsent(_urlLocalVersion, Framework::FileUtil::GetLocalFilePath("version.txt"));
    Load(_urlLocalVersion, ResStorageType::Remote,
         TovikResource::Callback::Bind<&InitLocalVersionCommand::OnLocalVersionLoaded>(this));
}

void InitLocalVersionCommand::OnLocalVersionLoaded(const TovikResource::Ptr& resource) {
    if (!Failed(resource)) {
        auto local = std::make_shared<Framework::Version>();
        try {
            local->Decode(TextOf(resource));
            // Assigned only after Decode has returned, so a record that throws halfway is never
            // taken over.
            _localVersion = local;
        } catch (const std::exception& e) {
            // A damaged record of earlier updates counts as none: the cache is rebuilt.
            engine::Log::Warning(std::string("the local version.txt is not a version file: ") + e.what());
        }
    }
    // The cache belongs to one app version. With a packaged 1.2.0 and a record of 1.1.0, or with
    // no readable record, the cache folder is deleted and the packaged version serves as the local
    // one. Both pointers then share one object, so a change made through either shows in the
    // other.
    if (!_localVersion || _localVersion->version != _appVersion->version) {
        Config::IsInstallNewApp = true;
        try {
            Framework::FileUtil::DeleteDirectory(Framework::FileConfig::AppCache);
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("the version cache could not be deleted: ") + e.what());
        }
        _localVersion = _appVersion;
    } else {
        // An update that a killed run left staged is applied before anything reads the cache,
        // and so is the return from an update whose starts failed.
        ResUpdate::UpdateResVersionCommand::ApplyStaged(*_localVersion);
        // A rollback makes the record loaded above out of date, so it is fetched from disk again
        // before the context and Config take their values from it.
        if (ResUpdate::LaunchGuard::AtStart(_appVersion->version) == ResUpdate::LaunchGuard::StartState::RolledBack) {
            ReadLocalRecordAgain();
        }
    }
    auto context = ContextAs<StartContext>();
    if (context) {
        context->appVersion = _appVersion;
        context->localVersion = _localVersion;
    }
    Config::AppVersion = _appVersion->version;
    Config::LocalVersion = _localVersion->version;
    // The last entry of listResVersion gives the resource version: a list of 1.2.1 and 1.2.2
    // yields 1.2.2. An empty list has no last entry, so the local version stands in.
    Config::ResVersion = _localVersion->listResVersion.empty() ? Config::LocalVersion
                                                               : _localVersion->listResVersion.back()->version;
    OnCompleted(Status::Success);
}

// Reads the file directly, not through Load, so that a resource handle filled before the rollback
// cannot supply the old content. The record in memory stays when the read or the decoding fails,
// or when the file names another app version.
void InitLocalVersionCommand::ReadLocalRecordAgain() {
    const std::string path = ResUpdate::StagedUpdate::LocalVersionPath();
    try {
        const engine::Bytes bytes = Framework::FileUtil::ReadAllBytes(path);
        auto local = std::make_shared<Framework::Version>();
        local->Decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (local->version == _appVersion->version) _localVersion = local;
    } catch (const std::exception& e) {
        engine::Log::Warning("the local version.txt could not be read again: " + std::string(e.what()));
    }
}

// ---- InitManagerCommand ----

void InitManagerCommand::StartCommand() {
    // A missing manager or a failed Init does not stop the sequence, so completion of this command
    // does not prove that a Lua state exists.
    if (auto* lua = Framework::LuaManager::instance.Get()) {
        try {
            lua->Init();
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("the Lua state could not be created: ") + e.what());
        }
    } else {
        engine::Log::Warning("InitManagerCommand: no LuaManager on the start-up object");
    }
    OnCompleted(Status::Success);
}

}  // namespace Start

namespace ResUpdate {

// ---- InitResManagerCommand ----

void InitResManagerCommand::Prefetch() {
    // The names must equal those in StartCommand, because a prefetched handle is found only by
    // exactly the same address.
    for (const char* name : {"Res/assetPathData.bytes", "Res/dependenciesData.bytes", "Res/addonPackageData.bytes"})
        ::Prefetch(Framework::FileUtil::GetAppFileUrl(name), ResStorageType::Remote);
}

void InitResManagerCommand::StartCommand() {
    // Set before the first Load, since a callback may run inside it and count down at once. The
    // addresses are filled in early for the same reason: the callbacks name them in their
    // warnings.
    _semaphore = 3;
    _urlAssetData = Framework::FileUtil::GetAppFileUrl("Res/assetPathData.bytes");
    _urlDependenciesData = Framework::FileUtil::GetAppFileUrl("Res/dependenciesData.bytes");
    _urlAddonPackageData = Framework::FileUtil::GetAppFileUrl("Res/addonPackageData.bytes");
    Load(_urlAssetData, ResStorageType::Remote,
         TovikResource::Callback::Bind<&InitResManagerCommand::OnAssetDataLoaded>(this));
    Load(_urlDependenciesData, ResStorageType::Remote,
         TovikResource::Callback::Bind<&InitResManagerCommand::OnDependenciesDataLoaded>(this));
    Load(_urlAddonPackageData, ResStorageType::Remote,
         TovikResource::Callback::Bind<&InitResManagerCommand::OnAddonPackageDataLoaded>(this));
}

void InitResManagerCommand::OnAssetDataLoaded(const TovikResource::Ptr& resource) {
    _resPathData = DecodeCatalogue<Framework::ResPathData>(resource, _urlAssetData);
    CheckCompleted();
}

void InitResManagerCommand::OnDependenciesDataLoaded(const TovikResource::Ptr& resource) {
    _dependData = DecodeCatalogue<Framework::ResDependData>(resource, _urlDependenciesData);
    CheckCompleted();
}

void InitResManagerCommand::OnAddonPackageDataLoaded(const TovikResource::Ptr& resource) {
    _addonPackData = DecodeCatalogue<Framework::AddonPackData>(resource, _urlAddonPackageData);
    CheckCompleted();
}

void InitResManagerCommand::CheckCompleted() {
    // Each of the three callbacks counts down once, whether its load worked or not: 3 becomes 2,
    // then 1, and the one that reaches 0 goes on. The files may arrive in any order, and by then
    // each has left a catalogue, if only an empty one.
    if (--_semaphore > 0) return;
    Core::ResManagerUtil::ResetBundleSetting(_resPathData, _dependData, _addonPackData);
    OnCompleted(Status::Success);
}

// ---- ShowSplashCommand ----

void ShowSplashCommand::Prefetch() { ::Prefetch(LoadingTemplatePath, ResStorageType::Local); }

void ShowSplashCommand::StartCommand() {
    // Fetched before Load because OnLoaded may run within it and uses the context.
    _startContext = ContextAs<Start::StartContext>();
    Load(LoadingTemplatePath, ResStorageType::Local, TovikResource::Callback::Bind<&ShowSplashCommand::OnLoaded>(this));
}

void ShowSplashCommand::OnLoaded(const TovikResource::Ptr& resource) {
    if (resource) {
        // The extra reference is taken for the context, which keeps the handle beyond this
        // command. This comes before the review check and the failure check, so the context
        // receives the handle in those cases as well.
        resource->Retain();
        if (_startContext) _startContext->loadingResource = resource;
    }
    // In store review no loading screen is created. loadingView is left unset, and
    // CloseSplashCommand treats a missing view as nothing to wait for.
    if (Config::IsInAudit) {
        OnCompleted(Status::Success);
        return;
    }
    std::shared_ptr<engine::ObjectTemplate> tpl;
    if (!Failed(resource)) {
        try {
            tpl = resource->GetAsset<engine::ObjectTemplate>();
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string(LoadingTemplatePath) + " is not an object template: " + e.what());
        }
    }
    if (!tpl) {
        engine::Log::Warning(std::string("the loading screen ") + LoadingTemplatePath +
                             " could not be loaded: " + ErrorOf(resource) + "; the start goes on without it");
        // No loading screen will replace the first splash, so it is removed here; otherwise it
        // would stay over the screens that follow.
        if (_startContext && _startContext->splash.IsAlive()) engine::Scene::Destroy(_startContext->splash);
        OnCompleted(Status::Success);
        return;
    }
    if (auto* audio = Framework::AudioManager::instance.Get()) audio->PlaySound(SplashSoundPath, false);
    auto instance = tpl->Instantiate();
    if (auto* layers = Framework::UILayerManager::instance.Get())
        layers->GetLayer(Framework::UILayerName::View)
            ->AddChild(engine::Ref<engine::Transform>(&instance->transform()), false);
    auto view = std::make_shared<SplashLoadingView>(instance);
    // Both values come from InitLocalVersionCommand, which has to complete before this command for
    // the right versions to be shown.
    view->SetVersion(Config::AppVersion, Config::ResVersion);
    if (_startContext) {
        _startContext->loadingInstance = instance;
        _startContext->loadingView = view;
        // The first splash goes only after the new view has been created and, where there is a
        // layer manager, attached, so that the screen is not left bare in between.
        if (_startContext->splash.IsAlive()) engine::Scene::Destroy(_startContext->splash);
    }
    auto* scheduler = SchedulerOrWarn("ShowSplashCommand");
    if (!scheduler) {
        // Without a Scheduler the delayed step runs directly; it does not use its argument.
        OnShown(0.0f);
        return;
    }
    scheduler->AddFrameListener(ShowFrames, Listener(), 1);
}

void ShowSplashCommand::OnShown(float) {
    // Taken off first, so that the frame callback cannot complete the command a second time.
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveFrameListener(Listener());
    if (_startContext && _startContext->loadingView) {
        auto& view = *_startContext->loadingView;
        view.EnableProgress(true);
        view.SetContent("初始化底层模块中...");
        view.SetProgress(3, 3);
        view.StartTick();
    }
    OnCompleted(Status::Success);
}

// A command stopped during the wait must not be called back, as OnShown would still complete it.
void ShowSplashCommand::StopCommand() {
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveFrameListener(Listener());
}

// ---- RemoveUnuseAddonPackageData ----

void RemoveUnuseAddonPackageData::Prefetch() {
    // Absent until an add-on is installed: its failed read is a debug line.
    Framework::RemoteResLoader::ExpectAbsent(Framework::FileUtil::GetLocalShareFileUrl(LocalAddonPackagesDataPath),
                                             Framework::FileUtil::GetLocalShareFilePath(LocalAddonPackagesDataPath));
    ::Prefetch(Framework::FileUtil::GetLocalShareFileUrl(LocalAddonPackagesDataPath), ResStorageType::Remote);
    ::Prefetch(Framework::FileUtil::GetAppFileUrl(AddonDetailDataPath), ResStorageType::Remote);
}

void RemoveUnuseAddonPackageData::StartCommand() {
    // Two loads are awaited, and the count is set first because either callback may run inside its
    // Load.
    _semaphore = 2;
    _urlLocalAddonPackageData = Framework::FileUtil::GetLocalShareFileUrl(LocalAddonPackagesDataPath);
    Framework::RemoteResLoader::ExpectAbsent(_urlLocalAddonPackageData,
                                             Framework::FileUtil::GetLocalShareFilePath(LocalAddonPackagesDataPath));
    _urlBuildInAddonDetailData = Framework::FileUtil::GetAppFileUrl(AddonDetailDataPath);
    // Both callbacks may run within Load: take copies of the URLs first.
    std::string local = _urlLocalAddonPackageData;
    std::string detail = _urlBuildInAddonDetailData;
    Load(local, ResStorageType::Remote,
         TovikResource::Callback::Bind<&RemoveUnuseAddonPackageData::OnLocalAddonPackageDataLoaded>(this));
    Load(detail, ResStorageType::Remote,
         TovikResource::Callback::Bind<&RemoveUnuseAddonPackageData::OnBuildInAddonDetailDataLoaded>(this));
}

void RemoveUnuseAddonPackageData::OnLocalAddonPackageDataLoaded(const TovikResource::Ptr& resource) {
    // The address is kept for the warning. A moved-from string has no specified content, so the
    // member is cleared explicitly.
    std::string url = std::move(_urlLocalAddonPackageData);
    _urlLocalAddonPackageData.clear();
    // A list that cannot be read is the normal state before an add-on is installed, so no warning
    // is given. _localAddonPackData is then not set here, and CheckCompleted does not write a list
    // file for it.
    if (!Failed(resource)) {
        auto data = std::make_shared<Framework::AddonPackData>();
        try {
            data->Decode(BytesOf(resource));
            _localAddonPackData = data;
        } catch (const std::exception& e) {
            // A damaged list is kept on disk as it is rather than replaced by an empty one.
            engine::Log::Warning(url + " is not a valid add-on list: " + e.what());
        }
    }
    CheckCompleted();
}

void RemoveUnuseAddonPackageData::OnBuildInAddonDetailDataLoaded(const TovikResource::Ptr& resource) {
    std::string url = std::move(_urlBuildInAddonDetailData);
    _urlBuildInAddonDetailData.clear();
    _buildInAddonData = DecodeCatalogue<Framework::BuildInAddonData>(resource, url);
    CheckCompleted();
}

void RemoveUnuseAddonPackageData::CheckCompleted() {
    if (--_semaphore > 0) return;
    // For add-ons that now come with the package, the downloaded copy is dropped from the list and
    // from disk. The folders are deleted even when there is no list. An add-on with two paths
    // leads to four deletions, each path under both roots.
    for (const auto& [key, paths] : _buildInAddonData->GetAllListResPath()) {
        if (_localAddonPackData) _localAddonPackData->RemovePack(key);
        for (const auto& path : paths) {
            for (const auto* root : {&Framework::FileConfig::LocalShareAddonProgramPath,
                                     &Framework::FileConfig::LocalShareResPath}) {
                std::string folder = *root + "/" + path;
                // Caught per folder, so that one that cannot be deleted does not keep the rest, or
                // the saving of the list, from being handled.
                try {
                    Framework::FileUtil::DeleteDirectory(folder);
                } catch (const std::exception& e) {
                    engine::Log::Warning(std::string("an add-on folder could not be deleted: ") + e.what());
                }
            }
        }
    }
    // Written after the deletions and only when a list was decoded. A failed write is logged, and
    // the file then may still name the packs removed above.
    if (_localAddonPackData) {
        std::string file = Framework::FileUtil::Join(Framework::FileConfig::LocalSharePath, LocalAddonPackagesDataPath);
        if (!Framework::FileUtil::SaveFile(file, _localAddonPackData->Encode()))
            engine::Log::Warning("the add-on list " + file + " could not be written: " + Framework::FileUtil::LastSaveError());
    }
    OnCompleted(Status::Success);
}

// ---- WaitForSplashAnimEndCommand ----

void WaitForSplashAnimEndCommand::StartCommand() {
    if (Config::IsInAudit) {
        OnCompleted(Status::Success);
        return;
    }
    _startContext = ContextAs<Start::StartContext>();
    auto view = _startContext ? _startContext->loadingView : nullptr;
    if (!view) {
        OnCompleted(Status::Success);
        return;
    }
    view->SetProgress(2, 3);
    view->StartTick();
    auto armature = view->armatureComponent();
    // With no animation started, or one already finished, there may be no further loopComplete
    // event to wait for, so the command ends at once.
    if (!armature.IsAlive() || armature->lastAnimationName().empty() || armature->isCompleted()) {
        OnCompleted(Status::Success);
        return;
    }
    auto* scheduler = SchedulerOrWarn("WaitForSplashAnimEndCommand");
    if (!scheduler) {
        OnCompleted(Status::Success);
        return;
    }
    // Two things can end the wait, the end of an animation loop or the passing of delayFrame
    // frames, whichever comes first. The frame limit keeps the start from hanging if the event
    // does not come.
    armature->AddEventListener("loopComplete", LoopListener());
    _listening = true;
    scheduler->AddFrameListener(delayFrame, Listener(), 1);
}

void WaitForSplashAnimEndCommand::OnLoopComplete(const std::string&, const engine::skeletal::EventObject&) { Finish(); }

void WaitForSplashAnimEndCommand::OnDelay(float) { Finish(); }

// Serves both a stop from outside and the normal end through Finish. The armature is asked for
// again and checked, as it may have been destroyed during the wait.
void WaitForSplashAnimEndCommand::StopCommand() {
    if (auto* scheduler = Framework::Scheduler::instance.Get()) scheduler->RemoveFrameListener(Listener());
    if (_listening && _startContext && _startContext->loadingView) {
        auto armature = _startContext->loadingView->armatureComponent();
        if (armature.IsAlive()) armature->RemoveEventListener("loopComplete", LoopListener());
    }
    _listening = false;
}

void WaitForSplashAnimEndCommand::Finish() {
    // The first of the two triggers clears _listening through StopCommand, so a second one returns
    // here and OnCompleted is not called twice. The listeners are gone before completion lets the
    // sequence go on.
    if (!_listening) return;
    StopCommand();
    OnCompleted(Status::Success);
}

// ---- CloseSplashCommand ----

void CloseSplashCommand::StartCommand() {
    _startContext = ContextAs<Start::StartContext>();
    auto view = _startContext ? _startContext->loadingView : nullptr;
    // A progress bar still moving is allowed to reach its end: the command then completes from the
    // view's event. With no view, or one at rest, it completes immediately.
    bool ticking = view && view->IsProgressing();
    engine::Log::Info(ticking ? "True" : "False");
    if (ticking) {
        view->EventProgressCompleted.AddListener(
            Framework::EventAction::HostDelegate::Bind<&CloseSplashCommand::OnProgressCompleted>(this));
        return;
    }
    OnProgressCompleted();
}

void CloseSplashCommand::OnProgressCompleted() {
    engine::Log::Info("OnProgressCompleted");
    // Removed before completing, so that a later run of the same progress bar does not call a
    // finished command. The direct path from StartCommand also passes here, without having added
    // the listener.
    if (_startContext && _startContext->loadingView)
        _startContext->loadingView->EventProgressCompleted.RemoveListener(
            Framework::EventAction::HostDelegate::Bind<&CloseSplashCommand::OnProgressCompleted>(this));
    OnCompleted(Status::Success);
}

}  // namespace ResUpdate
