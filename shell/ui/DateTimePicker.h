#pragma once
// A date picker of three wheels (year, month, day) that keeps the chosen date in year, month
// and day.
//
// Layout (an object template or Create): a picker node with three wheel nodes, each a
// DateTimeUnit whose first child is a Text, the row template. The picker finds its wheels in
// unitYear, unitMonth and unitDay, or, when a field is empty at Awake, under the paths
// unitYearPath, unitMonthPath and unitDayPath ("Year", "Month", "Day" by default). A wheel that
// is missing is named in one warning and left out; the others work.
//
// When it awakes the picker gives each wheel its scale and colour curves, subscribes to each
// wheel's value event (OnYearChanged, OnMonthChanged, OnDayChanged), then builds the rows of
// the year, month and day wheels in that order. SetDate resets the wheels to a date, the day
// wheel's range to the days of its month (Gregorian calendar); a wheel's value event after a
// snap updates the field and, for the year and the month, brings the day into the new month
// (31 January → April: the day wheel snaps to 30). A picker that has not been given a date by
// its first frame shows today's.
//
// Observers. Once every wheel is at rest with a date that differs from the one last reported
// (or last given to SetDate), the picker calls its date listeners with (year, month, day):
// the Lua ones (AddDateChangedListener, as function(call object if present, fixed arguments…,
// year, month, day)), then eventDateChanged for host code. A correction that SetDate causes
// (SetDate(2023, 2, 31) settles on the 28th) is reported; SetDate itself is not.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Value.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Transform.h"
#include "shell/ui/AnimationCurve.h"
#include "shell/ui/DateTimeUnit.h"
#include "shell/ui/TriggerListeners.h"

namespace Framework {

class DateTimePicker : public engine::Component {
public:
    using LuaFunctionRef = trigger::LuaFunctionRef;
    using LuaTableRef = trigger::LuaTableRef;
    using DateEvent = engine::Event<std::int32_t, std::int32_t, std::int32_t>;

    // The picker on the node's object, attached when there is none. Raises
    // engine::NullReferenceError for an absent node.
    static engine::Ref<DateTimePicker> Get(const engine::Ref<engine::Transform>& transform);
    // A picker of the default layout (that of the widget template DateTimePicker.prefab) as the
    // last child of parent (absent: a root of the active scene): 420 × 220, three wheels of
    // rows 40 high and 4 apart with the suffixes "年", "月", "日", each clipped by a RectMask2D.
    static engine::Ref<DateTimePicker> Create(const engine::Ref<engine::Transform>& parent);

    static bool IsLeapYear(std::int32_t year);
    // Days of the month in the Gregorian calendar; engine::ArgumentOutOfRangeError for a year
    // outside 1 … 9999 or a month outside 1 … 12.
    static std::int32_t DaysInMonth(std::int32_t year, std::int32_t month);

    engine::Ref<DateTimeUnit> unitYear;
    engine::Ref<DateTimeUnit> unitMonth;
    engine::Ref<DateTimeUnit> unitDay;
    AnimationCurve scaleCurve{0.0f, 1.0f, 1.0f, 1.0f};
    AnimationCurve colorCurve{0.0f, 0.0f, 1.0f, 1.0f};
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;

    // Where Awake looks for a wheel whose field is empty (a path below the picker node).
    std::string unitYearPath = "Year";
    std::string unitMonthPath = "Month";
    std::string unitDayPath = "Day";

    // Stores the date, then resets the wheels to it. A year outside 1 … 9999, a month outside
    // 1 … 12 or a day outside 1 … 31 raises engine::ArgumentOutOfRangeError; the fields then
    // hold the new values and the wheels are unchanged. A day past the end of its month
    // (31 April) settles on the last day after the day wheel's snap.
    void SetDate(std::int32_t year, std::int32_t month, std::int32_t day);
    void OnYearChanged(std::int32_t year);
    void OnMonthChanged(std::int32_t month);
    void OnDayChanged(std::int32_t day);

    // Puts a wheel in a field: the old one is let go, the new one gets the curves, the
    // picker's subscription and its rows (once awake).
    void SetUnit(ItemType which, const engine::Ref<DateTimeUnit>& unit);
    // Hands the curve to every wheel.
    void SetScaleCurve(const AnimationCurve& curve);
    void SetColorCurve(const AnimationCurve& curve);

    void AddDateChangedListener(const LuaFunctionRef& callback, const LuaTableRef& callObject,
                                const std::optional<engine::ValueList>& args);
    void RemoveDateChangedListener(const LuaFunctionRef& callback, const LuaTableRef& callObject);
    const trigger::LuaList& luaDateListeners() const { return _listLuaDateListener; }
    DateEvent eventDateChanged;

    // Every wheel there is at rest (not dragged, snapping or flinging).
    bool IsSettled() const;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    engine::Ref<DateTimeUnit>& Field(ItemType which);
    DateTimeUnit::ValueEvent::Handler HandlerOf(ItemType which);
    void Attach(ItemType which);
    // The day wheel's range to the days of (year, month), and the day wheel back to day.
    void FitDayToMonth(const char* after);
    bool FieldsInRange() const;
    void TakeShownDateAfterRefusal();
    void ReportChange();

    trigger::LuaList _listLuaDateListener;
    bool _awake = false;
    bool _dateSet = false;
    std::int32_t _reportedYear = 0;
    std::int32_t _reportedMonth = 0;
    std::int32_t _reportedDay = 0;
};

}  // namespace Framework
