/*
 * Turns an armature's current pose into textured quads in screen pixels. Build makes one matrix
 * for the whole armature, then for each slot picks the shown display, finds its image in the
 * atlases and carries the image's four corners through display, bone and object to toScreen. A
 * slot that fails a check on the way adds no quad, so a part's place in out is not its slot index.
 */
#include "engine/render/ArmatureDrawer.h"

#include "engine/assets/Texture2D.h"
#include "engine/scene/Transform.h"
#include "engine/skeletal/Armature.h"

namespace engine {

void ArmatureDrawer::Build(const skeletal::Armature& arm, float unitsPerPixel, float alpha,
                           const std::function<Vector2(Vector3)>& toScreen, std::vector<Part>& out) {
    const skeletal::SkeletonData::ArmatureData* data = arm.armatureData();
    if (!data) return;
    const skeletal::ArmaturePose& pose = arm.pose();
    const std::vector<Transform::Matrix>& bones = arm.boneMatrices();
    // Skeleton space has y down; the object's has y up.
    Transform::Matrix toObject;
    // With unitsPerPixel 0.01 and no flips, skeleton point (100, 50) becomes (1, -0.5) in the
    // object; flipY makes d positive and the point lands at (1, 0.5).
    toObject.a = unitsPerPixel * (arm.flipX() ? -1.0f : 1.0f);
    toObject.d = -unitsPerPixel * (arm.flipY() ? -1.0f : 1.0f);
    const Transform::Matrix world = arm.transform().LocalToWorld() * toObject;
    const float z = arm.transform().position().z;
    for (std::size_t s = 0; s < data->slots.size(); ++s) {
        const auto& slot = data->slots[s];
        // A pose that covers fewer slots than the data leaves the rest on the slot's own display
        // index. A negative index shows nothing.
        const std::int32_t shown = s < pose.displayIndex.size() ? pose.displayIndex[s] : slot.displayIndex;
        if (shown < 0 || shown >= static_cast<std::int32_t>(slot.displays.size())) continue;
        if (slot.bone < 0 || static_cast<std::size_t>(slot.bone) >= bones.size()) continue;
        const auto& display = slot.displays[static_cast<std::size_t>(shown)];
        const skeletal::TextureAtlasData* atlas = nullptr;
        const skeletal::TextureAtlasData::SubTexture* sub = nullptr;
        for (const auto& a : arm.textureAtlases())
            if (a && (sub = a->GetSubTexture(display.name))) {
                atlas = a.get();
                break;
            }
        // atlas is set only when sub was found, so sub has to be tested first.
        if (!sub || !atlas->texture || !Asset::IsLive(atlas->texture)) continue;
        const Texture2D& texture = *atlas->texture;
        if (texture.width() <= 0 || texture.height() <= 0) continue;
        std::array<float, 4> rgba{1, 1, 1, 1};
        if (s < pose.color.size()) rgba = pose.color[s];
        const Color tint{rgba[0], rgba[1], rgba[2], rgba[3] * alpha};
        // Written as a negation so that a NaN alpha is skipped along with zero and below.
        if (!(tint.a > 0.0f)) continue;
        // Dividing by the atlas's declared size gives fractions that still fit when the loaded
        // texture has another resolution; a declared size of 0 falls back to the texture's.
        const float W = static_cast<float>(atlas->width ? atlas->width : static_cast<std::uint32_t>(texture.width()));
        const float H = static_cast<float>(atlas->height ? atlas->height : static_cast<std::uint32_t>(texture.height()));
        // In an atlas of scale 0.5, a region 64 wide is drawn 128 skeleton units wide.
        const float scale = atlas->scale > 0 ? atlas->scale : 1.0f;
        const float w = sub->width / scale, h = sub->height / scale;
        // Applied right to left: the display's own transform, its bone, then the flips and scale,
        // then the object's place in the world.
        const Transform::Matrix m = world * bones[static_cast<std::size_t>(slot.bone)] *
                                    skeletal::ArmaturePose::MatrixOf(display.transform);
        auto corner = [&](float x, float y) {  // image space, centred, y down
            Vector3 p = m.Apply(Vector3{x, y, 0.0f});
            // Every corner takes the object's z, which keeps the armature flat in depth whatever
            // the matrices give.
            p.z = z;
            return toScreen(p);
        };
        const float u0 = sub->x / W, u1 = (sub->x + sub->width) / W;
        // Texture v runs upwards while atlas y runs down: a region at y 0 has vTop 1.
        const float vTop = 1.0f - sub->y / H, vBottom = 1.0f - (sub->y + sub->height) / H;
        Part& part = out.emplace_back();
        part.texture = atlas->texture;
        UIQuad& q = part.quad;
        q.v[0] = {corner(-w / 2, h / 2), {u0, vBottom}, tint};
        q.v[1] = {corner(-w / 2, -h / 2), {u0, vTop}, tint};
        q.v[2] = {corner(w / 2, -h / 2), {u1, vTop}, tint};
        q.v[3] = {corner(w / 2, h / 2), {u1, vBottom}, tint};
    }
}

}  // namespace engine
