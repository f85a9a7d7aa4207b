#pragma once
// What the drawing tests share: the main camera they look through.
#include "engine/scene/Scene.h"
#include "engine/ui/Camera.h"

namespace rendertest {

// An orthographic main camera at z = -10 that shows 1.8 units on a screen 180 pixels high
// (100 pixels a unit) and clears to mid grey.
inline engine::Camera* MakeGreyMainCamera(engine::Scene& scene) {
    auto camObj = scene.CreateObject("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->transform().SetPosition({0, 0, -10});
    auto cam = camObj->AddComponent<engine::Camera>();
    cam->SetOrthographic(true);
    cam->SetOrthographicSize(0.9f);
    cam->SetClearFlags(engine::Camera::ClearFlags::SolidColor);
    cam->SetBackgroundColor({0.5f, 0.5f, 0.5f, 1.0f});
    return cam.Get();
}

}  // namespace rendertest
