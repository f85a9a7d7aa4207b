#pragma once
// A camera: what part of the 2D world is shown where on the screen. The scene is seen along
// +z from the camera's position; an orthographic camera shows orthographicSize world units
// from the centre to the top of its viewport. The viewport (rect) is a fraction of the
// screen. Cameras are drawn in depth order; clear flags, background colour, culling mask and
// clip planes are read by the renderer.
#include <cstdint>
#include <vector>

#include "engine/assets/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Rect.h"
#include "engine/scene/Vector3.h"

namespace engine {

class Camera : public Component {
public:
    enum class ClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

    bool orthographic() const { return orthographic_; }
    void SetOrthographic(bool on) { orthographic_ = on; Changed(); }
    float orthographicSize() const { return orthographicSize_; }
    void SetOrthographicSize(float size) { orthographicSize_ = size; Changed(); }
    // Vertical field of view in degrees (perspective cameras).
    float fieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees) { fieldOfView_ = degrees; Changed(); }
    float nearClipPlane() const { return near_; }
    void SetNearClipPlane(float v) { near_ = v; Changed(); }
    float farClipPlane() const { return far_; }
    void SetFarClipPlane(float v) { far_ = v; Changed(); }
    float depth() const { return depth_; }
    void SetDepth(float d) { depth_ = d; Changed(); }
    int cullingMask() const { return cullingMask_; }
    void SetCullingMask(int mask) { cullingMask_ = mask; Changed(); }
    ClearFlags clearFlags() const { return clearFlags_; }
    void SetClearFlags(ClearFlags f) { clearFlags_ = f; Changed(); }
    Color backgroundColor() const { return background_; }
    void SetBackgroundColor(Color c) { background_ = c; Changed(); }
    // Normalised viewport on the screen (0..1).
    Rect rect() const { return rect_; }
    void SetRect(Rect r) { rect_ = r; Changed(); }

    // The viewport in screen pixels, its size and aspect ratio (width / height).
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    // World to screen pixels (lower-left origin; z = distance in front of the camera) and back.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    // World units per screen pixel at a distance in front of the camera.
    float WorldUnitsPerPixel(float distance) const;

    // The first enabled camera tagged "MainCamera", or null.
    static Camera* main();
    // Every enabled camera, in depth order (then in the order they were enabled).
    static std::vector<Camera*> allCameras();

    // Grows with every change of the camera's settings.
    std::uint64_t version() const { return version_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    void Changed();

    bool orthographic_ = false;
    float orthographicSize_ = 5.0f;
    float fieldOfView_ = 60.0f;
    float near_ = 0.3f;
    float far_ = 1000.0f;
    float depth_ = 0.0f;
    int cullingMask_ = -1;
    ClearFlags clearFlags_ = ClearFlags::Skybox;
    Color background_{0.19f, 0.30f, 0.47f, 0.0f};
    Rect rect_{0.0f, 0.0f, 1.0f, 1.0f};
    std::uint64_t version_ = 0;
};

}  // namespace engine
