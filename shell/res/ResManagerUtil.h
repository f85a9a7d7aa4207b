#pragma once
// Installs and merges the catalogues of the resource manager singleton. The manager holds the
// very objects given to it; a later change through their own operations is seen at once.
#include <memory>

#include "shell/res/AddonPackData.h"
#include "shell/res/ResDependData.h"
#include "shell/res/ResPathData.h"

namespace Core {

class ResManagerUtil {
public:
    using ResPathDataPtr = std::shared_ptr<Framework::ResPathData>;
    using ResDependDataPtr = std::shared_ptr<Framework::ResDependData>;
    using AddonPackDataPtr = std::shared_ptr<Framework::AddonPackData>;

    // Replace catalogues of the manager.
    static void ResetBundleSetting(const ResPathDataPtr& resPathData, const ResDependDataPtr& resDependData,
                                   const AddonPackDataPtr& addonPackData);
    static void ResetBundleSetting(const ResPathDataPtr& resPathData, const ResDependDataPtr& resDependData);
    static void ResetResPathData(const ResPathDataPtr& resPathData);
    static void ResetResDependData(const ResDependDataPtr& resDependData);
    static void ResetAddonPackData(const AddonPackDataPtr& addonPackData);

    // Merge into the manager's current catalogues. When the manager has none installed yet,
    // the merge goes into a new empty catalogue that is installed. A null argument adds
    // nothing.
    static void AddResPathData(const ResPathDataPtr& resPathData);
    static void AddResDependData(const ResDependDataPtr& resDependData);
    static void AddAddonPackData(const AddonPackDataPtr& addonPackData);
};

}  // namespace Core
