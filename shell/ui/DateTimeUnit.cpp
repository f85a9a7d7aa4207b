/*
 * Scrolls a long or circular run of values with a small fixed set of rows: a row that leaves one
 * end is put at the other with the next value. The state is two queues over the same rows, both
 * ordered from top to bottom: _linkedTop above the centre, and _linkedBottom, whose front is the
 * centre row. Init has to build the rows first; without them, resets and scrolling move nothing.
 * Drags, flings and snaps all move the rows through ScrollGrids. Each motion ends by choosing a
 * centre row that may settle and bringing it to y 0, and a changed value raises the event.
 */
#include "shell/ui/DateTimeUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/PointerEventData.h"

namespace Framework {

namespace {

// value + k without leaving the 32-bit range (values far outside any wheel's range stay so).
std::int32_t Offset(std::int32_t value, std::int64_t k) {
    // Added in 64 bits, because a signed 32-bit overflow would be undefined.
    const std::int64_t v = static_cast<std::int64_t>(value) + k;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

// Row positions are built up by adding movements, so a single NaN let in would stay in them for
// good.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// Before Init there are no rows, so the curve is only stored, and Init colours the rows with it.
void DateTimeUnit::SetColorCurve(const AnimationCurve& curve) {
    _colorCurve = curve;
    for (const auto& g : _grids) g->SetColor(GetTextColor(g->y()));
}

// ---- rows ----

engine::Ref<engine::Text> DateTimeUnit::FindOrMakeRowTemplate() {
    engine::SceneObject& wheel = gameObject();
    std::string missing;
    if (wheel.childCount() > 0) {
        auto first = wheel.GetChild(0);
        if (auto text = first->GetComponent<engine::Text>()) return text;
        missing = "its first child \"" + first->name() + "\" has no Text";
    } else {
        missing = "it has no child";
    }
    engine::Log::Warning("DateTimeUnit \"" + name() + "\": the row template (a Text on the wheel's first child) is missing: " +
                         missing + "; rows of a plain text stand in");
    auto row = scene().CreateUIObject("Row", engine::Ref<engine::SceneObject>(&wheel));
    // Put first among the children, the place where a template is expected.
    row->SetSiblingIndex(0);
    auto* rt = row->rectTransform();
    // A wheel without a usable width gets a row 100 wide.
    const float width = wheel.rectTransform() ? wheel.rectTransform()->rect().width : 100.0f;
    rt->SetSizeDelta({width > 0.0f ? width : 100.0f, 40.0f});
    auto text = row->AddComponent<engine::Text>();
    text->SetFontSize(28);
    text->SetAlignment(engine::TextAnchor::MiddleCenter);
    text->SetColor({0.1f, 0.1f, 0.1f, 1.0f});
    return text;
}

// Makes a new object and copies the listed settings one by one, so other components or children of
// the template do not reach the rows. A text setting that rows should share has to be added here.
engine::Ref<engine::Text> DateTimeUnit::CloneRow(float y) {
    const engine::Text& from = *_txtPreset;
    engine::SceneObject& source = from.gameObject();
    auto row = scene().CreateUIObject(source.name(), engine::Ref<engine::SceneObject>(&gameObject()));
    row->SetLayer(source.layer());
    row->SetTag(source.tag());
    auto* rt = row->rectTransform();
    if (const auto* src = source.rectTransform()) {
        rt->SetAnchorMin(src->anchorMin());
        rt->SetAnchorMax(src->anchorMax());
        rt->SetPivot(src->pivot());
        rt->SetSizeDelta(src->sizeDelta());
        rt->SetLocalScale(src->localScale());
        // Only y differs from the template; a sideways offset is kept.
        rt->SetAnchoredPosition({src->anchoredPosition().x, y});
    } else {
        rt->SetAnchoredPosition({0.0f, y});
    }
    auto text = row->AddComponent<engine::Text>();
    text->SetFont(from.fontSetting());
    text->SetFontSize(from.fontSize());
    text->SetFontStyle(from.fontStyle());
    text->SetAlignment(from.alignment());
    text->SetLineSpacing(from.lineSpacing());
    text->SetSupportRichText(from.supportRichText());
    text->SetResizeTextForBestFit(from.resizeTextForBestFit());
    text->SetResizeTextMinSize(from.resizeTextMinSize());
    text->SetResizeTextMaxSize(from.resizeTextMaxSize());
    text->SetHorizontalOverflow(from.horizontalOverflow());
    text->SetVerticalOverflow(from.verticalOverflow());
    text->SetRaycastTarget(from.raycastTarget());
    // Without an assigned material the new text keeps its own default.
    if (from.assignedMaterial()) text->SetMaterial(from.assignedMaterial());
    text->SetColor(from.color());
    return text;
}

void DateTimeUnit::Init() {
    // A second run would add a second set of rows to the queues.
    if (_initialized) return;
    _initialized = true;
    const auto* wheelRect = gameObject().rectTransform();
    const float height = wheelRect ? Finite(wheelRect->rect().height) : 0.0f;
    // Twice the wheel's height, so half of it is one full height: for a wheel of 220 the rows
    // reach 220 each way from the centre, while the visible edge is at 110. Rows are therefore
    // moved from end to end out of sight.
    _containerHeight = 2.0f * std::max(height, 0.0f);
    _containerHalfHeight = _containerHeight / 2.0f;

    _txtPreset = FindOrMakeRowTemplate();
    // The base colour; GetTextColor changes only its alpha.
    _txtColor = _txtPreset->color();
    const auto* rowRect = _txtPreset->gameObject().rectTransform();
    _gridHeight = rowRect ? Finite(rowRect->rect().height) : 0.0f;
    if (_gridHeight < 1.0f) {
        const float stand = std::max(1.0f, static_cast<float>(_txtPreset->fontSize()) * 1.25f);
        engine::Log::Warning("DateTimeUnit \"" + name() + "\": the row template is " + std::to_string(_gridHeight) +
                             " high; rows " + std::to_string(stand) + " high are used");
        _gridHeight = stand;
    }
    // Scrolling divides by half the distance between rows, so that distance is kept at 1 or more.
    // A negative spacing is accepted as long as this holds.
    if (!std::isfinite(spacing) || _gridHeight + spacing < 1.0f) {
        engine::Log::Warning("DateTimeUnit \"" + name() + "\": a spacing of " + std::to_string(spacing) +
                             " leaves no room between rows; 0 is used");
        spacing = 0.0f;
    }
    _gridHalfHeight = _gridHeight / 2.0f;

    // Limited before the cast, since a float too large for int would be undefined to convert. The
    // two extra rows can lift the total above MaxRows, which the second branch below handles. For
    // a container of 440 and rows of 40 the total is 11 + 2 = 13.
    int total = static_cast<int>(std::min(std::ceil(_containerHeight / _gridHeight), static_cast<float>(MaxRows))) + 2;
    // Only a container height of 0 gets here, as any positive height gives at least 1 + 2 rows.
    if (total < 3) {
        // A wheel without height: three rows, as if it were one row high.
        _containerHeight = _gridHeight;
        _containerHalfHeight = _gridHalfHeight;
        total = 3;
    } else if (total > MaxRows) {
        engine::Log::Warning("DateTimeUnit \"" + name() + "\": a wheel " + std::to_string(height) + " high needs more than " +
                             std::to_string(MaxRows) + " rows " + std::to_string(_gridHeight) +
                             " high; the rows cover the middle of it");
        // The container shrinks to what the allowed rows can cover, because its half height
        // decides where rows change ends.
        _containerHeight = static_cast<float>(MaxRows - 2) * _gridHeight;
        _containerHalfHeight = _containerHeight / 2.0f;
        total = MaxRows;
    }
    // The lower part includes the centre row: 13 rows split into 6 above and 7 from the centre
    // down.
    const int above = total / 2;
    const int below = total - above;
    const float s = step();

    // _grids owns the rows; the two queues hold plain pointers into it and only pass them between
    // each other.
    _grids.reserve(static_cast<std::size_t>(total));
    for (int i = 0; i < below; ++i) {
        const float y = -static_cast<float>(i) * s;
        auto grid = std::make_unique<DateTimeGrid>(desc, CloneRow(y), 0);
        grid->SetColor(GetTextColor(y));
        _linkedBottom.push_back(grid.get());
        _grids.push_back(std::move(grid));
    }
    // Starts at 1 because the centre row was made above. Each row is higher than the last, so
    // push_front keeps the queue in order from the top.
    for (int i = 1; i <= above; ++i) {
        const float y = static_cast<float>(i) * s;
        auto grid = std::make_unique<DateTimeGrid>(desc, CloneRow(y), 0);
        grid->SetColor(GetTextColor(y));
        _linkedTop.push_front(grid.get());
        _grids.push_back(std::move(grid));
    }
    // Half the distance between rows: past this point the neighbouring row is nearer to the centre
    // line. For a distance of 44 it is 22.
    _centerThreholdY = s / 2.0f;
    // The template is not one of the rows, so it is hidden once they exist.
    _txtPreset->gameObject().SetActive(false);
}

std::vector<const DateTimeGrid*> DateTimeUnit::RowsTopToBottom() const {
    std::vector<const DateTimeGrid*> rows(_linkedTop.begin(), _linkedTop.end());
    rows.insert(rows.end(), _linkedBottom.begin(), _linkedBottom.end());
    return rows;
}

// ---- values ----

void DateTimeUnit::FillValues(std::int32_t value) {
    // Values rise downwards from the centre and fall upwards; positions are not touched. A month
    // wheel filled with 1 shows 2 and 3 below, and 12 and 11 above. A year wheel filled with 1 has
    // blank rows above.
    for (std::size_t i = 0; i < _linkedBottom.size(); ++i)
        _linkedBottom[i]->SetValue(GetFormatValue(Offset(value, static_cast<std::int64_t>(i))));
    // Walks from the back of the queue, the row just above the centre, up to the top.
    for (std::size_t j = 0; j < _linkedTop.size(); ++j)
        _linkedTop[_linkedTop.size() - 1 - j]->SetValue(GetFormatValue(Offset(value, -1 - static_cast<std::int64_t>(j))));
}

// The raw value is stored first as the one settled on, so no event follows if the wheel comes to
// rest on it. Month 13 is stored as 13 while the centre row shows 1, and that difference raises
// the event with 1. Rows in mid-motion get new values where they stand and are then scrolled to
// the centre.
void DateTimeUnit::ResetCurrentValue(std::int32_t value) {
    _currentValue = value;
    FillValues(value);
    AutoSetCenterInLimit();
    AutoScrollToCenter();
}

// Only stores the bounds, with -1 for no bound on that side. They take effect the next time a
// centre row is chosen, so a caller follows this with ResetCurrentValue.
void DateTimeUnit::SetLimitRange(std::int32_t limitMinValue, std::int32_t limitMaxValue) {
    _limitMinValue = limitMinValue;
    _limitMaxValue = limitMaxValue;
}

// The limit range plays no part here. In a month of 30 days the day wheel still shows 31, and
// AutoSetCenterInLimit keeps it from settling there.
std::int32_t DateTimeUnit::GetFormatValue(std::int32_t value) const {
    switch (itemType) {
        case ItemType::Year: return GetFormatValue(value, MinYear, MaxYear, false);
        case ItemType::Month: return GetFormatValue(value, MinMonth, MaxMonth, true);
        case ItemType::Day: return GetFormatValue(value, MinDay, MaxDay, true);
    }
    return -1;
}

// Wraps by one span at most, so a looping value must lie within one span of its range: day 0 gives
// 31 and day 32 gives 1, but month 25 would give 13. Years do not loop; year 0 and year 10000
// become -1, a blank row. Counting on from a blank gives 0 or -2, which is blank again.
std::int32_t DateTimeUnit::GetFormatValue(std::int32_t value, std::int32_t minValue, std::int32_t maxValue, bool isLoop) {
    const std::int64_t span = static_cast<std::int64_t>(maxValue) - minValue + 1;
    if (value < minValue) return isLoop ? Offset(value, span) : -1;
    if (value > maxValue) return isLoop ? Offset(value, -span) : -1;
    return value;
}

bool DateTimeUnit::IsValueInLimit(std::int32_t value) const {
    if (_limitMinValue != -1 && value < _limitMinValue) return false;
    if (_limitMaxValue != -1 && value > _limitMaxValue) return false;
    return true;
}

// Combines the wheel's own range with the limit, so that a value clamped to it is one the rows can
// show. A day wheel limited to 1 … 28 gives 1 here and 28 as the highest.
std::int32_t DateTimeUnit::LowestSettleValue() const {
    const std::int32_t lowest = itemType == ItemType::Year ? MinYear : (itemType == ItemType::Month ? MinMonth : MinDay);
    return _limitMinValue != -1 ? std::max(lowest, _limitMinValue) : lowest;
}

std::int32_t DateTimeUnit::HighestSettleValue() const {
    const std::int32_t highest = itemType == ItemType::Year ? MaxYear : (itemType == ItemType::Month ? MaxMonth : MaxDay);
    return _limitMaxValue != -1 ? std::min(highest, _limitMaxValue) : highest;
}

engine::Color DateTimeUnit::GetTextColor(float deltaY) const {
    const float distance = std::fabs(deltaY);
    // 0 on the centre line, 1 at the container's half height and beyond. With a half height of
    // 220, a row at 44 has a share of 0.2 and the curve is read at 0.8. Without a height or with a
    // y that is not finite, the row counts as at the edge.
    const float share = _containerHalfHeight > 0.0f && std::isfinite(distance) ? std::min(distance / _containerHalfHeight, 1.0f) : 1.0f;
    return {_txtColor.r, _txtColor.g, _txtColor.b, _txtColor.a * _colorCurve.Evaluate(1.0f - share)};
}

// ---- motion ----

void DateTimeUnit::ScrollGrids(float delta) {
    if (_linkedBottom.empty() || !std::isfinite(delta) || delta == 0.0f) return;
    delta = std::clamp(delta, -_containerHalfHeight, _containerHalfHeight);
    const float most = step() / 2.0f;
    const int parts = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / most)));
    const float part = delta / static_cast<float>(parts);
    for (int i = 0; i < parts; ++i)
        if (!ScrollStep(part)) break;
}

