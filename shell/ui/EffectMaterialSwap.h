#pragma once
// The material-change handler that UIGray and UIPureColor share: a graphic with the UI's
// default material (or the ETC1 one) is given the effect's shared material, and one that has
// the effect's material already is first set back to the default. Records the graphic's own
// material in source. Guarded against the change it makes itself (lock).
#include <memory>

#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace Framework::detail {

template <class Normal, class Etc1>
void SwapToEffectMaterial(engine::Graphic& graphic, bool& lock, std::shared_ptr<engine::Material>& source, Normal normal,
                          Etc1 etc1) {
    if (lock) return;
    lock = true;
    try {
        // References into the cache's slots and the graphic: nothing is copied on the way.
        const std::shared_ptr<engine::Material>& normalMat = normal();
        const std::shared_ptr<engine::Material>& etc1Mat = etc1();
        const std::shared_ptr<engine::Material>& assigned = graphic.assignedMaterial();
        if (assigned && (assigned == etc1Mat || assigned == normalMat)) graphic.SetMaterial(nullptr);
        const std::shared_ptr<engine::Material>& def = graphic.defaultMaterial();
        source = graphic.assignedMaterial() ? graphic.assignedMaterial() : def;
        if (source == engine::Image::defaultETC1GraphicMaterial())
            graphic.SetMaterial(etc1Mat);
        else if (source == def)
            graphic.SetMaterial(normalMat);
    } catch (...) {
        lock = false;
        throw;
    }
    lock = false;
}

// Whether m is one of the UI's two default materials for graphic.
inline bool IsDefaultMaterial(const engine::Graphic& graphic, const std::shared_ptr<engine::Material>& m) {
    return m && (m == graphic.defaultMaterial() || m == engine::Image::defaultETC1GraphicMaterial());
}

}  // namespace Framework::detail
