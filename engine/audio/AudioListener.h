#pragma once
// The component that hears the mix: while no enabled listener is in the scene, the sources
// move on but the output stays silent. The global pause and master volume are class-wide:
// AudioListener::SetPause(true) holds every source where it is (their isPlaying stays true)
// until it is cleared.
#include "engine/scene/Component.h"

namespace engine {

class AudioListener : public Component {
public:
    static bool pause();
    static void SetPause(bool paused);
    // The master volume, clamped to [0, 1].
    static float volume();
    static void SetVolume(float volume);

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