// Returns false, with nothing moved, once the centre row is already past the half height in that
// direction; this bounds how far the wheel can be pulled beyond its last value.
bool DateTimeUnit::ScrollStep(float delta) {
    const DateTimeGrid* center = _linkedBottom.front();
    if (delta > 0.0f && center->y() > _containerHalfHeight) return false;
    if (delta < 0.0f && center->y() < -_containerHalfHeight) return false;
    for (DateTimeGrid* g : _linkedTop) g->MoveBy(delta, GetTextColor(g->y() + delta));
    for (DateTimeGrid* g : _linkedBottom) g->MoveBy(delta, GetTextColor(g->y() + delta));
    const float s = step();
    if (delta > 0.0f) {
        // With a blank row next, the centre row keeps its role and no row changes ends, so the
        // wheel moves past its end without a blank becoming the centre.
        if (_linkedBottom.size() < 2 || !_linkedBottom[1]->IsValid()) return true;
        // Example for rows 44 apart: a centre row at 24 is above 22, so it joins the upper queue
        // and the row at -20 becomes the centre. One row is always left below, so there is always
        // a centre.
        while (_linkedBottom.size() > 1 && _linkedBottom.front()->y() > _centerThreholdY) {
            _linkedTop.push_back(_linkedBottom.front());
            _linkedBottom.pop_front();
        }
        // A row changes ends only when its lower edge is past the half height. For 220 and rows 40
        // high that means a y above 240.
        while (!_linkedTop.empty() && _linkedTop.front()->y() - _gridHalfHeight > _containerHalfHeight) {
            DateTimeGrid* g = _linkedTop.front();
            const DateTimeGrid* lowest = _linkedBottom.back();
            // Placed from its new neighbour and not by a fixed jump, which keeps the distance
            // between rows even.
            g->SetY(lowest->y() - s);
            g->SetColor(GetTextColor(g->y()));
            g->SetValue(GetFormatValue(Offset(lowest->value(), 1)));
            _linkedTop.pop_front();
            _linkedBottom.push_back(g);
        }
    } else {
        if (_linkedTop.empty() || !_linkedTop.back()->IsValid()) return true;
        // Runs before the hand-over below, which can empty _linkedTop. At this point that queue
        // has a row, as checked above, so its front can be read.
        while (_linkedBottom.size() > 1 && _linkedBottom.back()->y() + _gridHalfHeight < -_containerHalfHeight) {
            DateTimeGrid* g = _linkedBottom.back();
            const DateTimeGrid* highest = _linkedTop.front();
            g->SetY(highest->y() + s);
            g->SetColor(GetTextColor(g->y()));
            g->SetValue(GetFormatValue(Offset(highest->value(), -1)));
            _linkedBottom.pop_back();
            _linkedTop.push_front(g);
        }
        // The mirror of the upward case: with rows 44 apart, a row that has come down to 20
        // becomes the centre and the old one, at -24, stays below it.
        while (!_linkedTop.empty() && _linkedTop.back()->y() < _centerThreholdY) {
            _linkedBottom.push_front(_linkedTop.back());
            _linkedTop.pop_back();
        }
    }
    return true;
}

