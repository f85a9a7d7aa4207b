#pragma once
// A horizontal pager: pages of one width side by side in a sliding container, dragged with the
// finger and snapped to a page, with a row of tabs that show and select the current page.
//
// Its object is built from a template with two children: "Pages", the sliding container
// (its rect width is the page width), and "Progress", the tab row, holding two tab templates
// "Tab_1" and "Tab_2" (each with "Select" and "UnSelect" children) whose positions give the
// row's centre and the spacing of its tabs. Both tab templates are hidden; tabs are copies of
// "Tab_1", one per page, laid out symmetrically around the templates' midpoint. A mask on
// the pager (RectMask2D) shows only the current page.
//
// Pointer input comes from the DragTrigger on the pager's own object (host listeners): the
// pages follow the finger, the page whose centre is nearest the middle is selected while
// dragging, and at the release the pager moves one page further in the direction of the
// drag (a drag that returns to where it began stays on the nearest page) and snaps there in
// SmoothDuration; the page is focused when the snap ends. A tap on a tab selects its page at
// once (the previous page is unfocused then) and snaps to it. A drag that began on a page's
// own buttons (which take the press) pages too: it begins with its first movement, at the
// press position, and ends with the engine's end of the drag. One finger drags: the moves and
// the release of a second finger (a child's other hand on the screen) are not that drag's.
//
// Screen pixels are turned into the pager's units by ScreenUnit2uiUnit(), taken at each drag's
// beginning from the scale of the canvas the pager is on and the pager's own scale within it
// (so a resized window, another screen or a widget drawn smaller is followed), or from
// UILayerManager's width over the screen's when there is no canvas above it.
//
// A template missing one of its children is reported with one warning naming the child, and
// the pager does what it can without it: without "Pages" the pages do not slide, without
// "Progress" or "Tab_1" there are no tabs, without "Tab_2" the tabs are spaced by the width
// of "Tab_1".
//
// Destroying the pager stops a running snap, removes its listeners from the drag trigger and
// the tabs and empties its lists; the page and tab objects are left as they are.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Value.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Vector2.h"
#include "engine/tween/Sequence.h"
#include "engine/ui/EventHandlers.h"
#include "shell/ui/DragTrigger.h"
#include "shell/ui/PageUnit.h"
#include "shell/ui/Tab.h"
#include "shell/ui/TriggerListeners.h"

namespace Framework {

class HorizonalSliderComponent : public engine::Component, public engine::IEndDragHandler {
public:
    static constexpr float SmoothDuration = 0.2f;

    // The pager on the node's object, attached when there is none (scripts). Raises
    // engine::NullReferenceError for an absent node.
    static engine::Ref<HorizonalSliderComponent> Get(const engine::Ref<engine::Transform>& transform) {
        return trigger::GetOrAdd<HorizonalSliderComponent>(transform, "HorizonalSliderComponent");
    }

    // The selected page; -1 before any is selected.
    std::int32_t SelectIndex() const { return _selectIndex; }

    // Puts the page under "Pages" (keeping its local layout) at x = page width * its index,
    // hides it, appends it and adds its tab. A page already added is not added again.
    void AddPage(const engine::Ref<PageUnit>& pageUnit);
    // Selects the page: the previous page's tab loses the selected look and the page is
    // unfocused; the new page's tab gets it. The new page is focused when a snap ends. Nothing
    // when it is the selected page already; engine::ArgumentError outside 0 to pages - 1.
    void SetSelectIndex(std::int32_t selectIndex);
    // A tab copied from the template for the page at index, then RelayoutTabs.
    void AddTab(std::int32_t index);
    // Tab i of n at the templates' midpoint + spacing * (i - (n - 1) / 2).
    void RelayoutTabs();
    // A tab's tap: SetSelectIndex, then SmoothToSelectPage.
    void OnTabClick(std::int32_t index);

