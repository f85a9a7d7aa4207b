#pragma once
// An armature event, handed to the listeners of its type.
#include <string>

namespace engine::skeletal {

class Armature;

struct EventObject {
    static constexpr const char* kStart = "start";                // an animation begins to play
    static constexpr const char* kLoopComplete = "loopComplete";  // a play-through ended
    static constexpr const char* kComplete = "complete";          // the last play-through ended

    std::string type;
    std::string animationName;
    Armature* armature = nullptr;  // valid while the listeners run
};

}  // namespace engine::skeletal
