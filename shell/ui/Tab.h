#pragma once
// A tab marker of the paged slider: a tab object with the two children "Select" and
// "UnSelect", one shown for the selected look and the other for the unselected look. Its
// taps come from the ClickTrigger on its object (a host click listener); a tap raises
// EventClickCallback with the tab's index.
//
// The look is put in order when the component is created (unselected: "UnSelect" shown,
// "Select" hidden), so that a new tab looks as it is, whatever its template shows. A missing
// child is reported with one warning (unless the creator reports it itself) and that look is
// left out.
#include <cstdint>

#include "engine/core/Event.h"
#include "engine/core/Value.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "shell/ui/ClickTrigger.h"

namespace Framework {

class Tab : public engine::Component {
public:
    // Raised with the tab's index when it is tapped.
    engine::Event<std::int32_t> EventClickCallback;

    std::int32_t Index() const { return _index; }
    void SetIndex(std::int32_t index) { _index = index; }
    bool IsSelected() const { return _isSelected; }

    // Only when the value changes: "Select" shown and "UnSelect" hidden for true, the
    // opposite for false.
    void SetSelect(bool isSelected);
    // Raises EventClickCallback with the index (the click trigger's host listener).
    void OnTabClick(const engine::ValueList& args);

    // Off: a missing "Select" or "UnSelect" is not reported by the tab (the pager that makes
    // tabs from one template reports it once). Set before the component awakes.
    void SetReportMissingChildren(bool report) { _reportMissing = report; }

    void Awake() override;
    void OnDestroy() override;

    engine::Ref<engine::SceneObject> selectObject() const { return _goSelect; }
    engine::Ref<engine::SceneObject> unSelectObject() const { return _goUnSelect; }
    engine::Ref<ClickTrigger> clickTrigger() const { return _clickTrigger; }

private:
    std::int32_t _index = 0;
    engine::Ref<engine::SceneObject> _goSelect;
    engine::Ref<engine::SceneObject> _goUnSelect;
    engine::Ref<ClickTrigger> _clickTrigger;
    bool _isSelected = false;
    bool _reportMissing = true;
};

}  // namespace Framework