    // The drag trigger's host listeners (each receives the pointer event data last).
    void OnDragBegin(const engine::ValueList& args);
    void OnDrag(const engine::ValueList& args);
    void OnDragEnd(const engine::ValueList& args);
    // The engine's end of a drag whose press went to an object inside the pager.
    void OnEndDrag(engine::PointerEventData& eventData) override;

    // One page in the drag's direction: right (> 0) the one before, left (< 0) the one after.
    void OnFastScroll(float deltaX);
    // Moves the container to the selected page over SmoothDuration, then
    // OnMoveSequenceCompleted. A snap still running is stopped first, so that two never pull
    // the container at once.
    void SmoothToSelectPage();
    // Forgets the snap and focuses the selected page.
    void OnMoveSequenceCompleted();
    // Without a snap: stops one that runs, puts the container at the selected page and
    // focuses it at once (a pager's first page when its screen opens).
    void JumpToSelectPage();

    // Screen pixels to UI units, as the last drag took it (see above).
    float ScreenUnit2uiUnit() const { return _screenUnit2uiUnit; }

    // Scripts: called as function(call object, extra arguments..., index) when a page is
    // focused at the end of a snap.
    void AddFocusListener(const trigger::LuaFunctionRef& f, const trigger::LuaTableRef& o,
                          const std::optional<engine::ValueList>& a) {
        trigger::AddLua(_listLuaFocusListener, f, o, a);
    }
    void RemoveFocusListener(const trigger::LuaFunctionRef& f, const trigger::LuaTableRef& o) {
        trigger::RemoveLua(_listLuaFocusListener, f, o);
    }

    const std::vector<engine::Ref<PageUnit>>& pages() const { return _listPageUnit; }
    const std::vector<engine::Ref<Tab>>& tabs() const { return _listTab; }
    float pageWidth() const { return _pageWidth; }
    float minPositionX() const { return _minPositionX; }
    float maxPositionX() const { return _maxPositionX; }
    bool isDragging() const { return _isDragBegin; }
    bool isSnapping() const { return static_cast<bool>(_moveSequence); }
    engine::Ref<engine::RectTransform> pagesTransform() const { return _transfPages; }
    engine::Ref<engine::RectTransform> progressTransform() const { return _transfProgress; }

    void Awake() override;
    void OnDestroy() override;

private:
    void SlidePage(float deltaX);
    void UpdateSelectIndex();
    void BeginDrag(const engine::PointerEventData& eventData, float pointerX);
    void EndDrag(const engine::PointerEventData& eventData);
    float MeasureScreenUnit2uiUnit() const;
    engine::Ref<engine::SceneObject> MakeTabObject();

    std::vector<engine::Ref<PageUnit>> _listPageUnit;
    std::int32_t _selectIndex = -1;
    engine::Ref<engine::SceneObject> _templateTab;
    engine::Vector2 _tabCenterPosition;
    engine::Vector2 _tabSpacing;
    engine::Ref<engine::RectTransform> _transfPages;
    engine::Ref<engine::RectTransform> _transfProgress;
    std::vector<engine::Ref<Tab>> _listTab;
    float _pageWidth = 0.0f;
    float _pageHalfWidth = 0.0f;
    engine::Ref<DragTrigger> _dragTrigger;
    bool _isDragBegin = false;
    float _preDragPosX = 0.0f;
    float _firstDragPosX = 0.0f;
    engine::Vector2 _currentPosition;
    float _maxPositionX = 0.0f;
    float _minPositionX = 0.0f;
    std::shared_ptr<engine::Sequence> _moveSequence;

    float _screenUnit2uiUnit = 1.0f;
    // The finger (or mouse button) that drags; the others' moves and releases are not this drag's.
    int _dragPointerId = 0;
    // The tab template's part of its object template, held so that tabs can be copied after
    // whoever loaded the template has let it go.
    engine::ObjectTemplate::CopySource _tabSource;
    bool _tabLookMissing = false;
    trigger::LuaList _listLuaFocusListener;
};

}  // namespace Framework
