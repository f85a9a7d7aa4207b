/*
 * Gives setup code static access to the three catalogue pointers of the ResManager singleton. The
 * Reset methods swap a pointer, while the Add methods copy entries into the object that pointer
 * holds. Because the objects are shared, an Add after a Reset changes the very catalogue the
 * earlier caller passed in.
 */
#include "shell/res/ResManagerUtil.h"

#include "shell/res/ResManager.h"

namespace Core {

using Framework::ResManager;

void ResManagerUtil::ResetBundleSetting(const ResPathDataPtr& resPathData, const ResDependDataPtr& resDependData,
                                        const AddonPackDataPtr& addonPackData) {
    auto m = ResManager::instance();
    m->resPathData = resPathData;
    m->resDependData = resDependData;
    m->addonPackData = addonPackData;
}

// Leaves the installed addonPackData as it is, unlike the overload with three arguments.
void ResManagerUtil::ResetBundleSetting(const ResPathDataPtr& resPathData, const ResDependDataPtr& resDependData) {
    auto m = ResManager::instance();
    m->resPathData = resPathData;
    m->resDependData = resDependData;
}

// A null argument is stored too and uninstalls the catalogue; the next AddResPathData then starts
// from an empty one.
void ResManagerUtil::ResetResPathData(const ResPathDataPtr& resPathData) { ResManager::instance()->resPathData = resPathData; }

void ResManagerUtil::ResetResDependData(const ResDependDataPtr& resDependData) {
    ResManager::instance()->resDependData = resDependData;
}

void ResManagerUtil::ResetAddonPackData(const AddonPackDataPtr& addonPackData) {
    ResManager::instance()->addonPackData = addonPackData;
}

void ResManagerUtil::AddResPathData(const ResPathDataPtr& resPathData) {
    if (!resPathData) return;
    auto m = ResManager::instance();
    // The argument itself is not installed, so later merges do not alter the caller's object.
    if (!m->resPathData) m->resPathData = std::make_shared<Framework::ResPathData>();
    m->resPathData->Add(*resPathData);
}

void ResManagerUtil::AddResDependData(const ResDependDataPtr& resDependData) {
    if (!resDependData) return;
    auto m = ResManager::instance();
    if (!m->resDependData) m->resDependData = std::make_shared<Framework::ResDependData>();
    m->resDependData->Add(*resDependData);
}

void ResManagerUtil::AddAddonPackData(const AddonPackDataPtr& addonPackData) {
    if (!addonPackData) return;
    auto m = ResManager::instance();
    if (!m->addonPackData) m->addonPackData = std::make_shared<Framework::AddonPackData>();
    m->addonPackData->Add(*addonPackData);
}

}  // namespace Core