// Changes only which row counts as the centre; AutoScrollToCenter then does the moving. Upward
// rows are tried first, so a day past the end of its month goes back to the last day and not on to
// the 1st. With a limit of 28 and 30 in the centre, 29 is passed over and 28 is taken.
void DateTimeUnit::AutoSetCenterInLimit() {
    if (_linkedBottom.empty()) return;
    const DateTimeGrid* center = _linkedBottom.front();
    auto settles = [this](const DateTimeGrid* g) { return g->IsValid() && IsValueInLimit(g->value()); };
    if (settles(center)) return;
    // Upwards from the row just above the centre.
    for (std::size_t i = _linkedTop.size(); i-- > 0;) {
        if (!settles(_linkedTop[i])) continue;
        // Rows cross one by one from the end next to the centre, which keeps both queues in order.
        while (_linkedTop.size() > i) {
            _linkedBottom.push_front(_linkedTop.back());
            _linkedTop.pop_back();
        }
        engine::Log::Info("DateTimeUnit \"" + name() + "\": the centre moves up to " + std::to_string(_linkedBottom.front()->value()));
        return;
    }
    // Downwards from the row just below the centre.
    for (std::size_t j = 1; j < _linkedBottom.size(); ++j) {
        if (!settles(_linkedBottom[j])) continue;
        for (std::size_t k = 0; k < j; ++k) {
            _linkedTop.push_back(_linkedBottom.front());
            _linkedBottom.pop_front();
        }
        engine::Log::Info("DateTimeUnit \"" + name() + "\": the centre moves down to " + std::to_string(_linkedBottom.front()->value()));
        return;
    }
    // No row in view may settle: the rows take values around the nearest one that may.
    const std::int32_t lowest = LowestSettleValue(), highest = HighestSettleValue();
    // The range is empty, and std::clamp needs its low bound not to exceed the high one.
    if (lowest > highest) {
        engine::Log::Warning("DateTimeUnit \"" + name() + "\": no value can settle in the range " + std::to_string(_limitMinValue) +
                             " … " + std::to_string(_limitMaxValue) + "; the centre stays at " + center->GetForamtString(center->value()));
        return;
    }
    // A blank centre row has no value to start from, so the last settled one is used.
    const std::int32_t from = center->IsValid() ? center->value() : _currentValue;
    const std::int32_t value = std::clamp(from, lowest, highest);
    engine::Log::Warning("DateTimeUnit \"" + name() + "\": no row in view holds a value in " + std::to_string(lowest) + " … " +
                         std::to_string(highest) + "; the wheel shows " + std::to_string(value));
    // _currentValue stays as it was, so the scroll that follows sees the difference and raises the
    // event.
    FillValues(value);
}

