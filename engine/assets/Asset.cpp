/*
 * Destroys an asset once; the flag drops before OnDestroy, so nested calls return.
 */
#include "engine/assets/Asset.h"

namespace engine {

void Asset::Destroy() {
    if (!alive_) return;
    alive_ = false;
    OnDestroy();
}

}  // namespace engine
