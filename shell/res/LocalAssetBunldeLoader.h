#pragma once
// Loads a Local handle of type Bundle (address = bundle name): first every bundle the
// dependency catalogue lists for it (each a Local bundle handle of its own, requested with
// this handle's load type and label, all at once), then the bundle file at
// FileUtil::GetBundleFilePath, synchronously or in a routine on the Scheduler. A dependency
// that fails fails this bundle with its error, after the callbacks still pending on the other
// dependencies are taken back. A bundle that is (transitively) its own dependency fails at
// once instead of waiting for itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/RoutineHandle.h"
#include "shell/res/ResLoader.h"

namespace Framework {

class LocalAssetBunldeLoader : public ResLoader {
public:
    explicit LocalAssetBunldeLoader(TovikResource::Ptr resource);

    void OnStart() override;
    void OnCancel() override;

    void OnDependLoaded(const TovikResource::Ptr& depend);

    static constexpr const char* CycleError = "bundle dependency cycle: ";

private:
    TovikResource::Callback DependListener();
    void OpenBundle();
    static engine::Routine OpenRoutine(std::shared_ptr<LocalAssetBunldeLoader> self, std::string path);
    // The dependency path from this bundle back to itself, or empty.
    std::vector<std::string> FindCycle() const;

    // The catalogue's live list of this bundle's dependencies (a copy is walked while
    // requesting, since a request may change the catalogue).
    const std::vector<std::string>* _listDepend = nullptr;
    std::int32_t _semaphore = 0;
    engine::RoutineHandle _routine;
    std::shared_ptr<void> _dependCatalogue;  // keeps the catalogue of _listDepend alive
};

}  // namespace Framework
