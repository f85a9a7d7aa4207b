#pragma once
// Settings for a whole UI sub-tree: its alpha multiplies the alpha of every graphic below,
// blocksRaycasts false lets pointer raycasts pass through its graphics, interactable false
// makes its buttons non-interactable. Groups nest (their values multiply or combine) unless
// a group ignores the groups above it.
#include <cstdint>

#include "engine/scene/Component.h"
#include "engine/ui/UIMath.h"

namespace engine {

class CanvasGroup : public Component {
public:
    float alpha() const { return alpha_; }
    void SetAlpha(float a);
    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool on);
    bool ignoreParentGroups() const { return ignoreParentGroups_; }
    void SetIgnoreParentGroups(bool on);

    std::uint64_t version() const { return version_; }

    // The combined values for an object (its own groups and those above it).
    struct Combined {
        float alpha = 1.0f;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    static Combined For(const SceneObject& object);

    void OnEnable() override { ui::MarkStructureChanged(); }
    void OnDisable() override { ui::MarkStructureChanged(); }
    void OnDestroy() override { ui::MarkStructureChanged(); }

private:
    void Changed() { version_ = ui::NextStamp(); }
    float alpha_ = 1.0f;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
    std::uint64_t version_ = ui::NextStamp();
};

}  // namespace engine