bool DateTimeUnit::IsSnapping() const { return _tweener && _tweener->IsActive(); }

// Ends a snap and a fling alike. The member is emptied before the kill, so code that runs during
// it finds no snap in progress.
void DateTimeUnit::StopAutoScroll() {
    if (_tweener) {
        auto tween = std::move(_tweener);
        _tweener.reset();
        tween->Kill(false);
    }
    _flinging = false;
    _flingSpeed = 0.0f;
}

void DateTimeUnit::AutoScrollToCenter() {
    // At most one motion runs at a time; two would both move the same rows.
    StopAutoScroll();
    if (_linkedBottom.empty()) return;
    DateTimeGrid* center = _linkedBottom.front();
    const float y = center->y();
    if (std::fabs(y) <= std::numeric_limits<float>::epsilon()) {
        // On the centre line already. Its value may still differ from the one settled (a raw
        // value that the rows wrap, like month 13, or rows given new values because none in view
        // was in range): then the wheel settles on what it shows now.
        if (center->value() != _currentValue) OnAutoScrollEnd();
        return;
    }
    // Each update moves the rows by what the tween's value moved; the movement is taken from
    // where the centre row stands, so the rows end with it exactly on the centre line.
    auto tween = engine::Tweens::To(0.0f, -y, AutoMoveDuration, [this, center, y](float v) {
        ScrollGrids((y + v) - center->y());
    });
    tween->SetTarget(engine::Ref<engine::SceneObject>(&gameObject()));
    tween->OnComplete([this] { OnAutoScrollEnd(); });
    _tweener = tween;
}

