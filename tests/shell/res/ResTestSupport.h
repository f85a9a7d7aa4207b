#pragma once
// Shared set-up of the resource-system tests: a temporary app package with real bundle files,
// catalogues built in code and installed in the resource manager, and a frame loop with the
// Scheduler on the simulated clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/WorkerJobs.h"
#include "engine/core/AppFolders.h"
#include "engine/core/Bytes.h"
#include "engine/core/FrameSystems.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"
#include "shell/core/Scheduler.h"
#include "shell/res/FileConfig.h"
#include "shell/res/ResLoader.h"
#include "shell/res/ResManager.h"
#include "shell/res/ResManagerUtil.h"
#include "shell/res/TovikResource.h"
#include "tests/support/TempDir.h"

namespace restest {

using Framework::ResLoadType;
using Framework::ResStorageType;
using Framework::TovikResource;
using Ptr = TovikResource::Ptr;
constexpr auto Local = ResStorageType::Local;
constexpr auto Remote = ResStorageType::Remote;
constexpr auto Sync = ResLoadType::Synchronize;
constexpr auto Async = ResLoadType::Asynchronize;

template <class F>
bool SpinUntil(F done, long spins = 20'000'000) {
    for (long i = 0; i < spins && !done(); ++i) std::this_thread::yield();
    return done();
}

// A requester whose callback compares by method and target; it records what it was given.
struct Requester {
    std::string name;
    std::vector<std::string>* trace = nullptr;
    std::vector<Ptr> got;
    std::function<void(const Ptr&)> onDone;

    void OnDone(const Ptr& r) {
        got.push_back(r);
        if (trace) trace->push_back(name);
        if (onDone) onDone(r);
    }
    TovikResource::Callback cb() { return TovikResource::Callback::Bind<&Requester::OnDone>(this); }
    bool called() const { return !got.empty(); }
    std::string error() const { return got.empty() || !got.back()->error ? std::string() : *got.back()->error; }
};

class ResFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 30.0);
        for (const char* sub : {"/persist", "/package", "/data"}) std::filesystem::create_directories(dir + sub);
        engine::AppFolders::Set(dir + "/persist", dir + "/package", dir + "/data");
        Framework::FileConfig::ResetFromFolders();
        starter = scene.CreateObject("Starter");
        scheduler = starter->AddComponent<Framework::Scheduler>();
        player.RunFrame();
        Framework::ResManager::instance()->Dispose();
        paths = std::make_shared<Framework::ResPathData>();
        depends = std::make_shared<Framework::ResDependData>();
        addons = std::make_shared<Framework::AddonPackData>();
        Core::ResManagerUtil::ResetBundleSetting(paths, depends, addons);
    }

    void TearDown() override {
        EXPECT_TRUE(Framework::ResLoader::listResLoader().empty()) << "a test left a loader running";
        TovikResource::ClearAll();
        Framework::ResManager::instance()->Dispose();
        engine::AssetBundle::UnloadAllAssetBundles(true);
        SpinUntil([] { return engine::WorkerJobs::AllWorkReturned(); });
        engine::FrameSystems::RunAll();
        scene.Clear();
        engine::Time::Reset();
    }

    static std::shared_ptr<Framework::ResManager> manager() { return Framework::ResManager::instance(); }

    std::string BundlePath(const std::string& bundle) const { return Framework::FileConfig::AppResPath + "/" + bundle; }

    // Writes a bundle of text entries (path, content) into the app package and lists its
    // entries in the asset-path catalogue.
    void WriteBundle(const std::string& bundle, const std::vector<std::pair<std::string, std::string>>& entries) {
        engine::BundleWriter w;
        for (const auto& [path, content] : entries) {
            w.Add(path, engine::ToBytes(content));
            paths->AddBundleName(path, bundle);
        }
        w.Write(BundlePath(bundle));
    }
    void Depend(const std::string& bundle, const std::vector<std::string>& on) { depends->AddDepend(bundle, on); }

    // One frame, after the engine's file workers have handed in what they were doing.
    void Frame() {
        SpinUntil([] { return engine::WorkerJobs::AllWorkReturned(); });
        player.RunFrame();
    }
    // Frames until done() (at most max); true when it got there.
    bool FramesUntil(const std::function<bool()>& done, int max = 600) {
        for (int i = 0; i < max && !done(); ++i) Frame();
        return done();
    }

    // The same for work on threads the frame loop does not wait for (transfers, parses):
    // yields between frames; bounded.
    bool FramesYieldingUntil(const std::function<bool()>& done, int max = 400'000) {
        for (int i = 0; i < max && !done(); ++i) {
            Frame();
            std::this_thread::yield();
        }
        return done();
    }

    // The same with the frame loop in lockstep: each frame first waits (in real time) for the
    // work in flight on other threads, so that the simulated clock never runs ahead of a
    // transfer and its time-outs fire only when it really stalls.
    bool FramesInLockstepUntil(const std::function<bool()>& done, int max = 400'000) {
        player.SetLockstep(true);
        const bool reached = FramesUntil(done, max);
        player.SetLockstep(false);
        return reached;
    }

    static bool IsOpen(const std::string& bundle) {
        for (const auto& b : engine::AssetBundle::GetAllLoadedAssetBundles())
            if (b->name() == bundle) return true;
        return false;
    }

    engine::LogCapture log;
    testsupport::TempDir temp_{"resman"};
    std::string dir = temp_.str();
    engine::Scene scene;
    engine::Player player{scene};
    engine::Ref<engine::SceneObject> starter;
    engine::Ref<Framework::Scheduler> scheduler;
    std::shared_ptr<Framework::ResPathData> paths;
    std::shared_ptr<Framework::ResDependData> depends;
    std::shared_ptr<Framework::AddonPackData> addons;
};

}  // namespace restest
