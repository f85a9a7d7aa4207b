#pragma once
// Rounded corners for the UI image of its object: when the component starts, the image gets
// its own copy of its material, with "_Radius" = radius, "_ClipSize" = the sprite's size in
// its own units (pixels / pixels per unit) and "_ClipRadius" = (radius, radius); the renderer
// then draws the picture with corners of that radius (MaterialEffect.h). The values are set
// once: changing radius later has no effect.
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Image.h"

class RoundCorners : public engine::Component {
public:
    float radius = 10.0f;
    engine::Ref<engine::Image> image;

    void Start() override;
};
