/*
 * Enabled cameras sit in one shared list, in the order they were enabled, and the main camera and
 * the depth-sorted list are drawn from it. The conversions between world and screen points share
 * one scale, world units per pixel at a distance along z, and are inverses of each other for
 * points in front of the camera.
 */
#include "engine/ui/Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/scene/SceneObject.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIMath.h"

namespace engine {

namespace {
// The pointers do not own their cameras; OnDisable has to remove each one before it dies.
std::vector<Camera*>& Enabled() {
    static std::vector<Camera*> v;
    return v;
}
}  // namespace

void Camera::Changed() {
    version_ = ui::NextStamp();
    ui::MarkStructureChanged();
}

void Camera::OnEnable() {
    Enabled().push_back(this);
    Changed();
}

void Camera::OnDisable() {
    std::erase(Enabled(), this);
    Changed();
}

// With several matches the one enabled earliest wins; null when no enabled camera has the tag.
Camera* Camera::main() {
    for (Camera* c : Enabled())
        if (c->gameObject().tag() == "MainCamera") return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> v = Enabled();
    // Sorts a copy, and stably, so cameras of equal depth stay in enabling order.
    std::stable_sort(v.begin(), v.end(), [](Camera* a, Camera* b) { return a->depth() < b->depth(); });
    return v;
}

// The camera's rect is in fractions of the screen: x 0.5 and width 0.5 on a 1920 pixel wide screen
// give 960 and 960.
Rect Camera::pixelRect() const {
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    return {rect_.x * w, rect_.y * h, rect_.width * w, rect_.height * h};
}
int Camera::pixelWidth() const { return static_cast<int>(std::lround(pixelRect().width)); }
int Camera::pixelHeight() const { return static_cast<int>(std::lround(pixelRect().height)); }
float Camera::aspect() const {
    Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

float Camera::WorldUnitsPerPixel(float distance) const {
    float h = pixelRect().height;
    if (h <= 0) return 1.0f;
    // The size is half the visible height: 5 over 1000 pixels gives 0.01 units per pixel, at any
    // distance.
    if (orthographic_) return 2.0f * orthographicSize_ / h;
    // The field of view is vertical, in degrees. The clamp keeps the scale above zero for points
    // level with or behind the camera, since WorldToScreenPoint divides by it.
    float half = std::tan(fieldOfView_ * 0.5f * std::numbers::pi_v<float> / 180.0f) * std::max(distance, 1e-6f);
    return 2.0f * half / h;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 cam = transform().position();
    Rect pr = pixelRect();
    float dist = world.z - cam.z;
    float upp = WorldUnitsPerPixel(dist);
    float rot = transform().rotation() * std::numbers::pi_v<float> / 180.0f;
    float dx = world.x - cam.x, dy = world.y - cam.y;
    // The negated angle undoes the camera's rotation.
    float cs = std::cos(-rot), sn = std::sin(-rot);
    float lx = cs * dx - sn * dy, ly = sn * dx + cs * dy;
    return {pr.x + pr.width * 0.5f + lx / upp, pr.y + pr.height * 0.5f + ly / upp, dist};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    Vector3 cam = transform().position();
    Rect pr = pixelRect();
    float upp = WorldUnitsPerPixel(screen.z);
    float lx = (screen.x - pr.x - pr.width * 0.5f) * upp, ly = (screen.y - pr.y - pr.height * 0.5f) * upp;
    float rot = transform().rotation() * std::numbers::pi_v<float> / 180.0f;
    float cs = std::cos(rot), sn = std::sin(rot);
    return {cam.x + cs * lx - sn * ly, cam.y + sn * lx + cs * ly, cam.z + screen.z};
}

}  // namespace engine
