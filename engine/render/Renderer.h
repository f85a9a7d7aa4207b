#pragma once
// A renderer of the 2D scene (not of the UI canvas): the component that makes its object
// visible. Renderers are drawn by sorting layer, then by their order within the layer; the
// layer is named by its id (0 is the default layer).
#include <cstdint>

#include "engine/scene/Component.h"

namespace engine {

class Renderer : public Component {
public:
    std::int32_t sortingLayerID() const { return sortingLayerID_; }
    void SetSortingLayerID(std::int32_t id) { sortingLayerID_ = id; }
    std::int32_t sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(std::int32_t order) { sortingOrder_ = order; }

private:
    std::int32_t sortingLayerID_ = 0;
    std::int32_t sortingOrder_ = 0;
};

}  // namespace engine