void DateTimeUnit::OnAutoScrollEnd() {
    // Cleared before the event, since a handler may reset this wheel and start a new snap, which
    // must not be wiped afterwards.
    _tweener.reset();
    if (_linkedBottom.empty()) return;
    const std::int32_t v = _linkedBottom.front()->value();
    if (v == _currentValue) return;
    // Stored before the event, so a handler that reads currentValue() gets the new value.
    _currentValue = v;
    eventValueChenged.Invoke(v);
}

// ---- pointer ----

void DateTimeUnit::OnPointerDown(engine::PointerEventData&) {
    // A touch on a flinging wheel stops it where it is, possibly between two rows. _caught makes
    // OnPointerUp settle it; if a drag starts instead, OnBeginDrag clears the flag and the end of
    // the drag does the settling.
    if (!_flinging) return;
    _flinging = false;
    _flingSpeed = 0.0f;
    _caught = true;
}

void DateTimeUnit::OnPointerUp(engine::PointerEventData&) {
    if (!_caught || _dragging) return;
    _caught = false;
    AutoSetCenterInLimit();
    AutoScrollToCenter();
}

void DateTimeUnit::OnBeginDrag(engine::PointerEventData& eventData) {
    if (_dragging) return;  // a second finger on a dragged wheel
    StopAutoScroll();
    _caught = false;
    _dragging = true;
    _dragPointer = eventData.pointerId;
    _samples.clear();
    _frameDrag = 0.0f;
    _sampledFrame = -1;
    // Measured once per drag and used for each of its movements.
    _unitsPerPixel = UnitsPerPixel();
}

