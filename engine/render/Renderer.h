#pragma once
// A renderer of the 2D scene (not of the UI canvas): the component that makes its object
// visible. Renderers are drawn by sorting layer, then by their order within the layer; the
// layer is named by its id (0 is the default layer).
//
// A renderer draws with a material (its kind's default material when none is set) and may
// carry a material property block whose values override the material's for this renderer
// alone. The renderer's colour is multiplied by tintColor(): "_Color" of the block, else of
// the material, else white, as far as the material's shader has a "_Color".
#include <cstdint>
#include <memory>

#include "engine/assets/Material.h"
#include "engine/assets/MaterialPropertyBlock.h"
#include "engine/scene/Component.h"

namespace engine {

class Renderer : public Component {
public:
    std::int32_t sortingLayerID() const { return sortingLayerID_; }
    void SetSortingLayerID(std::int32_t id) { sortingLayerID_ = id; }
    std::int32_t sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(std::int32_t order) { sortingOrder_ = order; }

    // The material set, or the default one.
    std::shared_ptr<Material> sharedMaterial() const { return material_ ? material_ : defaultMaterial(); }
    void SetSharedMaterial(std::shared_ptr<Material> material) { material_ = std::move(material); }
    virtual std::shared_ptr<Material> defaultMaterial() const;

    // Copies block in (an empty block removes it); GetPropertyBlock copies it out.
    void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }
    bool HasPropertyBlock() const { return !block_.isEmpty(); }

    Color tintColor() const;

private:
    std::int32_t sortingLayerID_ = 0;
    std::int32_t sortingOrder_ = 0;
    std::shared_ptr<Material> material_;
    MaterialPropertyBlock block_;
};

}  // namespace engine
