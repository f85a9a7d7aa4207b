#pragma once
// One wheel of the date-time picker: a vertical column of text rows that the user drags; the
// row nearest the centre line snaps onto it and its value becomes the wheel's value.
//
// Rows. The wheel node's first child is the row template (a Text); Init clones it into
// ceil(2 * wheel height / row height) + 2 rows, half above the centre line and half from it
// down, one step (row height + spacing) apart, and hides the template. Rows are recycled:
// a row that leaves the wheel at one end comes back at the other end with the next value.
// Values grow downwards (the row below the centre shows the centre value + 1). Row positions
// are their anchored y in the wheel node, y upwards, the centre line at 0.
//
// Values. Year rows run 1 … 9999 and are blank (-1) beyond; months 1 … 12 and days 1 … 31
// wrap around. SetLimitRange narrows what may settle at the centre (the day wheel's 1 … days
// of the month); the rows still show every value and the snap moves to the nearest row in
// range. Rows fade with distance: alpha = template alpha × colour curve at
// (1 − min(|y| / wheel height, 1)).
//
// Motion. Dragging moves the rows with the pointer (its vertical movement, unconverted). At the
// ends of the year range the rows move without re-linking until the centre row is one wheel
// height off the centre line, and the snap brings them back. Releasing starts a 0.1 s snap
// tween of the centre row onto the centre line; at its end eventValueChenged(value) is raised
// when the value differs from the last one settled. A drag that begins during a snap kills it
// without its end (no event).
//
// Fling. A release at speed (at least FlingStartRows rows a second over the last
// FlingWindow seconds of the drag) lets the rows run on, the speed falling to
// FlingDecelerationRate of itself each second, until it is below FlingStopRows rows a second or
// the wheel runs into an end of its values; then the snap above follows. A slow release snaps
// at once. A press on a running fling stops it (the snap follows the release); a drag stops it
// as it stops a snap. Fling steps and the snap run on the frame loop's scaled time, so the
// simulated clock drives them exactly.
//
// Robustness. A movement longer than the wheel's height in one event counts as the wheel's
// height, and every movement is applied in steps of at most half a row step, so the centre row
// always exists and the recycling never runs dry. When no row in view holds a value within the
// range, the rows are given values around the nearest value in range instead of leaving the
// centre out of range.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Color.h"
#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Text.h"
#include "shell/ui/AnimationCurve.h"
#include "shell/ui/DateTimeGrid.h"
#include "shell/ui/ItemType.h"

namespace engine {
class Tween;
}

namespace Framework {

class DateTimeUnit : public engine::Component,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler {
public:
    static constexpr std::int32_t MinYear = 1;
    static constexpr std::int32_t MaxYear = 9999;
    static constexpr std::int32_t MinMonth = 1;
    static constexpr std::int32_t MaxMonth = 12;
    static constexpr std::int32_t MinDay = 1;
    static constexpr std::int32_t MaxDay = 31;
    static constexpr float AutoMoveDuration = 0.1f;

    // The fling after a fast release (speeds in rows a second: a row is one step).
    static constexpr float FlingWindow = 0.1f;            // seconds of drag the release speed is taken over
    static constexpr float FlingStartRows = 4.0f;         // release speed that starts a fling
    static constexpr float FlingStopRows = 2.0f;          // speed at which the fling ends in the snap
    static constexpr float FlingMaxRows = 40.0f;          // faster releases fling at this speed
    static constexpr float FlingDecelerationRate = 0.135f;  // share of the speed kept after one second
    // Rows a wheel makes at most; a taller wheel (or a flatter row) is treated as the height
    // these rows cover, with a warning.
    static constexpr int MaxRows = 64;

    using ValueEvent = engine::Event<std::int32_t>;

    // Raised when the centred value changes after a snap.
    ValueEvent eventValueChenged;
    ItemType itemType = ItemType::Year;
    float spacing = 0.0f;
    std::string desc;

    std::int32_t currentValue() const { return _currentValue; }
    void SetScaleCurve(const AnimationCurve& curve) { _scaleCurve = curve; }
    // Recolours the rows with the new curve.
    void SetColorCurve(const AnimationCurve& curve);

    // Builds the rows from the row template (once; later calls do nothing).
    void Init();
    bool IsInitialized() const { return _initialized; }
    // Shows value at the centre (rows around it get the neighbouring values), then moves the
    // centre into the range and snaps.
    void ResetCurrentValue(std::int32_t value);
    // The allowed range; -1 for no bound.
    void SetLimitRange(std::int32_t limitMinValue, std::int32_t limitMaxValue);
    std::int32_t limitMinValue() const { return _limitMinValue; }
    std::int32_t limitMaxValue() const { return _limitMaxValue; }