float DateTimeUnit::UnitsPerPixel() const {
    auto canvas = GetComponentInParent<engine::Canvas>();
    if (!canvas) return 1.0f;
    engine::Canvas* root = canvas->rootCanvas() ? canvas->rootCanvas() : canvas.Get();
    // A unit of the root canvas is scaleFactor pixels; the wheel's units are that times its scale
    // within the canvas (a picker drawn smaller, or on a larger screen, still follows the finger).
    const float canvasScale = root->transform().lossyScale().y;
    const float ownScale = transform().lossyScale().y;
    // With a scale factor of 2 and equal scales, a unit is 2 pixels and the result is 0.5. If the
    // wheel is also drawn at half the canvas's scale, a unit is 1 pixel and the result is 1.
    const float pixelsPerUnit = root->scaleFactor() * (canvasScale != 0.0f ? ownScale / canvasScale : 1.0f);
    return std::isfinite(pixelsPerUnit) && pixelsPerUnit > 0.0f ? 1.0f / pixelsPerUnit : 1.0f;
}

void DateTimeUnit::OnDrag(engine::PointerEventData& eventData) {
    if (!_dragging || eventData.pointerId != _dragPointer) return;
    const float dy = Finite(eventData.delta.y * _unitsPerPixel);
    ScrollGrids(dy);
    // Several drag events may come in one frame; their sum becomes a single sample.
    _frameDrag += dy;
}

// Uses the same test as ScrollStep. A positive direction asks about the row below the centre, the
// one that comes next when the rows move up.
bool DateTimeUnit::AtEndToward(float direction) const {
    if (direction > 0.0f) return _linkedBottom.size() < 2 || !_linkedBottom[1]->IsValid();
    return _linkedTop.empty() || !_linkedTop.back()->IsValid();
}

