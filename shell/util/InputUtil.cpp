/*
 * Answers script queries by forwarding them to the engine's static Input and keeps no state of its
 * own, so each result is as current as the engine's; only the pointer position is altered on the
 * way.
 */
#include "shell/util/InputUtil.h"

namespace Framework {

std::vector<engine::Touch> InputUtil::GetTouches() { return engine::Input::touches(); }

int InputUtil::GetTouchCount() { return engine::Input::touchCount(); }

engine::Touch InputUtil::GetTouch(int index) { return engine::Input::GetTouch(index); }

float InputUtil::GetAxis(const std::string& axisName) { return engine::Input::GetAxis(axisName); }

bool InputUtil::GetMouseButton(int button) { return engine::Input::GetMouseButton(button); }

bool InputUtil::GetMouseButtonDown(int button) { return engine::Input::GetMouseButtonDown(button); }

bool InputUtil::GetMouseButtonUp(int button) { return engine::Input::GetMouseButtonUp(button); }

engine::Vector3 InputUtil::GetMousePosition() {
    engine::Vector3 p = engine::Input::mousePosition();
    // Whatever depth the engine reports is dropped.
    p.z = 0.0f;
    return p;
}

bool InputUtil::GetKeyDown(engine::KeyCode keycode) { return engine::Input::GetKeyDown(keycode); }

}  // namespace Framework
