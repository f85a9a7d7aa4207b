/*
 * Ties three wheels to one calendar date and tells listeners when that date changes. A wheel that
 * settles on a new value calls a handler here, which writes the field and, for a year or month,
 * refits the day wheel, whose own correction comes back later through the day handler. Two copies
 * of the date are kept, the current fields and the last reported one. LateUpdate compares them and
 * reports only when the wheels rest, so a change of month and the day correction it causes arrive
 * as one report. Subscriptions are made in Awake, before Start puts in a date.
 */
#include "shell/ui/DateTimePicker.h"

#include <ctime>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/log/Log.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"
#include "shell/ui/NoDrawingRayCast.h"

namespace Framework {

namespace {

constexpr const char* kName = "DateTimePicker";

const char* FieldName(ItemType which) {
    switch (which) {
        case ItemType::Year: return "unitYear";
        case ItemType::Month: return "unitMonth";
        case ItemType::Day: return "unitDay";
    }
    // Reached only by a value that is none of the three enumerators.
    return "unit";
}

// The order in which wheels are looked up, attached and built.
constexpr ItemType kOrder[] = {ItemType::Year, ItemType::Month, ItemType::Day};

}  // namespace

engine::Ref<DateTimePicker> DateTimePicker::Get(const engine::Ref<engine::Transform>& transform) {
    return trigger::GetOrAdd<DateTimePicker>(transform, kName);
}

// 2024 is a leap year (divisible by 4, not by 100), 1900 is not (divisible by 100, not by 400),
// and 2000 is (divisible by 400).
bool DateTimePicker::IsLeapYear(std::int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The checks come before the table is read, because month 0 or 13 would index outside its twelve
// entries. February of 2024 gives 29, February of 2023 the table's 28.
std::int32_t DateTimePicker::DaysInMonth(std::int32_t y, std::int32_t m) {
    if (y < DateTimeUnit::MinYear || y > DateTimeUnit::MaxYear)
        throw engine::ArgumentOutOfRangeError("DateTimePicker: the year " + std::to_string(y) + " is not in 1 … 9999");
    if (m < DateTimeUnit::MinMonth || m > DateTimeUnit::MaxMonth)
        throw engine::ArgumentOutOfRangeError("DateTimePicker: the month " + std::to_string(m) + " is not in 1 … 12");
    static constexpr std::int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// ---- wheels ----

engine::Ref<DateTimeUnit>& DateTimePicker::Field(ItemType which) {
    // Returns the field itself and not a copy, so Awake and SetUnit can assign a wheel through it.
    switch (which) {
        case ItemType::Year: return unitYear;
        case ItemType::Month: return unitMonth;
        case ItemType::Day: return unitDay;
    }
    return unitDay;
}

// Add and Remove both take their handler from here, so a subscription is removed with the same
// method and object it was made with.
DateTimeUnit::ValueEvent::Handler DateTimePicker::HandlerOf(ItemType which) {
    using H = DateTimeUnit::ValueEvent::Handler;
    switch (which) {
        case ItemType::Year: return H::Bind<&DateTimePicker::OnYearChanged>(this);
        case ItemType::Month: return H::Bind<&DateTimePicker::OnMonthChanged>(this);
        case ItemType::Day: return H::Bind<&DateTimePicker::OnDayChanged>(this);
    }
    return H();
}

// Call this before the wheel's Init: the rows are then coloured with the right curve as they are
// made. A wheel must be attached only once, or its handler would be added twice.
void DateTimePicker::Attach(ItemType which) {
    auto& unit = Field(which);
    if (!unit) return;
    unit->SetScaleCurve(scaleCurve);
    unit->SetColorCurve(colorCurve);
    unit->eventValueChenged.Add(HandlerOf(which));
}

void DateTimePicker::Awake() {
    std::vector<std::string> missing;
    // Indexed below by the numeric value of ItemType, so the entries must stay in the enumerators'
    // order. The pointers stay good because the path strings are not changed during Awake.
    const char* paths[] = {unitYearPath.c_str(), unitMonthPath.c_str(), unitDayPath.c_str()};
    for (ItemType which : kOrder) {
        auto& unit = Field(which);
        // A wheel assigned beforehand wins over the one at the path.
        if (unit) continue;
        const char* path = paths[static_cast<int>(which)];
        if (auto node = gameObject().Find(path)) unit = node->GetComponent<DateTimeUnit>();
        if (!unit) missing.push_back(std::string("\"") + path + "\" (" + FieldName(which) + ")");
    }
    if (!missing.empty()) {
        std::string list;
        for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
        engine::Log::Warning(std::string(kName) + " \"" + name() + "\": no wheel (a child with a DateTimeUnit) at " + list +
                             "; the picker shows without " + (missing.size() == 1 ? "it" : "them"));
    }
    // Two passes: every wheel has its curves and its subscription before the first one builds
    // rows.
    for (ItemType which : kOrder) Attach(which);
    for (ItemType which : kOrder)
        if (auto& unit = Field(which)) unit->Init();
    // Until this is set, SetUnit only stores a wheel and leaves attaching and building to the
    // passes above.
    _awake = true;
}

// An empty unit clears the field. Passing the wheel already held does nothing, which keeps it from
// being subscribed a second time.
void DateTimePicker::SetUnit(ItemType which, const engine::Ref<DateTimeUnit>& unit) {
    auto& field = Field(which);
    if (field.Get() == unit.Get()) return;
    // Before Awake no handler has been added, so there is none to remove.
    if (field && _awake) field->eventValueChenged.Remove(HandlerOf(which));
    field = unit;
    if (!_awake || !field) return;
    Attach(which);
    field->Init();
}

void DateTimePicker::SetScaleCurve(const AnimationCurve& curve) {
    // Kept as well as handed on, so that a wheel put in later gets it through Attach.
    scaleCurve = curve;
    for (ItemType which : kOrder)
        if (auto& unit = Field(which)) unit->SetScaleCurve(curve);
}

void DateTimePicker::SetColorCurve(const AnimationCurve& curve) {
    colorCurve = curve;
    for (ItemType which : kOrder)
        if (auto& unit = Field(which)) unit->SetColorCurve(curve);
}

// ---- the date ----

void DateTimePicker::SetDate(std::int32_t y, std::int32_t m, std::int32_t d) {
    // Tells Start that a date was given, so it does not replace it with today's.
    _dateSet = true;
    year = y;
    month = m;
    day = d;
    // The reported copy takes the same values, so the call itself counts as no change.
    // SetDate(2023, 2, 31) stores 31 here; when the day wheel settles on 28 the two differ, and 28
    // February is reported.
    _reportedYear = y;
    _reportedMonth = m;
    _reportedDay = d;
    // Throws for a bad year or month before a wheel is touched. The day is then checked against 31
    // and not against this count, which lets 31 April through for the day wheel to correct.
    const std::int32_t days = DaysInMonth(y, m);
    if (d < DateTimeUnit::MinDay || d > DateTimeUnit::MaxDay)
        throw engine::ArgumentOutOfRangeError("DateTimePicker: the day " + std::to_string(d) + " is not in 1 … 31");
    if (unitYear) unitYear->ResetCurrentValue(y);
    if (unitMonth) unitMonth->ResetCurrentValue(m);
    if (unitDay) {
        // The range must be in place before the reset, which checks the centre row against it.
        // With February's 28 still set, a reset to 31 January would move away from 31.
        unitDay->SetLimitRange(DateTimeUnit::MinDay, days);
        unitDay->ResetCurrentValue(d);
    }
}

// The argument only names the wheel in the warning.
void DateTimePicker::FitDayToMonth(const char* after) {
    // DaysInMonth would throw here, inside a wheel's event. This can happen when a refused year or
    // month stays in its field because there is no wheel to take a shown value from.
    if (year < DateTimeUnit::MinYear || year > DateTimeUnit::MaxYear || month < DateTimeUnit::MinMonth ||
        month > DateTimeUnit::MaxMonth) {
        engine::Log::Warning(std::string(kName) + " \"" + name() + "\": after the " + after + " wheel moved, " +
                             std::to_string(year) + "-" + std::to_string(month) +
                             " is not a month of the calendar; the day wheel keeps its range");
        return;
    }
    if (!unitDay) return;
    // Going from 31 January to April sets the range to 1 … 30 and resets the wheel to 31. The
    // wheel moves to 30, and only its event after the snap lowers the day field. Until then the
    // field holds 31, which ReportChange does not pass on because the wheel is not at rest.
    unitDay->SetLimitRange(DateTimeUnit::MinDay, DaysInMonth(year, month));
    unitDay->ResetCurrentValue(day);
}

// The day is compared with 31, not with the length of its month.
bool DateTimePicker::FieldsInRange() const {
    return year >= DateTimeUnit::MinYear && year <= DateTimeUnit::MaxYear && month >= DateTimeUnit::MinMonth &&
           month <= DateTimeUnit::MaxMonth && day >= DateTimeUnit::MinDay && day <= DateTimeUnit::MaxDay;
}

// A refused SetDate leaves its values in the fields. Once a wheel settles, the child chooses from
// what the wheels show, so the fields take the wheels' date again before the new value goes in.
void DateTimePicker::TakeShownDateAfterRefusal() {
    // After a refused SetDate(2024, 13, 5) the month field holds 13. If the year wheel then
    // settles, the month comes from the month wheel again, so FitDayToMonth has a real month to
    // work with. Fields in range are left as they are.
    if (FieldsInRange()) return;
    if (unitYear) year = unitYear->currentValue();
    if (unitMonth) month = unitMonth->currentValue();
    if (unitDay) day = unitDay->currentValue();
}

void DateTimePicker::OnYearChanged(std::int32_t y) {
    TakeShownDateAfterRefusal();
    // Written after the shown date is taken back, so the value passed in has the last word.
    year = y;
    FitDayToMonth("year");
}

void DateTimePicker::OnMonthChanged(std::int32_t m) {
    TakeShownDateAfterRefusal();
    month = m;
    FitDayToMonth("month");
}

// No refit is needed, since a new day does not change the length of the month.
void DateTimePicker::OnDayChanged(std::int32_t d) {
    TakeShownDateAfterRefusal();
    day = d;
}

// ---- observers ----

void DateTimePicker::AddDateChangedListener(const LuaFunctionRef& callback, const LuaTableRef& callObject,
                                            const std::optional<engine::ValueList>& args) {
    trigger::AddLua(_listLuaDateListener, callback, callObject, args);
}

void DateTimePicker::RemoveDateChangedListener(const LuaFunctionRef& callback, const LuaTableRef& callObject) {
    trigger::RemoveLua(_listLuaDateListener, callback, callObject);
}

// A missing wheel counts as at rest, so a picker with fewer wheels can still report.
bool DateTimePicker::IsSettled() const {
    for (const auto* unit : {&unitYear, &unitMonth, &unitDay})
        if (*unit && !(*unit)->IsIdle()) return false;
    return true;
}

void DateTimePicker::ReportChange() {
    // A date that was changed and then turned back before the wheels came to rest is not reported.
    if (year == _reportedYear && month == _reportedMonth && day == _reportedDay) return;
    if (!IsSettled() || !FieldsInRange()) return;  // never a month 13 or a day 32 to the listeners
    // The reported copy is updated before the calls, and listeners get local copies. A listener
    // that calls SetDate therefore neither repeats this report nor alters what the listeners after
    // it receive.
    _reportedYear = year;
    _reportedMonth = month;
    _reportedDay = day;
    const std::int32_t y = year, m = month, d = day;
    trigger::Walk(_listLuaDateListener, kName, "date changed", [&](LuaListener& l) { l.Invoke(y, m, d); });
    eventDateChanged.Invoke(y, m, d);
}

void DateTimePicker::Start() {
    if (_dateSet) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
    SetDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void DateTimePicker::LateUpdate() { ReportChange(); }

// The handlers are bound to this picker, and a wheel handed in through SetUnit may live on after
// it, so they are taken off first.
void DateTimePicker::OnDestroy() {
    for (ItemType which : kOrder)
        if (auto& unit = Field(which)) unit->eventValueChenged.Remove(HandlerOf(which));
    trigger::DisposeAll(_listLuaDateListener);
    eventDateChanged.Clear();
}

// ---- the default layout ----

namespace {

engine::Ref<engine::SceneObject> Node(engine::Scene& scene, const char* name, const engine::Ref<engine::SceneObject>& parent,
                                      engine::Vector2 size, engine::Vector2 position) {
    auto node = scene.CreateUIObject(name, parent);
    node->SetLayer(5);
    node->rectTransform()->SetSizeDelta(size);
    node->rectTransform()->SetAnchoredPosition(position);
    return node;
}

// Sets what the wheel's Init reads (type, spacing, suffix) and gives it a first child with a Text
// as row template. A height of 220 with rows of 40 leads Init to make ceil(440 / 40) + 2 = 13
// rows, 44 apart.
void Wheel(engine::Scene& scene, const engine::Ref<engine::SceneObject>& picker, const char* name, ItemType type,
           const char* suffix, float x, float width) {
    auto wheel = Node(scene, name, picker, {width, 220.0f}, {x, 0.0f});
    wheel->AddComponent<NoDrawingRayCast>();
    wheel->AddComponent<engine::RectMask2D>();
    auto unit = wheel->AddComponent<DateTimeUnit>();
    unit->itemType = type;
    unit->spacing = 4.0f;
    unit->desc = suffix;
    auto row = Node(scene, "Text", wheel, {width, 40.0f}, {0.0f, 0.0f});
    auto text = row->AddComponent<engine::Text>();
    text->SetFontSize(28);
    text->SetAlignment(engine::TextAnchor::MiddleCenter);
    text->SetHorizontalOverflow(engine::HorizontalWrapMode::Overflow);
    text->SetColor({0x2B / 255.0f, 0x2B / 255.0f, 0x2B / 255.0f, 1.0f});
    // CloneRow copies this setting, so it holds for each row made from the template.
    text->SetRaycastTarget(false);
}

}  // namespace

engine::Ref<DateTimePicker> DateTimePicker::Create(const engine::Ref<engine::Transform>& parent) {
    engine::Scene* scene = parent ? &parent->gameObject().scene() : engine::Scene::Active();
    if (!scene) throw engine::InvalidOperationError("DateTimePicker.Create: there is no scene to make the picker in");
    engine::Ref<engine::SceneObject> parentObject = parent ? engine::Ref<engine::SceneObject>(&parent->gameObject())
                                                           : engine::Ref<engine::SceneObject>();
    // Built inactive, so that the picker awakes with its wheels in place.
    auto root = Node(*scene, kName, parentObject, {420.0f, 220.0f}, {0.0f, 0.0f});
    root->SetActive(false);
    root->AddComponent<engine::Image>()->SetColor({1.0f, 0.99f, 0.96f, 1.0f});
    // 44 high is one row step (40 + 4), so the band marks the centre row. It is made before the
    // wheels and so comes ahead of them among the children.
    auto band = Node(*scene, "Band", root, {404.0f, 44.0f}, {0.0f, 0.0f});
    auto bandImage = band->AddComponent<engine::Image>();
    bandImage->SetColor({0.86f, 0.92f, 1.0f, 1.0f});
    bandImage->SetRaycastTarget(false);
    // Centre and width place the wheels edge to edge: -200 … -40, -40 … 80 and 80 … 200, inside
    // the picker's -210 … 210.
    Wheel(*scene, root, "Year", ItemType::Year, "年", -120.0f, 160.0f);
    Wheel(*scene, root, "Month", ItemType::Month, "月", 20.0f, 120.0f);
    Wheel(*scene, root, "Day", ItemType::Day, "日", 140.0f, 120.0f);
    auto picker = root->AddComponent<DateTimePicker>();
    // Set while the root is still inactive, so that Awake hands this curve to the wheels.
    picker->colorCurve = AnimationCurve{0.5f, 0.15f, 1.0f, 1.0f};
    root->SetActive(true);
    return picker;
}

}  // namespace Framework