    // The value a row shows for a raw value: wrapped once for months and days, -1 outside
    // 1 … 9999 for years.
    std::int32_t GetFormatValue(std::int32_t value) const;
    static std::int32_t GetFormatValue(std::int32_t value, std::int32_t minValue, std::int32_t maxValue, bool isLoop);
    bool IsValueInLimit(std::int32_t value) const;
    // The template's colour with its alpha scaled by the colour curve at the row's closeness
    // to the centre line.
    engine::Color GetTextColor(float deltaY) const;

    // Moves every row by delta (positive: up, bringing larger values to the centre), re-links
    // the centre row and recycles rows that left the wheel.
    void ScrollGrids(float delta);
    // Kills the running snap without its end step, and stops a fling.
    void StopAutoScroll();
    // Makes the nearest row whose value is in range the centre row (positions unchanged).
    void AutoSetCenterInLimit();
    // Snaps the centre row onto the centre line with a tween. A centre row on the line already
    // is not moved; it settles at once when its value is not the one settled before.
    void AutoScrollToCenter();

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;

    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

    // ---- state, for the picker and for tests ----
    bool IsDragging() const { return _dragging; }
    bool IsSnapping() const;
    bool IsFlinging() const { return _flinging; }
    // Not dragged, snapping or flinging.
    bool IsIdle() const { return !_dragging && !_flinging && !IsSnapping(); }
    // Speed of the running fling in UI units a second (positive: rows moving up).
    float flingSpeed() const { return _flingSpeed; }
    // The centre row, or null before Init.
    const DateTimeGrid* CenterGrid() const { return _linkedBottom.empty() ? nullptr : _linkedBottom.front(); }
    // Every row from the top of the wheel down (the rows above the centre, then the centre
    // row and those below it).
    std::vector<const DateTimeGrid*> RowsTopToBottom() const;
    std::size_t rowsAbove() const { return _linkedTop.size(); }
    std::size_t rowsBelow() const { return _linkedBottom.size(); }
    float containerHalfHeight() const { return _containerHalfHeight; }
    float gridHeight() const { return _gridHeight; }
    float centerThreholdY() const { return _centerThreholdY; }
    float step() const { return _gridHeight + spacing; }
    const engine::Ref<engine::Text>& rowTemplate() const { return _txtPreset; }

private:
    // One step of ScrollGrids, |delta| at most half a row step. False when the rows stopped
    // at an elastic end (the rows did not move).
    bool ScrollStep(float delta);
    void EndFling();
    // Gives the rows values around value, the centre row value itself (positions unchanged).
    void FillValues(std::int32_t value);
    // The lowest and highest value a row may settle on: the limits within the item's range.
    std::int32_t LowestSettleValue() const;
    std::int32_t HighestSettleValue() const;
    // The release speed over the last FlingWindow seconds of the drag (UI units a second).
    float ReleaseSpeed() const;
    void OnAutoScrollEnd();
    engine::Ref<engine::Text> FindOrMakeRowTemplate();
    engine::Ref<engine::Text> CloneRow(float y);
    // True when the rows cannot go on toward direction (positive: larger values): the row
    // beyond the centre that way is blank, or there is none.
    bool AtEndToward(float direction) const;
    // The wheel's own units per screen pixel: pointer movements are measured in pixels.
    float UnitsPerPixel() const;

    AnimationCurve _scaleCurve;
    AnimationCurve _colorCurve;
    engine::Ref<engine::Text> _txtPreset;
    engine::Color _txtColor{1, 1, 1, 1};
    float _containerHeight = 0.0f;
    float _gridHeight = 0.0f;
    float _gridHalfHeight = 0.0f;
    std::vector<std::unique_ptr<DateTimeGrid>> _grids;  // owns the rows of both lists
    std::deque<DateTimeGrid*> _linkedTop;
    std::deque<DateTimeGrid*> _linkedBottom;
    float _centerThreholdY = 0.0f;
    float _containerHalfHeight = 0.0f;
    std::shared_ptr<engine::Tween> _tweener;
    std::int32_t _currentValue = 0;
    std::int32_t _limitMinValue = -1;
    std::int32_t _limitMaxValue = -1;
    bool _initialized = false;

    // Drag and fling.
    struct DragSample {
        float dt;
        float dy;
    };
    bool _dragging = false;
    int _dragPointer = 0;
    bool _caught = false;  // a press stopped a fling: the release snaps
    bool _flinging = false;
    float _flingSpeed = 0.0f;
    float _frameDrag = 0.0f;  // movement of the frame not yet sampled
    float _unitsPerPixel = 1.0f;  // measured when a drag begins
    std::int32_t _sampledFrame = -1;
    std::deque<DragSample> _samples;
};

}  // namespace Framework
