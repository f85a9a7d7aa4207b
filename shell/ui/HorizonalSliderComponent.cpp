/*
 * Slides a row of pages sideways under a drag, a tab click or a direct jump, and keeps one tab per
 * page in step. A drag moves the page container and selects whichever page covers the centre; the
 * release may shift the selection by one and then starts a tween to the selected page. Selection
 * and focus are separate steps: the old page loses focus as soon as the selection changes, while
 * the new one gains it when the container has settled. The selected index, the container position
 * and the running move are shared by all these paths, so a new drag or move first kills the old
 * move. Awake must have run before pages are added, since it measures the page width and the tab
 * spacing.
 */
#include "shell/ui/HorizonalSliderComponent.h"

#include <algorithm>
#include <string>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/Screen.h"
#include "shell/ui/UILayerManager.h"

namespace Framework {

namespace {

using HostCallback = trigger::HostCallback;

// The pointer event data a trigger passes last, or null.
engine::PointerEventData* EventDataOf(const engine::ValueList& args) {
    if (args.empty() || !args.back().IsObject()) return nullptr;
    return args.back().AsObject().As<engine::PointerEventData>().get();
}

engine::Ref<engine::RectTransform> RectChild(engine::Transform& parent, const char* name) {
    auto t = parent.Find(name);
    if (!t) return {};
    return engine::Ref<engine::RectTransform>(t->gameObject().rectTransform());
}

}  // namespace

void HorizonalSliderComponent::Awake() {
    const std::string who = "HorizonalSliderComponent \"" + gameObject().path() + "\": ";
    auto missing = [&](const std::string& child, const std::string& consequence) {
        engine::Log::Warning(who + "the template has no child \"" + child + "\"; " + consequence);
    };

    // The page width is the width of the container itself, so one page fills it exactly. Without
    // the container no positions are set, but selection, tabs and focus still work.
    _transfPages = RectChild(transform(), "Pages");
    if (_transfPages) {
        _pageWidth = _transfPages->rect().width;
        _pageHalfWidth = _pageWidth / 2.0f;
        _currentPosition = _transfPages->anchoredPosition();
    } else {
        missing("Pages", "the pages do not slide");
    }

    _transfProgress = RectChild(transform(), "Progress");
    if (!_transfProgress) {
        missing("Progress", "the pages have no tabs");
    } else {
        auto tab1 = RectChild(*_transfProgress, "Tab_1");
        auto tab2 = RectChild(*_transfProgress, "Tab_2");
        if (!tab1) {
            missing("Progress/Tab_1", "the pages have no tabs");
        } else {
            _templateTab = engine::Ref<engine::SceneObject>(&tab1->gameObject());
            _tabSource = engine::ObjectTemplate::CopySourceOf(*_templateTab);
            if (!_tabSource)
                engine::Log::Warning(who + "the tab template \"Tab_1\" was not built from an object template; its tabs are "
                                           "empty objects of its size");
            // A missing look is reported here once for the template; the flag then stops every tab
            // made from it from reporting the same thing.
            for (const char* look : {"Select", "UnSelect"}) {
                if (tab1->Find(look)) continue;
                missing(std::string("Progress/Tab_1/") + look, "the tabs are shown without that look");
                _tabLookMissing = true;
            }
            // The two template tabs define the middle of the tab row and the step between
            // neighbours. With Tab_1 at x -30 and Tab_2 at x 30 the centre is 0 and the spacing
            // 60; a difference in y gives a slanted or vertical row in the same way.
            const engine::Vector2 p1 = tab1->anchoredPosition();
            if (tab2) {
                const engine::Vector2 p2 = tab2->anchoredPosition();
                _tabCenterPosition = {(p1.x + p2.x) / 2.0f, (p1.y + p2.y) / 2.0f};
                _tabSpacing = {p2.x - p1.x, p2.y - p1.y};
            } else {
                missing("Progress/Tab_2", "the tabs are spaced by the width of \"Tab_1\"");
                _tabCenterPosition = p1;
                _tabSpacing = {tab1->rect().width, 0.0f};
            }
            _templateTab->SetActive(false);
        }
        if (tab2) tab2->gameObject().SetActive(false);
    }

    // The range the container's x may take. The upper end is 0, where the first page is in view,
    // and AddPage lowers the other end as pages arrive.
    _maxPositionX = 0.0f;
    _minPositionX = 0.0f;
    _dragTrigger = DragTrigger::Get(engine::Ref<engine::Transform>(&transform()));
    _dragTrigger->AddBeginListener(HostCallback::Bind<&HorizonalSliderComponent::OnDragBegin>(this), std::nullopt);
    _dragTrigger->AddDragListener(HostCallback::Bind<&HorizonalSliderComponent::OnDrag>(this), std::nullopt);
    _dragTrigger->AddEndListener(HostCallback::Bind<&HorizonalSliderComponent::OnDragEnd>(this), std::nullopt);
}

void HorizonalSliderComponent::OnDestroy() {
    // The sequence's callback holds a plain pointer to this component, so it must be killed before
    // the component goes; false ends it without completing it.
    if (_moveSequence) _moveSequence->Kill(false);
    _moveSequence.reset();
    if (_dragTrigger) {
        // Each handler is bound again from the same method and object as in Awake, so that it
        // equals the one registered there. Change both places together.
        _dragTrigger->RemoveBeginListener(HostCallback::Bind<&HorizonalSliderComponent::OnDragBegin>(this));
        _dragTrigger->RemoveDragListener(HostCallback::Bind<&HorizonalSliderComponent::OnDrag>(this));
        _dragTrigger->RemoveEndListener(HostCallback::Bind<&HorizonalSliderComponent::OnDragEnd>(this));
    }
    _dragTrigger = {};
    for (auto& tab : _listTab)
        if (tab) tab->EventClickCallback.Remove(engine::Event<std::int32_t>::Handler::Bind<&HorizonalSliderComponent::OnTabClick>(this));
    _listTab.clear();
    _listPageUnit.clear();
    _tabSource = {};
    trigger::DisposeAll(_listLuaFocusListener);
}

// Appends a page to the right of the existing ones. A null page throws and a page already in the
// list is ignored, so indices stay unique and match the order of adding. The page starts hidden,
// and nothing is selected here: the caller has to select a page and move to it.
void HorizonalSliderComponent::AddPage(const engine::Ref<PageUnit>& pageUnit) {
    if (!pageUnit) throw engine::NullReferenceError("HorizonalSliderComponent.AddPage: the page is absent");
    for (const auto& p : _listPageUnit)
        if (p.Get() == pageUnit.Get()) return;
    const auto index = static_cast<std::int32_t>(_listPageUnit.size());
    engine::Transform& node = pageUnit->transform();
    if (_transfPages) {
        node.SetParent(engine::Ref<engine::Transform>(_transfPages.Get()), false);
        if (engine::RectTransform* rt = pageUnit->gameObject().rectTransform())
            rt->SetAnchoredPosition({_pageWidth * static_cast<float>(index), rt->anchoredPosition().y});
    }
    pageUnit->Hide();
    _listPageUnit.push_back(pageUnit);
    // Puts the last page in view at the far end of the range. With a width of 800, the third page
    // lies at x 1600 and the container may go down to -1600.
    _minPositionX = -_pageWidth * static_cast<float>(index);
    AddTab(index);
}

void HorizonalSliderComponent::SetSelectIndex(std::int32_t selectIndex) {
    // Selecting the current page again changes nothing, so it keeps its focus. For other values
    // the range check comes before any change, and a bad index throws with the old selection
    // intact.
    if (selectIndex == _selectIndex) return;
    if (selectIndex < 0 || selectIndex >= static_cast<std::int32_t>(_listPageUnit.size()))
        throw engine::ArgumentError("HorizonalSliderComponent.SetSelectIndex: " + std::to_string(selectIndex) +
                                    " is not a page (the pager has " + std::to_string(_listPageUnit.size()) + ")");
    if (_selectIndex >= 0) {
        const auto previous = static_cast<std::size_t>(_selectIndex);
        // Tabs are checked against their own list because it stays empty when the template has no
        // tabs, even though pages exist.
        if (previous < _listTab.size() && _listTab[previous]) _listTab[previous]->SetSelect(false);
        if (previous < _listPageUnit.size() && _listPageUnit[previous]) _listPageUnit[previous]->UnFocus();
    }
    // The new page is marked on its tab but not focused yet; that is left to
    // OnMoveSequenceCompleted, so pages merely passed during a drag do not gain focus.
    _selectIndex = selectIndex;
    const auto current = static_cast<std::size_t>(selectIndex);
    if (current < _listTab.size() && _listTab[current]) _listTab[current]->SetSelect(true);
}

// Copies the tab from its object template if there is one. If there is none, or the copy fails, a
// bare object with the template's name, anchors, pivot and size takes its place, so a tab object
// still exists for the page.
engine::Ref<engine::SceneObject> HorizonalSliderComponent::MakeTabObject() {
    engine::Ref<engine::SceneObject> progress(&_transfProgress->gameObject());
    if (_tabSource) {
        auto copy = engine::ObjectTemplate::InstantiateCopy(_tabSource, progress);
        if (copy) return copy;
    }
    auto copy = scene().CreateUIObject(_templateTab->name(), progress);
    if (auto* from = _templateTab->rectTransform()) {
        auto* to = copy->rectTransform();
        to->SetAnchorMin(from->anchorMin());
        to->SetAnchorMax(from->anchorMax());
        to->SetPivot(from->pivot());
        to->SetSizeDelta(from->sizeDelta());
        to->SetAnchoredPosition(from->anchoredPosition());
    }
    return copy;
}

void HorizonalSliderComponent::AddTab(std::int32_t index) {
    if (!_transfProgress || !_templateTab) return;
    auto object = MakeTabObject();
    // Configured before it awakes, then shown.
    object->SetActive(false);
    auto tab = object->AddComponent<Tab>();
    // The index is what the click event is expected to carry back to OnTabClick, so it has to
    // equal the page's position in the list.
    tab->SetIndex(index);
    tab->SetReportMissingChildren(!_tabLookMissing);
    object->SetActive(true);
    tab->EventClickCallback.Add(engine::Event<std::int32_t>::Handler::Bind<&HorizonalSliderComponent::OnTabClick>(this));
    _listTab.push_back(tab);
    RelayoutTabs();
}

// Spreads the tabs evenly about the centre and runs again for all of them after each addition,
// since every tab shifts when the count grows. With centre 0 and spacing 60, two tabs stand at -30
// and 30, and three at -60, 0 and 60.
void HorizonalSliderComponent::RelayoutTabs() {
    const float n = static_cast<float>(_listTab.size());
    for (std::size_t i = 0; i < _listTab.size(); ++i) {
        if (!_listTab[i]) continue;
        engine::RectTransform* rt = _listTab[i]->gameObject().rectTransform();
        if (!rt) continue;
        const float k = static_cast<float>(i) - (n - 1.0f) / 2.0f;
        rt->SetAnchoredPosition({_tabCenterPosition.x + _tabSpacing.x * k, _tabCenterPosition.y + _tabSpacing.y * k});
    }
}

void HorizonalSliderComponent::OnTabClick(std::int32_t index) {
    SetSelectIndex(index);
    SmoothToSelectPage();
}

// Gives the pager's units per screen pixel. With a scale factor of 2, a pager at the canvas's own
// scale gets 0.5, and one shrunk to half of that gets 1. If no usable canvas scale is found, the
// layer manager's width over the screen width serves, and 1 as the last resort.
float HorizonalSliderComponent::MeasureScreenUnit2uiUnit() const {
    if (auto canvas = GetComponentInParent<engine::Canvas>()) {
        engine::Canvas* root = canvas->rootCanvas() ? canvas->rootCanvas() : canvas.Get();
        // A unit of the root canvas is scaleFactor pixels; the pager's own units are that times
        // its scale within the canvas (a widget scaled down in its screen still follows the finger).
        const float canvasScale = root->transform().lossyScale().x;
        const float ownScale = transform().lossyScale().x;
        const float pixelsPerUnit = root->scaleFactor() * (canvasScale != 0.0f ? ownScale / canvasScale : 1.0f);
        if (pixelsPerUnit > 0.0f) return 1.0f / pixelsPerUnit;
    }
    if (UILayerManager::instance && engine::Screen::width() > 0)
        return UILayerManager::instance->width() / static_cast<float>(engine::Screen::width());
    return 1.0f;
}

void HorizonalSliderComponent::BeginDrag(const engine::PointerEventData& eventData, float pointerX) {
    // One pointer owns the drag: while it lasts, a second begin is ignored, and OnDrag and EndDrag
    // drop events whose pointer id differs.
    if (_isDragBegin) return;
    if (_moveSequence) _moveSequence->Kill(false);
    _moveSequence.reset();
    // A killed tween may have left the container between two pages, so the position is read back
    // from it; otherwise the first movement would make the pages jump.
    if (_transfPages) _currentPosition = _transfPages->anchoredPosition();
    _isDragBegin = true;
    _dragPointerId = eventData.pointerId;
    _preDragPosX = pointerX;
    _firstDragPosX = pointerX;
    _screenUnit2uiUnit = MeasureScreenUnit2uiUnit();
}

void HorizonalSliderComponent::EndDrag(const engine::PointerEventData& eventData) {
    // The end of a drag can arrive both through the trigger and through OnEndDrag. The first one
    // clears the flag, so the second does nothing and the selection is not shifted twice.
    if (!_isDragBegin || eventData.pointerId != _dragPointerId) return;
    _isDragBegin = false;
    // Measured from where the drag started, not from the last movement, so the sign gives the
    // direction of the whole gesture. A drag that ends at its starting x just settles on the
    // selected page.
    const float deltaX = (eventData.position.x - _firstDragPosX) * _screenUnit2uiUnit;
    if (deltaX != 0.0f) OnFastScroll(deltaX);
    SmoothToSelectPage();
}

void HorizonalSliderComponent::OnDragBegin(const engine::ValueList& args) {
    if (auto* data = EventDataOf(args)) BeginDrag(*data, data->position.x);
}

void HorizonalSliderComponent::OnDrag(const engine::ValueList& args) {
    auto* data = EventDataOf(args);
    if (!data) return;
    // The press went to an object inside the pager: the drag begins where the press was.
    if (!_isDragBegin) BeginDrag(*data, data->pressPosition.x);
    if (data->pointerId != _dragPointerId) return;
    const float deltaX = (data->position.x - _preDragPosX) * _screenUnit2uiUnit;
    _preDragPosX = data->position.x;
    SlidePage(deltaX);
}

void HorizonalSliderComponent::OnDragEnd(const engine::ValueList& args) {
    if (auto* data = EventDataOf(args)) EndDrag(*data);
}

void HorizonalSliderComponent::OnEndDrag(engine::PointerEventData& eventData) { EndDrag(eventData); }

// Moves the container by a distance in UI units, stopping hard at the first and last page, then
// updates the selection to match what is in view.
void HorizonalSliderComponent::SlidePage(float deltaX) {
    const float x = std::clamp(_currentPosition.x + deltaX, _minPositionX, _maxPositionX);
    _currentPosition.x = x;
    if (_transfPages) _transfPages->SetAnchoredPosition({x, _transfPages->anchoredPosition().y});
    UpdateSelectIndex();
}

void HorizonalSliderComponent::UpdateSelectIndex() {
    for (std::size_t i = 0; i < _listPageUnit.size(); ++i) {
        float pageX = _pageWidth * static_cast<float>(i);
        if (_listPageUnit[i])
            if (engine::RectTransform* rt = _listPageUnit[i]->gameObject().rectTransform()) pageX = rt->anchoredPosition().x;
        // The page's offset from the centre of the view. With a width of 800 and the container at
        // -500, page 0 is at -500 and fails, while page 1 is at 300 and is selected. At exactly
        // -400 neither page passes the strict comparison, so the selection stays as it was.
        const float b = pageX + _currentPosition.x;
        if (-_pageHalfWidth < b && b < _pageHalfWidth) {
            SetSelectIndex(static_cast<std::int32_t>(i));
            return;
        }
    }
}

// Steps the selection one page along the gesture, however short it was: a drag to the left
// (negative) goes to the next page and one to the right to the previous. At either end there is no
// further page and the selection stays.
void HorizonalSliderComponent::OnFastScroll(float deltaX) {
    if (_selectIndex < 0) return;
    const auto last = static_cast<std::int32_t>(_listPageUnit.size()) - 1;
    if (deltaX > 0.0f && _selectIndex > 0) SetSelectIndex(_selectIndex - 1);
    else if (deltaX < 0.0f && _selectIndex < last) SetSelectIndex(_selectIndex + 1);
}

void HorizonalSliderComponent::SmoothToSelectPage() {
    if (_selectIndex < 0 || _selectIndex >= static_cast<std::int32_t>(_listPageUnit.size())) return;
    if (_moveSequence) _moveSequence->Kill(false);
    auto sequence = engine::Tweens::NewSequence();
    if (_transfPages) {
        float pageX = _pageWidth * static_cast<float>(_selectIndex);
        const auto& page = _listPageUnit[static_cast<std::size_t>(_selectIndex)];
        if (page)
            if (engine::RectTransform* rt = page->gameObject().rectTransform()) pageX = rt->anchoredPosition().x;
        // The container moves opposite to the page: to show a page at x 1600 it goes to -1600.
        sequence->Append(engine::Tweens::AnchorPosX(*_transfPages, -pageX, SmoothDuration));
    } else {
        // With no container to move, a wait of the same length keeps the delay before the page
        // gains focus.
        sequence->AppendInterval(SmoothDuration);
    }
    sequence->AppendCallback([this] { OnMoveSequenceCompleted(); });
    sequence->SetTarget(engine::Ref<engine::SceneObject>(&gameObject()));
    _moveSequence = sequence;
}

// Does the same as SmoothToSelectPage without the tween: the container is placed at once, and the
// page is focused and the listeners called before this returns.
void HorizonalSliderComponent::JumpToSelectPage() {
    if (_selectIndex < 0 || _selectIndex >= static_cast<std::int32_t>(_listPageUnit.size())) return;
    if (_moveSequence) _moveSequence->Kill(false);
    _moveSequence.reset();
    if (_transfPages) {
        float pageX = _pageWidth * static_cast<float>(_selectIndex);
        const auto& page = _listPageUnit[static_cast<std::size_t>(_selectIndex)];
        if (page)
            if (engine::RectTransform* rt = page->gameObject().rectTransform()) pageX = rt->anchoredPosition().x;
        _transfPages->SetAnchoredPosition({-pageX, _transfPages->anchoredPosition().y});
    }
    OnMoveSequenceCompleted();
}

void HorizonalSliderComponent::OnMoveSequenceCompleted() {
    // Released before the page and the listeners run, so that a move started by one of them is not
    // cleared afterwards.
    _moveSequence.reset();
    if (_selectIndex < 0 || _selectIndex >= static_cast<std::int32_t>(_listPageUnit.size())) return;
    const auto& page = _listPageUnit[static_cast<std::size_t>(_selectIndex)];
    // A page that still has focus, for example after a click on the tab of the current page, is
    // not focused again and the listeners are not called.
    if (!page || page->IsFocusing()) return;
    page->Focus();
    // The index is copied into the callback, so every listener receives the same value even if one
    // of them changes the selection.
    trigger::Walk(_listLuaFocusListener, "HorizonalSliderComponent", "focus",
                  [index = _selectIndex](LuaListener& l) { l.Invoke(index); });
}

}  // namespace Framework
