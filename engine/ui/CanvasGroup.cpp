/*
 * Setters take a new version stamp only when a value really changes; For folds the active groups
 * from an object upwards into one result, computed afresh on each call.
 */
#include "engine/ui/CanvasGroup.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"

namespace engine {

void CanvasGroup::SetAlpha(float a) {
    a = std::clamp(a, 0.0f, 1.0f);
    // Compared after clamping, so setting 1.5 on a group already at 1 keeps its version.
    if (a == alpha_) return;
    alpha_ = a;
    Changed();
}
void CanvasGroup::SetInteractable(bool on) {
    if (on == interactable_) return;
    interactable_ = on;
    Changed();
}
void CanvasGroup::SetBlocksRaycasts(bool on) {
    if (on == blocksRaycasts_) return;
    blocksRaycasts_ = on;
    Changed();
}
void CanvasGroup::SetIgnoreParentGroups(bool on) {
    if (on == ignoreParentGroups_) return;
    ignoreParentGroups_ = on;
    Changed();
}

CanvasGroup::Combined CanvasGroup::For(const SceneObject& object) {
    Combined c;
    for (const SceneObject* o = &object; o; o = o->parent().Get()) {
        bool stop = false;
        for (auto& g : o->GetComponents<CanvasGroup>()) {
            if (!g->isActiveAndEnabled()) continue;
            // A group at 0.5 below another at 0.5 gives 0.25.
            c.alpha *= g->alpha();
            c.interactable = c.interactable && g->interactable();
            c.blocksRaycasts = c.blocksRaycasts && g->blocksRaycasts();
            // The climb ends only after this object's remaining groups are folded in too; a
            // disabled group never ends it.
            if (g->ignoreParentGroups()) stop = true;
        }
        if (stop) break;
    }
    return c;
}

}  // namespace engine