// Averages the newest samples until they cover FlingWindow; the small margin absorbs rounding in
// the summed times. Three samples of 0.02 s with 10 units each give 30 / 0.06 = 500 units per
// second. No samples, or no elapsed time, gives 0.
float DateTimeUnit::ReleaseSpeed() const {
    float dt = 0.0f, dy = 0.0f;
    for (auto it = _samples.rbegin(); it != _samples.rend() && dt < FlingWindow - 1e-6f; ++it) {
        dt += it->dt;
        dy += it->dy;
    }
    return dt > 0.0f ? dy / dt : 0.0f;
}

void DateTimeUnit::OnEndDrag(engine::PointerEventData& eventData) {
    if (!_dragging || eventData.pointerId != _dragPointer) return;
    _dragging = false;
    // Movement since the last LateUpdate has no sample yet and is added here. If this frame has
    // already been sampled, a second entry would count its time twice.
    if (_sampledFrame != engine::Time::frameCount()) _samples.push_back({engine::Time::deltaTime(), _frameDrag});
    _frameDrag = 0.0f;
    const float speed = ReleaseSpeed();
    _samples.clear();
    const float s = step();
    // The limits are in rows per second and are multiplied by the row distance to match the speed.
    // With no value ahead, even a fast release settles at once.
    if (std::fabs(speed) >= FlingStartRows * s && !AtEndToward(speed)) {
        _flinging = true;
        _flingSpeed = std::clamp(speed, -FlingMaxRows * s, FlingMaxRows * s);
        return;
    }
    AutoSetCenterInLimit();
    AutoScrollToCenter();
}

void DateTimeUnit::EndFling() {
    _flinging = false;
    _flingSpeed = 0.0f;
    AutoSetCenterInLimit();
    AutoScrollToCenter();
}

void DateTimeUnit::Update() {
    if (!_flinging) return;
    const float dt = engine::Time::deltaTime();
    // Written this way round so that a NaN is turned away along with 0.
    if (!(dt > 0.0f)) return;
    // The power makes the slowdown independent of the frame rate: two frames of 0.01 s reduce the
    // speed as much as one of 0.02 s.
    _flingSpeed *= std::pow(FlingDecelerationRate, dt);
    if (std::fabs(_flingSpeed) < FlingStopRows * step()) {
        EndFling();
        return;
    }
    ScrollGrids(_flingSpeed * dt);
    // Without this the fling would go on pushing the rows past the last value.
    if (AtEndToward(_flingSpeed)) EndFling();
}

void DateTimeUnit::LateUpdate() {
    if (!_dragging) return;
    // A frame without movement is sampled too, so a finger that rests before letting go brings the
    // release speed down.
    _samples.push_back({engine::Time::deltaTime(), _frameDrag});
    _frameDrag = 0.0f;
    _sampledFrame = engine::Time::frameCount();
    // Keep what the window needs: drop the oldest while the newer ones cover it.
    float covered = 0.0f;
    for (const auto& s : _samples) covered += s.dt;
    // The oldest sample goes only if the rest still cover the window, so ReleaseSpeed never lacks
    // time it could have had.
    while (_samples.size() > 1 && covered - _samples.front().dt >= FlingWindow) {
        covered -= _samples.front().dt;
        _samples.pop_front();
    }
}

void DateTimeUnit::OnDisable() {
    // Settling would start a new tween on an object that is going away.
    if (gameObject().IsBeingDestroyed()) return;
    // A snap that is already running is left to finish, as it needs no new settling.
    if (!_dragging && !_flinging && !_caught) return;
    // Put away mid-motion: the wheel settles as after a slow release.
    _dragging = false;
    _caught = false;
    _flinging = false;
    _flingSpeed = 0.0f;
    AutoSetCenterInLimit();
    AutoScrollToCenter();
}

void DateTimeUnit::OnDestroy() {
    // The tween's callbacks hold a pointer to this wheel, so it must not outlive it.
    if (_tweener) {
        auto tween = std::move(_tweener);
        _tweener.reset();
        tween->Kill(false);
    }
    _flinging = false;
}

}  // namespace Framework
