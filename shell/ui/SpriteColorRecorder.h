#pragma once
// A colour slot that scripts keep on a scene object (the colour to return a sprite to, say);
// it has no behaviour of its own.
#include "engine/assets/Color.h"
#include "engine/scene/Component.h"

namespace Tovik {

class SpriteColorRecorder : public engine::Component {
public:
    engine::Color color;
};

}  // namespace Tovik
