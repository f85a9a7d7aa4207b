#pragma once
// The images an armature shows in its current pose, as textured quads: slot by slot in drawing
// order, each slot's display (the one its pose shows) placed by its bone's matrix of the pose
// and the display's own transform, centred on it, tinted by the slot's colour times alpha.
// Skeleton units times unitsPerPixel are the object's units; toScreen maps world points to
// the output's pixels (origin lower left). Flips mirror the armature in its object's space.
// A display whose image is in none of the armature's atlases, or whose texture is gone, is
// left out. FrameRenderer draws the quads.
#include <functional>
#include <memory>
#include <vector>

#include "engine/scene/Vector2.h"
#include "engine/scene/Vector3.h"
#include "engine/ui/DrawList.h"

namespace engine {

class Texture2D;
namespace skeletal {
class Armature;
}

class ArmatureDrawer {
public:
    struct Part {
        std::shared_ptr<Texture2D> texture;
        UIQuad quad;
    };

    // Appends the armature's parts to out (which it does not clear).
    static void Build(const skeletal::Armature& armature, float unitsPerPixel, float alpha,
                      const std::function<Vector2(Vector3)>& toScreen, std::vector<Part>& out);
};

}  // namespace engine
