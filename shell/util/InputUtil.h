#pragma once
// The input state of the current frame in one call, for scripts: thin forwards to the
// engine's input (engine/ui/Input.h).
#include <string>
#include <vector>

#include "engine/scene/Vector3.h"
#include "engine/ui/Input.h"

namespace Framework {

class InputUtil {
public:
    // All current touches, their number, and touch number index (IndexError outside
    // 0 … GetTouchCount() - 1).
    static std::vector<engine::Touch> GetTouches();
    static int GetTouchCount();
    static engine::Touch GetTouch(int index);
    // The value of the named input axis ("Horizontal", "Vertical", "Mouse X", "Mouse Y",
    // "Mouse ScrollWheel"); ArgumentError for an unknown name.
    static float GetAxis(const std::string& axisName);
    // Button 0 (left), 1 (right), 2 (middle): held, went down this frame, went up this frame.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Pointer position in screen pixels, z = 0.
    static engine::Vector3 GetMousePosition();
    // Whether the key went down this frame.
    static bool GetKeyDown(engine::KeyCode keycode);
};

}  // namespace Framework
