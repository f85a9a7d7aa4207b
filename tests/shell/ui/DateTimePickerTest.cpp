// The date-time picker on a real canvas: its wheels driven through the engine's event system,
// the snap tweens and flings on the simulated clock (64 frames a second, exact in binary), the
// day counts of the Gregorian calendar, the fading of the rows, bad dates and templates with
// parts missing, and the picker as scripts see it in a real Lua state.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Delegate.h"
#include "engine/core/Time.h"
#include "engine/log/Log.h"
#include "engine/loop/Player.h"
#include "engine/scene/BindingsScene.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/script/LuaError.h"
#include "engine/script/LuaState.h"
#include "engine/scene/BindingsRef.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITemplates.h"
#include "shell/ui/BindingsUI.h"
#include "shell/ui/DateTimePicker.h"
#include "shell/ui/DateTimeUnit.h"
#include "tests/support/LuaEval.h"

namespace {

using engine::Ref;
using engine::SceneObject;
using engine::Vector2;
using Framework::AnimationCurve;
using Framework::DateTimePicker;
using Framework::DateTimeUnit;
using Framework::ItemType;

// A host observer of one wheel's value event.
struct ValueSpy {
    // Values are kept in the order they are raised and stay until a test clears them, so a test
    // that loops over cases has to empty the spy between cases.
    std::vector<int> values;
    void On(std::int32_t v) { values.push_back(v); }
    // The handler is bound to this spy's own address, so the spy must stay in place for as long as
    // a wheel can still raise the event.
    DateTimeUnit::ValueEvent::Handler handler() { return DateTimeUnit::ValueEvent::Handler::Bind<&ValueSpy::On>(this); }
};

// A host observer of the picker's reports.
struct DateSpy {
    // The parts are joined without zero padding, as in Date, so a report can be compared directly
    // with Date(*p) or with a literal such as "2023-2-28".
    std::vector<std::string> dates;
    void On(std::int32_t y, std::int32_t m, std::int32_t d) {
        dates.push_back(std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d));
    }
    DateTimePicker::DateEvent::Handler handler() { return DateTimePicker::DateEvent::Handler::Bind<&DateSpy::On>(this); }
};

// This reads the picker's fields, not its wheels. Before a snap has ended, or after a refused
// SetDate, the two can differ, and tests use that to tell one from the other.
std::string Date(const DateTimePicker& p) {
    return std::to_string(p.year) + "-" + std::to_string(p.month) + "-" + std::to_string(p.day);
}

// The rows' values from the top of the wheel down.
std::vector<int> Values(const DateTimeUnit& unit) {
    std::vector<int> v;
    for (const auto* g : unit.RowsTopToBottom()) v.push_back(g->value());
    return v;
}

// The wheel is whole: a centre row, rows one step apart from top to bottom, the values
// consecutive (wrapped, or blank beyond the year range), and each row's text its value.
::testing::AssertionResult Coherent(const DateTimeUnit& unit) {
    // The checks go from structure to content: a centre row and at least three rows first, then
    // the gaps and the order of values, then the texts. The first failure returns, so its message
    // names the earliest thing that broke.
    const auto rows = unit.RowsTopToBottom();
    if (!unit.CenterGrid()) return ::testing::AssertionFailure() << "no centre row";
    if (rows.size() < 3) return ::testing::AssertionFailure() << rows.size() << " rows";
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // y grows upwards, so the upper row minus the lower one gives a positive gap. The
        // tolerance of 0.01 admits float rounding but not a misplaced row.
        const float gap = rows[i - 1]->y() - rows[i]->y();
        if (std::fabs(gap - unit.step()) > 1e-2f)
            return ::testing::AssertionFailure() << "rows " << i - 1 << " and " << i << " are " << gap << " apart";
        // A value of -1 marks a blank row beyond the year range and has no neighbour to compare
        // with, so such pairs are skipped. Elsewhere the next value goes through the wheel's own
        // wrapping: below a 12 on the month wheel, 13 becomes 1 and the row must show 1.
        const int a = rows[i - 1]->value(), b = rows[i]->value();
        if (a != -1 && b != -1 && unit.GetFormatValue(a + 1) != b)
            return ::testing::AssertionFailure() << "row " << i << " shows " << b << " below " << a;
    }
    // A row without a Text passes, because it has nothing to read. A blank row is still checked:
    // its text must be what the wheel formats for -1.
    for (const auto* g : rows)
        if (g->text && g->text->text() != g->GetForamtString(g->value()))
            return ::testing::AssertionFailure() << "a row of value " << g->value() << " reads \"" << g->text->text() << "\"";
    return ::testing::AssertionSuccess();
}

class DateTimePickerTest : public ::testing::Test {
protected:
    // Clock, screen and input are static state shared by the tests of this process, so each test
    // first puts them back to a known start. The frame rate of 64 matches the simulated step of
    // 1/64 s, and the closing RunFrame gives the canvas and the event system one frame before a
    // test touches them.
    void SetUp() override {
        engine::Time::Reset();
        engine::Time::UseSimulatedClock(1.0 / 64.0);
        engine::Screen::Reset();
        engine::Screen::SetResolution(1280, 720);
        engine::Input::Reset();
        player.SetTargetFrameRate(64);
        auto c = scene.CreateUIObject("Canvas");
        c->AddComponent<engine::Canvas>();
        c->AddComponent<engine::GraphicRaycaster>();
        canvas = c;
        es = scene.CreateObject("EventSystem")->AddComponent<engine::EventSystem>();
        player.RunFrame();
    }
    // Tweens are killed first, so that none is still moving a wheel while the scene is taken
    // apart. The scene is cleared here and not left to its destructor because the spies are
    // declared after it and would be destroyed before it, while pickers still hold handlers bound
    // to them.
    void TearDown() override {
        engine::Tweens::KillAll();
        scene.Clear();
        engine::Input::Reset();
        engine::Screen::Reset();
        engine::Time::Reset();
    }

    engine::Ref<engine::Transform> T(const Ref<SceneObject>& o) { return engine::Ref<engine::Transform>(&o->transform()); }

    // The default picker at the centre of the screen, spied on.
    Ref<DateTimePicker> MakePicker() {
        // Every picker made here reports to the same four spies, and the handlers are not removed
        // afterwards. Tests that make one picker per case therefore put the old one away and clear
        // the spies before the next.
        auto p = DateTimePicker::Create(T(canvas));
        p->unitYear->eventValueChenged.Add(years.handler());
        p->unitMonth->eventValueChenged.Add(months.handler());
        p->unitDay->eventValueChenged.Add(days.handler());
        p->eventDateChanged.Add(reports.handler());
        return p;
    }
    // Screen x of a wheel of the default picker.
    static float WheelX(ItemType t) { return 640.0f + (t == ItemType::Year ? -120.0f : (t == ItemType::Month ? 20.0f : 140.0f)); }

    // Frames until every wheel of the picker is at rest (at most limit); the frames run.
    int Settle(const DateTimePicker& p, int limit = 400) {
        // A frame runs before the first check, so the result is at least 1 even for a picker
        // already at rest, and callers can test for success with a result above 0. The default
        // limit of 400 frames is 6.25 s of simulated time; reaching it gives -1.
        for (int i = 1; i <= limit; ++i) {
            player.RunFrame();
            if (p.IsSettled()) return i;
        }
        return -1;
    }
    // Presses on a wheel and moves the pointer by dy in equal moves, one a frame (each at
    // least the drag threshold, so every pixel reaches the wheel), then holds still for hold
    // frames; lifts the pointer unless told not to.
    Vector2 Drag(float x, float dy, int moves, int hold = 8, bool lift = true) {
        // 360 is the middle of the 720 pixel high screen, where the wheels' centre line lies. A
        // positive dy moves the pointer up, which turns a wheel towards greater values.
        Vector2 p{x, 360.0f};
        es->PointerDown(0, p);
        for (int i = 0; i < moves; ++i) {
            p.y += dy / static_cast<float>(moves);
            es->PointerMove(0, p);
            player.RunFrame();
        }
        // The default hold of 8 frames is 0.125 s without movement, enough for the release to
        // count as slow and snap at once. With hold 0 the pointer lifts at the speed of the last
        // moves, which is how the fling tests start a fling.
        for (int i = 0; i < hold; ++i) player.RunFrame();
        if (lift) es->PointerUp(0, p);
        // The last pointer position is returned so that a test can carry on the gesture, or start
        // another one, from where this one ended.
        return p;
    }

    // Members are built in this order and destroyed in reverse. The log comes first so that it
    // also covers what the scene says while it is built and destroyed, and the scene comes before
    // the player that refers to it.
    engine::LogCapture log;
    engine::Scene scene;
    engine::Player player{scene};
    Ref<SceneObject> canvas;
    Ref<engine::EventSystem> es;
    ValueSpy years, months, days;
    DateSpy reports;
};

TEST(DateTimePickerCalendar, DaysOfEveryMonthFollowTheGregorianCalendar) {
    struct Case {
        int year, month, days;
    };
    // The century years separate the rules: 1900 and 2100 divide by 100 but not by 400 and have 28
    // days in February, while 2000 and 2400 have 29. Years 4 and 1 show the same rules applied
    // from the first years of the range, and 9999 is its last year.
    const Case cases[] = {{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2100, 2, 28}, {2400, 2, 29},
                          {4, 2, 29},    {1, 2, 28},    {2023, 1, 31}, {2023, 4, 30}, {2023, 6, 30}, {2023, 7, 31},
                          {2023, 8, 31}, {2023, 9, 30}, {2023, 11, 30}, {2023, 12, 31}, {9999, 12, 31}};
    for (const Case& c : cases) EXPECT_EQ(DateTimePicker::DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    // The first pair is spelled out so that the list's element type can be deduced; the bare
    // braces after it convert to that type. The pairs lie just outside the ranges 1 to 9999 and 1
    // to 12, or below zero.
    for (auto [y, m] : {std::pair{0, 1}, {10000, 1}, {-5, 3}, {2023, 0}, {2023, 13}, {2023, -1}})
        EXPECT_THROW(DateTimePicker::DaysInMonth(y, m), engine::ArgumentOutOfRangeError) << y << "-" << m;
}

// Curves come from templates and scripts as two keys in either order.
TEST(DateTimePickerCurve, TwoKeysInEitherOrderEaseBetweenThemAndHoldOutside) {
    struct Case {
        AnimationCurve curve;
        float time, value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The four numbers of a curve are time0, value0, time1, value1. Between the keys the share t
    // is eased as t * t * (3 - 2t): at 0.25 that is 0.0625 * 2.5 = 0.15625, and over a rise of 2
    // it gives 0.3125. With the keys reversed, 0.75 eases to 0.84375 on the way from 1 down to 0,
    // leaving 0.15625. Two keys at the same time make a step, and a NaN time gives the earlier
    // key's value.
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f, 2.0f}, 0.5f, 1.0f},     {{0.0f, 0.0f, 1.0f, 2.0f}, -1.0f, 0.0f}, {{0.0f, 0.0f, 1.0f, 2.0f}, 3.0f, 2.0f},
        {{0.0f, 0.0f, 1.0f, 2.0f}, 0.25f, 0.3125f}, {{1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 1.0f},  {{1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0.0f},
        {{1.0f, 0.0f, 0.0f, 1.0f}, 0.5f, 0.5f},     {{1.0f, 0.0f, 0.0f, 1.0f}, 0.75f, 0.15625f},
        {{0.5f, 0.2f, 0.5f, 0.8f}, 0.4f, 0.2f},     {{0.5f, 0.2f, 0.5f, 0.8f}, 0.6f, 0.8f},
        {{0.0f, 0.2f, 1.0f, 0.8f}, nan, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.curve.time0 << ", " << c.curve.value0 << ") (" << c.curve.time1 << ", "
                                        << c.curve.value1 << ") at " << c.time);
        EXPECT_FLOAT_EQ(c.curve.Evaluate(c.time), c.value);
    }
}

TEST(DateTimePickerCalendar, RowValuesWrapOnceForMonthsAndDaysAndBlankBeyondTheYears) {
    struct Case {
        int value, min, max;
        bool loop;
        int shown;
    };
    // A looping value is moved by one span at most: 0 becomes 12, 13 becomes 1 and -1 becomes 11,
    // but 25 becomes 13, which is still outside 1 to 12. Callers must not pass values more than
    // one span out. Without looping, a value outside the range becomes -1, the mark of a blank
    // row.
    const Case cases[] = {{0, 1, 12, true, 12},   {13, 1, 12, true, 1},   {-1, 1, 12, true, 11}, {25, 1, 12, true, 13},
                          {0, 1, 31, true, 31},   {32, 1, 31, true, 1},   {10000, 1, 9999, false, -1},
                          {0, 1, 9999, false, -1}, {9999, 1, 9999, false, 9999}, {1, 1, 9999, false, 1}};
    for (const Case& c : cases) EXPECT_EQ(DateTimeUnit::GetFormatValue(c.value, c.min, c.max, c.loop), c.shown) << c.value;
}

TEST_F(DateTimePickerTest, TheDefaultPickerBuildsRecycledRowsAroundTheCentre) {
    auto p = MakePicker();
    for (const auto& unit : {p->unitYear, p->unitMonth, p->unitDay}) {
        ASSERT_TRUE(unit);
        // A wheel 220 high, rows 40 high and 4 apart: ceil(440 / 40) + 2 rows, 6 above the centre.
        EXPECT_EQ(unit->rowsAbove(), 6u);
        // The count below includes the centre row: 6 above and 7 from the centre down make 13
        // rows, so rowsAbove() is also the index of the centre row in RowsTopToBottom().
        EXPECT_EQ(unit->rowsBelow(), 7u);
        // This is the wheel's full height of 220, and it is the distance at which the fading of
        // the rows reaches its end.
        EXPECT_EQ(unit->containerHalfHeight(), 220.0f);
        // Half a step: rows are 40 + 4 = 44 apart, so a row stays the centre row until it is more
        // than 22 away from the centre line.
        EXPECT_EQ(unit->centerThreholdY(), 22.0f);
        EXPECT_FALSE(unit->rowTemplate()->gameObject().activeSelf()) << "the row template is hidden";
        EXPECT_TRUE(unit->gameObject().GetComponent<engine::RectMask2D>()) << "each wheel is clipped";
        EXPECT_EQ(unit->CenterGrid()->y(), 0.0f);
    }
    p->SetDate(2024, 2, 29);
    // No frame has run since SetDate, so the rows must take their values within the call. The
    // seventh entry is the centre, 2024.
    EXPECT_EQ(Values(*p->unitYear), (std::vector<int>{2018, 2019, 2020, 2021, 2022, 2023, 2024, 2025, 2026, 2027, 2028, 2029, 2030}));
    // Thirteen rows over twelve months show August at both ends. The wrap from 12 to 1 falls above
    // the centre row, which holds 2.
    EXPECT_EQ(Values(*p->unitMonth), (std::vector<int>{8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(p->unitDay->CenterGrid()->text->text(), "29日");
    EXPECT_EQ(p->unitYear->CenterGrid()->text->text(), "2024年");
    for (const auto& unit : {p->unitYear, p->unitMonth, p->unitDay}) EXPECT_TRUE(Coherent(*unit));
}

TEST_F(DateTimePickerTest, SetDateFitsTheDayIntoItsMonth) {
    struct Case {
        int y, m, d;
        const char* settled;
        std::vector<int> dayEvents;
        int lastDay;
    };
    // The day wheel raises an event only when the day had to be lowered, so dayEvents is empty for
    // days that exist in their month. For 2023-2-31 the wheel starts on 31 and moves to 28, and 28
    // is the one value raised. The lowest and highest days of February, with and without a leap
    // year, are covered.
    const Case cases[] = {
        {2024, 2, 29, "2024-2-29", {}, 29}, {2023, 2, 31, "2023-2-28", {28}, 28}, {2024, 2, 31, "2024-2-29", {29}, 29},
        {2023, 4, 31, "2023-4-30", {30}, 30}, {2023, 1, 31, "2023-1-31", {}, 31},  {2023, 2, 28, "2023-2-28", {}, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        auto p = MakePicker();
        p->SetDate(c.y, c.m, c.d);
        // The limits are checked before any frame runs: SetDate sets them at once, while the
        // correction of the day itself needs the frames of Settle.
        EXPECT_EQ(p->unitDay->limitMinValue(), 1);
        EXPECT_EQ(p->unitDay->limitMaxValue(), c.lastDay);
        ASSERT_GT(Settle(*p), 0);
        EXPECT_EQ(Date(*p), c.settled);
        EXPECT_EQ(days.values, c.dayEvents);
        EXPECT_TRUE(years.values.empty());
        EXPECT_TRUE(months.values.empty());
        EXPECT_EQ(p->unitDay->currentValue(), p->day);
        EXPECT_EQ(p->unitDay->CenterGrid()->value(), p->day);
        EXPECT_EQ(p->unitDay->CenterGrid()->y(), 0.0f) << "the snap ends on the centre line";
        // A correction is reported once; a date set as it is, not at all.
        EXPECT_EQ(reports.dates, c.dayEvents.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.settled});
        // The old picker stays in the scene with its handlers bound to the shared spies, so it is
        // put away and the spies are emptied before the next case. The months spy needs no
        // clearing here, as this test expects it to stay empty.
        p->gameObject().SetActive(false);
        years.values.clear();
        days.values.clear();
        reports.dates.clear();
    }
}

TEST_F(DateTimePickerTest, TheSnapOfTheDayWheelTakesOneTenthOfASecond) {
    auto p = MakePicker();
    // February 2023 has no 31st, so the day wheel must go back three rows to 28. The snap has
    // already begun when SetDate returns, which is why it can be checked before the first frame.
    p->SetDate(2023, 2, 31);
    EXPECT_TRUE(p->unitDay->IsSnapping());
    // At 64 frames a second the 0.1 s tween ends in the 7th frame (0.109 s).
    EXPECT_EQ(Settle(*p), 7);
    EXPECT_EQ(days.values, std::vector<int>{28});
}

// Drags through the event system, then the settled date and the wheels' events.
TEST_F(DateTimePickerTest, DraggingTheWheelsChangesTheDate) {
    struct Case {
        const char* name;
        int y, m, d;
        ItemType wheel;
        float dy;
        const char* settled;
        std::vector<int> yearEvents, monthEvents, dayEvents;
    };
    const float step = 44.0f;
    // The extra 10 pixels are less than half a row (22), so the release snaps back to the full
    // rows: 3 * 44 + 10 = 142 pixels from January end on April. Wrapping the month leaves the year
    // alone, so November plus two rows is January of the same 2023. A drag of 400 pixels on the
    // year wheel would be about nine rows, but from 9998 it stops at 9999. A drag of 15 pixels is
    // under half a row and falls back.
    const Case cases[] = {
        {"January to April on the 31st", 2023, 1, 31, ItemType::Month, 3 * step + 10, "2023-4-30", {}, {4}, {30}},
        {"past December", 2023, 11, 15, ItemType::Month, 2 * step + 10, "2023-1-15", {}, {1}, {}},
        {"back past January", 2023, 2, 10, ItemType::Month, -2 * step - 10, "2023-12-10", {}, {12}, {}},
        {"a leap day into a common year", 2024, 2, 29, ItemType::Year, -step - 10, "2023-2-28", {2023}, {}, {28}},
        {"past the end of February", 2023, 2, 27, ItemType::Day, 2 * step + 10, "2023-2-28", {}, {}, {28}},
        {"up to 9999 and on", 9998, 6, 1, ItemType::Year, 400, "9999-6-1", {9999}, {}, {}},
        {"down to 1 and on", 2, 6, 1, ItemType::Year, -400, "1-6-1", {1}, {}, {}},
        {"a third of a row and back", 2023, 5, 10, ItemType::Day, 15, "2023-5-10", {}, {}, {}},
        {"exactly three rows", 2023, 5, 10, ItemType::Day, 3 * step, "2023-5-13", {}, {}, {13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = MakePicker();
        p->SetDate(c.y, c.m, c.d);
        ASSERT_GT(Settle(*p), 0);
        // The division is truncated so that each move is at least 11 pixels: 142 / 11 gives 12
        // moves of about 11.8 pixels, and 15 / 11 gives a single move of 15. More moves would make
        // each one smaller and could keep it below the drag threshold.
        const int moves = std::max(1, static_cast<int>(std::fabs(c.dy) / 11.0f));
        Drag(WheelX(c.wheel), c.dy, moves);
        ASSERT_GT(Settle(*p), 0);
        EXPECT_EQ(Date(*p), c.settled);
        EXPECT_EQ(years.values, c.yearEvents);
        EXPECT_EQ(months.values, c.monthEvents);
        EXPECT_EQ(days.values, c.dayEvents);
        for (const auto& unit : {p->unitYear, p->unitMonth, p->unitDay}) {
            EXPECT_EQ(unit->CenterGrid()->y(), 0.0f);
            EXPECT_TRUE(Coherent(*unit));
            EXPECT_FALSE(unit->IsFlinging()) << "a release after holding still snaps at once";
        }
        const bool changed = std::string(c.settled) != std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d);
        // One report is expected however many wheels moved. January to April on the 31st raises a
        // month event and then a day event for the 30th, yet the date is reported once, when it is
        // complete. A drag that falls back to the same date reports nothing.
        EXPECT_EQ(reports.dates, changed ? std::vector<std::string>{c.settled} : std::vector<std::string>{});
        p->gameObject().SetActive(false);
        years.values.clear();
        months.values.clear();
        days.values.clear();
        reports.dates.clear();
    }
}

TEST_F(DateTimePickerTest, TheMonthWheelShowsJanuaryOnBelowDecember) {
    auto p = MakePicker();
    p->SetDate(2023, 12, 1);
    ASSERT_GT(Settle(*p), 0);
    const auto rows = p->unitMonth->RowsTopToBottom();
    // The number of rows above the centre is the index of the centre row, so centre + 1 is the row
    // just below it.
    const std::size_t centre = p->unitMonth->rowsAbove();
    EXPECT_EQ(rows[centre]->text->text(), "12月");
    EXPECT_EQ(rows[centre + 1]->text->text(), "1月");
    EXPECT_EQ(rows[centre + 2]->text->text(), "2月");
    EXPECT_EQ(rows[centre - 1]->text->text(), "11月");
    // Scrolled by two and a half rows the recycled rows go on counting.
    p->unitMonth->ScrollGrids(110.0f);
    // 110 is exactly 2.5 steps of 44. Two rows pass the centre, from 12 over 1 to 2, and the
    // remaining 22 equals the centre threshold, so the row of 2 is still the centre row.
    EXPECT_EQ(p->unitMonth->CenterGrid()->value(), 2);
    EXPECT_TRUE(Coherent(*p->unitMonth));
}

TEST_F(DateTimePickerTest, TheYearWheelShowsBlankRowsPast9999AndSpringsBack) {
    auto p = MakePicker();
    p->SetDate(9998, 6, 1);
    ASSERT_GT(Settle(*p), 0);
    DateTimeUnit& unit = *p->unitYear;
    // One row leads to 9999, and the rest of the 600 pixels pulls against the end of the range.
    // The pointer stays down so that the overshoot can be looked at before the wheel springs back.
    Drag(WheelX(ItemType::Year), 600, 30, 8, /*lift=*/false);
    EXPECT_EQ(unit.CenterGrid()->value(), 9999);
    // The centre row may stop within half a step of the wheel's height, so between 198 and 242
    // above the centre line. It does not follow the finger over the whole 600 pixels.
    EXPECT_GT(unit.CenterGrid()->y(), unit.containerHalfHeight() - unit.step() / 2) << "pulled up to the wheel's height";
    EXPECT_LE(unit.CenterGrid()->y(), unit.containerHalfHeight() + unit.step() / 2) << "and no further";
    const auto rows = unit.RowsTopToBottom();
    // Every row below the centre one would hold a year past 9999, so each must be blank in both
    // value and text.
    for (std::size_t i = unit.rowsAbove() + 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->value(), -1);
        EXPECT_EQ(rows[i]->text->text(), "");
    }
    // The release is at the point of the last move, 360 + 600 = 960, so it adds no movement of its
    // own. After the hold it starts a snap and not a fling.
    es->PointerUp(0, {WheelX(ItemType::Year), 960.0f});
    EXPECT_TRUE(unit.IsSnapping());
    ASSERT_GT(Settle(*p), 0);
    EXPECT_EQ(unit.CenterGrid()->y(), 0.0f);
    EXPECT_EQ(p->year, 9999);
    EXPECT_EQ(years.values, std::vector<int>{9999});
    EXPECT_TRUE(Coherent(unit));
}

// The rows follow the finger: a drag of three rows' height on the screen turns the wheel by three
// rows, on a screen twice the design size and on a picker drawn at half its size.
TEST_F(DateTimePickerTest, TheRowsFollowTheFingerAtAnyScaleOfTheCanvasOrThePicker) {
    struct Case {
        const char* name;
        int width, height;
        float canvasScale, pickerScale;
    };
    const Case cases[] = {
        {"the design size", 1280, 720, 1.0f, 1.0f},
        {"a screen twice the design size", 2560, 1440, 2.0f, 1.0f},
        {"a picker drawn at half its size", 1280, 720, 1.0f, 0.5f},
        {"both", 2560, 1440, 2.0f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resolution and scale are set and the canvases updated before the picker is built, so
        // that its wheels already stand where the pointer will press.
        engine::Screen::SetResolution(c.width, c.height);
        canvas->GetComponent<engine::Canvas>()->SetScaleFactor(c.canvasScale);
        engine::Canvas::ForceUpdateCanvases();
        auto p = MakePicker();
        p->transform().SetLocalScale({c.pickerScale, c.pickerScale, 1.0f});
        p->SetDate(2023, 5, 10);
        ASSERT_GT(Settle(*p), 0);
        // Both scales multiply: with a canvas scale of 2 and a picker scale of 0.8, one unit of
        // the wheel covers 1.6 pixels. The press point and the drag length are converted by this
        // factor.
        const float pixelsPerUnit = c.canvasScale * c.pickerScale;
        Vector2 at{c.width / 2.0f + 140.0f * pixelsPerUnit, c.height / 2.0f};  // the day wheel
        // Three rows and 4 units more make 136 units: 136 pixels at the design size, 272 on the
        // doubled screen and 68 on the half-size picker. Any turn between 110 and 154 units
        // settles on three rows, so the few pixels before the drag is recognised do not change the
        // result. A wheel that took pixels for units would miss it on the scaled cases.
        const float rows = 3.0f * 44.0f * pixelsPerUnit + 4.0f * pixelsPerUnit;
        es->PointerDown(0, at);
        for (int i = 0; i < 24; ++i) {
            at.y += rows / 24.0f;
            es->PointerMove(0, at);
            player.RunFrame();
        }
        for (int i = 0; i < 8; ++i) player.RunFrame();
        es->PointerUp(0, at);
        ASSERT_GT(Settle(*p), 0);
        EXPECT_EQ(Date(*p), "2023-5-13");
        // The picker is put away so that the next case's picker, placed at the centre too, is the
        // one under the pointer, and the spies start empty.
        p->gameObject().SetActive(false);
        reports.dates.clear();
        days.values.clear();
    }
}

TEST_F(DateTimePickerTest, ADragThatBeginsDuringASnapCancelsItsEvent) {
    auto p = MakePicker();
    p->SetDate(2023, 5, 10);
    ASSERT_GT(Settle(*p), 0);
    DateTimeUnit& unit = *p->unitDay;
    // One row and a bit up, released: the snap towards 11 starts.
    Vector2 at = Drag(WheelX(ItemType::Day), 54, 4);
    ASSERT_TRUE(unit.IsSnapping());
    player.RunFrame();
    ASSERT_TRUE(unit.IsSnapping());
    // A new drag two frames into the snap: it stops, without its end.
    es->PointerDown(1, at);
    // A press alone is not yet a drag. This single move of 11 pixels passes the drag threshold,
    // and the snap must be gone right after it, with no frame in between.
    at.y += 11;
    es->PointerMove(1, at);
    EXPECT_FALSE(unit.IsSnapping());
    EXPECT_TRUE(unit.IsDragging());
    // Twenty frames are well over the seven that a whole snap takes, so a snap that had only been
    // hidden would have ended by now and raised its event.
    for (int i = 0; i < 20; ++i) player.RunFrame();
    EXPECT_TRUE(days.values.empty()) << "the killed snap raised no event";
    // Back down by as much as the first drag moved, released: the wheel settles on 10 again.
    for (int i = 0; i < 6; ++i) {
        // 65 pixels are the 54 of the first drag and the 11 of the second, so the pointer returns
        // to where it started. Each of the six moves is about 10.8 pixels.
        at.y -= 65.0f / 6.0f;
        es->PointerMove(1, at);
        player.RunFrame();
    }
    for (int i = 0; i < 8; ++i) player.RunFrame();
    es->PointerUp(1, at);
    ASSERT_GT(Settle(*p), 0);
    EXPECT_EQ(unit.CenterGrid()->value(), 10);
    EXPECT_TRUE(days.values.empty()) << "the value did not change: no event";
    EXPECT_TRUE(reports.dates.empty());
    EXPECT_EQ(p->day, 10);
}

TEST_F(DateTimePickerTest, RowsFadeWithTheirDistanceFromTheCentreLine) {
    auto p = MakePicker();
    // The curve is read at 1 at the centre line and at 0 at the wheel's height, so the centre row
    // takes 0.9 and the far rows 0.2. These differ from each other and from 1, so a curve that was
    // not applied, or applied the wrong way round, would show.
    p->SetColorCurve(AnimationCurve{0.0f, 0.2f, 1.0f, 0.9f});
    DateTimeUnit& unit = *p->unitMonth;
    const float templateAlpha = unit.rowTemplate()->color().a;
    const float h = unit.containerHalfHeight();
    struct Case {
        float dy;
        float alpha;
    };
    // The distance counts without its sign, and beyond the wheel's height the curve holds its end
    // value. At half the height the easing is at its midpoint: 0.2 + 0.7 * 0.5 = 0.55. The result
    // multiplies the template's own alpha and leaves its colour as it is.
    const Case cases[] = {{0.0f, 0.9f}, {h, 0.2f}, {-h, 0.2f}, {2 * h, 0.2f}, {h / 2, 0.55f}, {-h / 2, 0.55f}};
    for (const Case& c : cases) {
        const engine::Color col = unit.GetTextColor(c.dy);
        EXPECT_NEAR(col.a, templateAlpha * c.alpha, 1e-5f) << c.dy;
        EXPECT_EQ(col.r, unit.rowTemplate()->color().r);
    }
    // The rows as they stand: the centre one, and the ones at the wheel's height above and below.
    for (const auto* g : unit.RowsTopToBottom()) {
        if (g->y() == 0.0f) {
            EXPECT_NEAR(g->text->color().a, templateAlpha * 0.9f, 1e-5f);
        }
        // With rows 44 apart, the ones at 220 and 264 from the centre line fall in here, and both
        // must have the faintest alpha.
        if (std::fabs(g->y()) >= h) {
            EXPECT_NEAR(g->text->color().a, templateAlpha * 0.2f, 1e-5f) << g->y();
        }
    }
    // Moving rows are recoloured where they go.
    unit.ScrollGrids(h / 2);
    for (const auto* g : unit.RowsTopToBottom())
        EXPECT_NEAR(g->text->color().a, unit.GetTextColor(g->y()).a, 1e-6f) << g->y();
}

TEST_F(DateTimePickerTest, AFastReleaseFlingsOnAndEndsOnARow) {
    auto p = MakePicker();
    p->SetDate(2023, 6, 1);
    ASSERT_GT(Settle(*p), 0);
    DateTimeUnit& unit = *p->unitYear;
    // Three frames of 30 pixels (1,920 pixels a second, about 44 rows), released at once.
    Drag(WheelX(ItemType::Year), 90, 3, /*hold=*/0);
    ASSERT_TRUE(unit.IsFlinging());
    // The release is faster than the wheel allows, so the speed starts exactly at the cap:
    // FlingMaxRows rows a second, in the wheel's own units.
    EXPECT_FLOAT_EQ(unit.flingSpeed(), DateTimeUnit::FlingMaxRows * unit.step()) << "capped";
    EXPECT_FALSE(unit.IsSnapping());
    const int dragged = unit.CenterGrid()->value();
    // The 90 pixels of the drag are two rows and 2 pixels, so the wheel stands at 2025 before the
    // fling takes it further.
    EXPECT_EQ(dragged, 2025);
    int frames = 0;
    float lastSpeed = unit.flingSpeed();
    // The limit of 400 frames keeps a fling that never ended from hanging the test. In the frame
    // where the fling stops the speed is no longer compared, since the snap has taken over or the
    // wheel is at rest.
    while (unit.IsFlinging() && frames < 400) {
        player.RunFrame();
        ++frames;
        if (unit.IsFlinging()) {
            EXPECT_LT(unit.flingSpeed(), lastSpeed) << "it slows down";
            lastSpeed = unit.flingSpeed();
        }
    }
    EXPECT_GT(frames, 10);
    ASSERT_GT(Settle(*p), 0);
    EXPECT_EQ(unit.CenterGrid()->y(), 0.0f) << "it ends on a row";
    EXPECT_GT(p->year, dragged + 10) << "the fling carried it on";
    // Many years pass the centre on the way, but they are not raised one by one; a listener hears
    // only the year the wheel ends on.
    EXPECT_EQ(years.values, std::vector<int>{p->year}) << "one event, at the end";
    EXPECT_EQ(reports.dates, std::vector<std::string>{Date(*p)});
    EXPECT_TRUE(Coherent(unit));
}

TEST_F(DateTimePickerTest, AFlingStopsAtTheEndOfTheYearsAndAPressCatchesIt) {
    auto p = MakePicker();
    p->SetDate(9990, 6, 1);
    ASSERT_GT(Settle(*p), 0);
    // The same drag from 2023 carries the wheel more than ten years past the drag, while from 9990
    // only nine are left, so this fling must run into the end of the range.
    Drag(WheelX(ItemType::Year), 90, 3, 0);
    ASSERT_TRUE(p->unitYear->IsFlinging());
    ASSERT_GT(Settle(*p), 0);
    EXPECT_EQ(p->year, 9999);
    EXPECT_EQ(p->unitYear->CenterGrid()->y(), 0.0f);
    EXPECT_EQ(years.values, std::vector<int>{9999});

    // A fling on the month wheel, caught by a press two frames later: it stops there, and the
    // release snaps onto the nearest row.
    Drag(WheelX(ItemType::Month), -90, 3, 0);
    ASSERT_TRUE(p->unitMonth->IsFlinging());
    player.RunFrame();
    player.RunFrame();
    // The press alone ends the fling, with no move after it. The value under the centre line is
    // read right away and must be the one the wheel settles on after the release.
    es->PointerDown(0, {WheelX(ItemType::Month), 360.0f});
    EXPECT_FALSE(p->unitMonth->IsFlinging());
    const int caught = p->unitMonth->CenterGrid()->value();
    for (int i = 0; i < 5; ++i) player.RunFrame();
    EXPECT_FALSE(p->unitMonth->IsSnapping()) << "held: nothing moves";
    es->PointerUp(0, {WheelX(ItemType::Month), 360.0f});
    ASSERT_GT(Settle(*p), 0);
    EXPECT_EQ(p->month, caught);
    EXPECT_EQ(p->unitMonth->CenterGrid()->y(), 0.0f);
}

TEST_F(DateTimePickerTest, ASingleMovementLongerThanTheWheelKeepsTheWheelWhole) {
    auto p = MakePicker();
    p->SetDate(5000, 6, 15);
    ASSERT_GT(Settle(*p), 0);
    struct Case {
        ItemType wheel;
        float delta;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The cases run one after another on the same picker, so each starts from the position the
    // last one left. 221 is just over the wheel's height of 220 and 440 is twice that. An infinite
    // or NaN movement has no place to lead to and must leave the centre value as it was, or the
    // rows' positions would become NaN too.
    const Case cases[] = {{ItemType::Year, 1e9f},  {ItemType::Year, -1e9f},  {ItemType::Month, 5000.0f}, {ItemType::Month, -5000.0f},
                          {ItemType::Day, 221.0f}, {ItemType::Day, -221.0f}, {ItemType::Day, inf},        {ItemType::Day, std::nanf("")},
                          {ItemType::Year, 440.0f}};
    for (const Case& c : cases) {
        DateTimeUnit& unit = *(c.wheel == ItemType::Year ? p->unitYear : (c.wheel == ItemType::Month ? p->unitMonth : p->unitDay));
        const int before = unit.CenterGrid()->value();
        unit.ScrollGrids(c.delta);
        EXPECT_TRUE(Coherent(unit)) << c.delta;
        // However long the movement, the row nearest to the centre line must have become the
        // centre row, so it lies at most half a step, 22, away from it.
        EXPECT_LE(std::fabs(unit.CenterGrid()->y()), unit.centerThreholdY()) << c.delta;
        if (!std::isfinite(c.delta)) {
            EXPECT_EQ(unit.CenterGrid()->value(), before) << "ignored";
        }
    }
    // ScrollGrids moves the rows without settling them, so the wheels can stand between rows here.
    // AutoScrollToCenter starts the snap that brings each one to rest on a value.
    for (const auto& unit : {p->unitYear, p->unitMonth, p->unitDay}) unit->AutoScrollToCenter();
    ASSERT_GT(Settle(*p), 0);
    // Through the event system: a drag step of 2,000 pixels moves the day wheel by the
    // wheel's height (5 rows), and the release settles on a row.
    Vector2 at{WheelX(ItemType::Day), 100.0f};
    es->PointerDown(0, at);
    es->PointerMove(0, {at.x, at.y + 2000.0f});
    EXPECT_TRUE(Coherent(*p->unitDay));
    es->PointerUp(0, {at.x, at.y + 2000.0f});
    ASSERT_GT(Settle(*p), 0);
    // At rest three things must agree for each wheel: a row exactly on the centre line, that row's
    // value, and the wheel's current value. The picker's year and day are then compared with the
    // wheels.
    for (const auto& unit : {p->unitYear, p->unitMonth, p->unitDay}) {
        EXPECT_EQ(unit->CenterGrid()->y(), 0.0f);
        EXPECT_EQ(unit->CenterGrid()->value(), unit->currentValue());
        EXPECT_TRUE(Coherent(*unit));
    }
    EXPECT_EQ(p->year, p->unitYear->currentValue());
    EXPECT_EQ(p->day, p->unitDay->currentValue());
}

TEST_F(DateTimePickerTest, AWheelWithNoRowInRangeStillSettlesOnAValueInIt) {
    // A short day wheel: four rows (29, 30 above; 31, 1 from the centre down).
    auto wheel = scene.CreateUIObject("Short", canvas);
    wheel->rectTransform()->SetSizeDelta({100, 40});
    auto row = scene.CreateUIObject("Text", wheel);
    row->rectTransform()->SetSizeDelta({100, 40});
    row->AddComponent<engine::Text>();
    auto unit = wheel->AddComponent<DateTimeUnit>();
    unit->itemType = ItemType::Day;
    ValueSpy spy;
    unit->eventValueChenged.Add(spy.handler());
    // No picker owns this wheel, so the test calls Init itself, after the row template and the
    // item type are in place.
    unit->Init();
    // Wheel and row are both 40 high, so the count is ceil(80 / 40) + 2 = 4. With so few rows a
    // range of days can easily lie outside what the wheel shows.
    ASSERT_EQ(unit->rowsAbove() + unit->rowsBelow(), 4u);

    unit->SetLimitRange(10, 12);
    unit->ResetCurrentValue(31);
    // The rows show 29, 30, 31 and 1, and none of them is in 10 to 12, so there is no row to
    // scroll to. The wheel jumps to 12, the bound nearest to 31, and raises it at once; no frame
    // is run here.
    EXPECT_EQ(unit->CenterGrid()->value(), 12) << "the nearest value in range";
    EXPECT_EQ(unit->currentValue(), 12);
    EXPECT_EQ(spy.values, std::vector<int>{12});
    EXPECT_TRUE(log.ContainsText("no row in view holds a value in 10 … 12"));
    EXPECT_TRUE(Coherent(*unit));

    // A range with nothing in it: a warning, and the centre stays.
    unit->SetLimitRange(20, 10);
    unit->ResetCurrentValue(5);
    EXPECT_EQ(unit->CenterGrid()->value(), 5);
    EXPECT_TRUE(log.ContainsText("no value can settle"));

    // A raw value the rows wrap settles on what they show.
    unit->SetLimitRange(-1, -1);
    unit->ResetCurrentValue(40);
    // The day wheel wraps at 31, so 40 is shown as 40 - 31 = 9. The current value must be that 9
    // and not the raw 40, or it would disagree with the row on the centre line.
    EXPECT_EQ(unit->CenterGrid()->value(), 9);
    EXPECT_EQ(unit->currentValue(), 9);
}

TEST_F(DateTimePickerTest, AnOutOfRangeDateFailsAndLeavesTheWheels) {
    auto p = MakePicker();
    p->SetDate(2023, 5, 10);
    ASSERT_GT(Settle(*p), 0);
    struct Case {
        int y, m, d;
        const char* message;
    };
    const Case cases[] = {{2023, 13, 1, "the month 13 is not in 1 … 12"},
                          {2023, 0, 1, "the month 0 is not in 1 … 12"},
                          {10000, 1, 1, "the year 10000 is not in 1 … 9999"},
                          {0, 1, 1, "the year 0 is not in 1 … 9999"},
                          {2023, 1, 32, "the day 32 is not in 1 … 31"},
                          {2023, 1, 0, "the day 0 is not in 1 … 31"}};
    for (const Case& c : cases) {
        // The exception is caught by hand so that its message can be checked as well: it has to
        // name the bad part of the date and the range it should be in.
        try {
            p->SetDate(c.y, c.m, c.d);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const engine::ArgumentOutOfRangeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(Date(*p), std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d)) << "the fields hold it";
        // The wheels keep 2023-5-10 through all the cases, since a refused date must not turn some
        // of them and leave the others. The upper limit of the day stays 31, that of May.
        EXPECT_EQ(p->unitYear->currentValue(), 2023);
        EXPECT_EQ(p->unitMonth->currentValue(), 5);
        EXPECT_EQ(p->unitDay->currentValue(), 10);
        EXPECT_EQ(p->unitDay->limitMaxValue(), 31);
    }
    // None of the refused dates may have started a snap that shows up only in later frames, so the
    // picker is run on before the day events are checked.
    EXPECT_GT(Settle(*p), 0);
    EXPECT_TRUE(days.values.empty());
}

// A date refused by SetDate is held in the fields (the caller sees what it passed), but it is no
// date of the calendar: a wheel that settles afterwards makes the fields the date the wheels
// show again, and only that date is reported.
TEST_F(DateTimePickerTest, ADateRefusedBySetDateIsNeverReportedAsTheChosenDate) {
    struct Case {
        const char* name;
        int y, m, d;                 // refused
        bool dragYearOneRowUp;       // the child turns the year wheel afterwards
        const char* settled;
    };
    const float step = 44.0f;
    const Case cases[] = {
        {"the day correction of an earlier SetDate ends after a refused month", 2024, 13, 1, false, "2023-2-28"},
        {"the year wheel turned after a refused year", 0, 5, 10, true, "2024-2-28"},
        {"the year wheel turned after a refused day", 2023, 1, 32, true, "2024-2-28"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = MakePicker();
        p->SetDate(2023, 2, 29);  // snaps to the 28th
        // In these cases the correction from the 29th to the 28th is allowed to end first and its
        // report is dropped, so the only report left to see is the one from the turned wheel. In
        // the other case the snap must still be running when the bad date is refused, so nothing
        // is settled here.
        if (c.dragYearOneRowUp) {
            ASSERT_GT(Settle(*p), 0);
            reports.dates.clear();
        }
        EXPECT_THROW(p->SetDate(c.y, c.m, c.d), engine::ArgumentOutOfRangeError);
        // 54 pixels are one row and 10 more, so the year goes from the 2023 that the wheel shows
        // to 2024, whatever year the refused date left in the field.
        if (c.dragYearOneRowUp) Drag(WheelX(ItemType::Year), step + 10, 5);
        ASSERT_GT(Settle(*p), 0);
        EXPECT_EQ(Date(*p), c.settled);
        EXPECT_EQ(reports.dates, std::vector<std::string>{c.settled});
        for (const auto& l : log.Lines()) EXPECT_EQ(l.text.find("is not a month of the calendar"), std::string::npos) << l.text;
        p->gameObject().SetActive(false);
        reports.dates.clear();
    }
}

TEST_F(DateTimePickerTest, APickerMissingAWheelWarnsOnceAndWorksWithTheOthers) {
    auto root = scene.CreateUIObject("Birthday", canvas);
    // The root stays inactive while it is built. The picker looks for its wheels when it becomes
    // active, so the wrong path and the item types must be set before that.
    root->SetActive(false);
    for (auto [name, type] : {std::pair{"Year", ItemType::Year}, {"Month", ItemType::Month}}) {
        auto wheel = scene.CreateUIObject(name, root);
        wheel->rectTransform()->SetSizeDelta({120, 200});
        wheel->AddComponent<DateTimeUnit>()->itemType = type;
        auto row = scene.CreateUIObject("Text", wheel);
        row->rectTransform()->SetSizeDelta({120, 40});
        row->AddComponent<engine::Text>();
    }
    // A third wheel node without its row template.
    auto bare = scene.CreateUIObject("Day", root);
    bare->rectTransform()->SetSizeDelta({120, 200});
    auto dayUnit = bare->AddComponent<DateTimeUnit>();
    dayUnit->itemType = ItemType::Day;
    dayUnit->desc = "日";
    auto picker = root->AddComponent<DateTimePicker>();
    picker->unitMonthPath = "Months";  // named wrongly
    root->SetActive(true);

    // The warnings that name this picker are counted, not just searched for: a missing wheel must
    // be told once and not on every later use of it. The wheel without a row template has a
    // message of its own.
    int warnings = 0;
    for (const auto& l : log.Lines())
        if (l.type == engine::LogType::Warning && l.text.find("DateTimePicker \"Birthday\"") != std::string::npos) {
            ++warnings;
            EXPECT_NE(l.text.find("\"Months\" (unitMonth)"), std::string::npos) << l.text;
        }
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(log.ContainsText("DateTimeUnit \"Day\": the row template (a Text on the wheel's first child) is missing"));
    EXPECT_FALSE(picker->unitMonth);
    ASSERT_TRUE(picker->unitDay);
    EXPECT_GT(picker->unitDay->rowsBelow(), 1u) << "the stand-in rows are there";

    // Without a month wheel the month comes from the date that was set, so the day is still
    // limited to the 28 days of February 2023.
    picker->SetDate(2023, 2, 31);
    ASSERT_GT(Settle(*picker), 0);
    EXPECT_EQ(Date(*picker), "2023-2-28");
    EXPECT_EQ(picker->unitDay->CenterGrid()->text->text(), "28日");
    EXPECT_EQ(picker->unitYear->CenterGrid()->value(), 2023);
    // A wheel put in later joins: its rows, the curves and the picker's subscription.
    picker->SetUnit(ItemType::Month, Ref<DateTimeUnit>(root->Find("Month")->GetComponent<DateTimeUnit>()));
    picker->SetDate(2024, 3, 5);
    // This turns the month wheel back by one row, from March to February, and AutoScrollToCenter
    // lets it settle. The date follows only if the picker has subscribed to the wheel that was put
    // in later. The 5th exists in both months, so the day stays.
    picker->unitMonth->ScrollGrids(-44.0f);
    picker->unitMonth->AutoScrollToCenter();
    ASSERT_GT(Settle(*picker), 0);
    EXPECT_EQ(Date(*picker), "2024-2-5");
}

TEST_F(DateTimePickerTest, TheWidgetTemplateMakesTheSamePickerAsCreate) {
    // The engine's and the shell's component kinds are registered before the template is parsed
    // and instantiated, so that the names in it can be turned into components.
    engine::ui::RegisterTemplateComponents();
    Framework::RegisterUIComponentKinds();
    std::ifstream in(std::string(QB_SOURCE_DIR) + "/demo/content/Assets/Tovik/Res/UI/Widgets/DateTimePicker.prefab");
    ASSERT_TRUE(in) << "the widget template is in the demo's content";
    // The extra parentheses around the first argument are needed: without them the line could be
    // read as the declaration of a function, not of a string.
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto tpl = engine::ObjectTemplate::Parse(json, "DateTimePicker");
    auto fromTemplate = tpl->Instantiate(canvas);
    auto picker = fromTemplate->GetComponent<DateTimePicker>();
    ASSERT_TRUE(picker);
    auto made = DateTimePicker::Create(T(canvas));
    // The empty path stands for the root itself, which is taken directly below instead of being
    // searched for. The other paths are the nodes whose size and position must match between the
    // template and Create.
    for (const char* path : {"", "Band", "Year", "Month", "Day", "Year/Text", "Month/Text", "Day/Text"}) {
        auto a = *path ? fromTemplate->Find(path) : fromTemplate;
        auto b = *path ? made->gameObject().Find(path) : Ref<SceneObject>(&made->gameObject());
        ASSERT_TRUE(a) << path;
        ASSERT_TRUE(b) << path;
        EXPECT_EQ(a->rectTransform()->sizeDelta(), b->rectTransform()->sizeDelta()) << path;
        EXPECT_EQ(a->rectTransform()->anchoredPosition(), b->rectTransform()->anchoredPosition()) << path;
    }
    for (ItemType t : {ItemType::Year, ItemType::Month, ItemType::Day}) {
        const auto& u = t == ItemType::Year ? picker->unitYear : (t == ItemType::Month ? picker->unitMonth : picker->unitDay);
        const auto& v = t == ItemType::Year ? made->unitYear : (t == ItemType::Month ? made->unitMonth : made->unitDay);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->itemType, t);
        EXPECT_EQ(u->spacing, v->spacing);
        EXPECT_EQ(u->desc, v->desc);
        EXPECT_EQ(u->rowsAbove(), v->rowsAbove());
        EXPECT_TRUE(u->gameObject().GetComponent<engine::RectMask2D>());
        EXPECT_EQ(u->rowTemplate()->fontSize(), v->rowTemplate()->fontSize());
        EXPECT_EQ(u->rowTemplate()->color(), v->rowTemplate()->color());
    }
    EXPECT_EQ(picker->colorCurve.value0, made->colorCurve.value0);
    EXPECT_EQ(picker->colorCurve.time0, made->colorCurve.time0);
    picker->SetDate(2024, 2, 29);
    ASSERT_GT(Settle(*picker), 0);
    EXPECT_EQ(picker->unitMonth->CenterGrid()->text->text(), "2月");
    // Both pickers were made with all their parts, so no warning may have been logged by either
    // during the whole test.
    for (const auto& line : log.Lines()) EXPECT_NE(line.type, engine::LogType::Warning) << line.text;
}

TEST_F(DateTimePickerTest, APickerWithoutADateShowsTodayFromItsFirstFrame) {
    // The picker is made directly and not by MakePicker, as no events are watched here. A year of
    // 0 means that no date has been given yet; the first frame fills it in.
    auto p = DateTimePicker::Create(T(canvas));
    EXPECT_EQ(p->year, 0);
    player.RunFrame();
    // Today depends on the clock of the machine, so only ranges are checked, and the wheels are
    // compared with the fields and not with fixed numbers.
    EXPECT_GE(p->year, 1970);
    EXPECT_TRUE(p->month >= 1 && p->month <= 12) << p->month;
    EXPECT_TRUE(p->day >= 1 && p->day <= DateTimePicker::DaysInMonth(p->year, p->month)) << p->day;
    EXPECT_EQ(p->unitMonth->CenterGrid()->value(), p->month);
    EXPECT_EQ(p->unitDay->CenterGrid()->value(), p->day);
    EXPECT_EQ(p->unitYear->CenterGrid()->value(), p->year);
    // A date given before the first frame stands.
    auto q = DateTimePicker::Create(T(canvas));
    // The date is set before the picker's first frame, so the step that fills in today must see
    // that there is a date already and leave it alone.
    q->SetDate(1999, 12, 31);
    player.RunFrame();
    EXPECT_EQ(Date(*q), "1999-12-31");
}

TEST_F(DateTimePickerTest, APickerPutAwayOrDestroyedMidMotionLeavesNothingRunning) {
    auto p = MakePicker();
    p->SetDate(2023, 5, 10);
    ASSERT_GT(Settle(*p), 0);
    // Put away while a finger holds the day wheel 70 pixels up (nearer 12 than 11): it settles as
    // after a slow release, and the finger's later moves and release reach nothing.
    Vector2 at = Drag(WheelX(ItemType::Day), 70, 7, 2, /*lift=*/false);
    ASSERT_TRUE(p->unitDay->IsDragging());
    p->gameObject().SetActive(false);
    EXPECT_FALSE(p->unitDay->IsDragging());
    // Ten frames are more than the seven a snap needs, and they run while the picker is inactive:
    // settling must not wait until it is shown again. 70 pixels are 26 past the first row, over
    // half a step, so the wheel ends on 12.
    for (int i = 0; i < 10; ++i) player.RunFrame();
    EXPECT_TRUE(p->unitDay->IsIdle());
    EXPECT_EQ(p->unitDay->CenterGrid()->y(), 0.0f);
    EXPECT_EQ(p->day, 12);
    // Pointer 0 is still down for the event system. Its late move and release must not reach the
    // wheel that was put away, and they leave the pointer free for the drag further down.
    es->PointerMove(0, {at.x, at.y + 100.0f});
    es->PointerUp(0, {at.x, at.y + 100.0f});
    p->gameObject().SetActive(true);
    player.RunFrame();
    EXPECT_EQ(p->unitDay->CenterGrid()->value(), 12);

    // Destroyed during a snap and during a fling: the tweens stop with it, nothing is raised.
    p->SetDate(2023, 2, 31);
    ASSERT_TRUE(p->unitDay->IsSnapping());
    // The drag takes three frames and the day snap needs seven, so the snap is still running when
    // the fling starts, and the picker is destroyed with both in motion.
    Drag(WheelX(ItemType::Year), 90, 3, 0);
    ASSERT_TRUE(p->unitYear->IsFlinging());
    days.values.clear();
    years.values.clear();
    reports.dates.clear();
    engine::Scene::Destroy(Ref<SceneObject>(&p->gameObject()));
    // Twenty frames would have been enough for the day snap to end and raise its event. Nothing
    // may be raised, no tween may be left playing, and the reference to the destroyed picker must
    // read as empty.
    for (int i = 0; i < 20; ++i) player.RunFrame();
    EXPECT_FALSE(p);
    EXPECT_EQ(engine::Tweens::PlayingCount(), 0);
    EXPECT_TRUE(days.values.empty());
    EXPECT_TRUE(years.values.empty());
    EXPECT_TRUE(reports.dates.empty());
}

// ---- scripts ----

class DateTimePickerScriptTest : public DateTimePickerTest {
protected:
    // The base class builds the scene first, because the canvas handed to the scripts comes from
    // it. The bindings follow, so that the canvas can be pushed as a bound object; lua_setglobal
    // then takes it off the stack again.
    void SetUp() override {
        DateTimePickerTest::SetUp();
        engine::BindScene(lua);
        engine::ui::BindUI(lua);
        Framework::BindUI(lua);
        engine::script::Push(lua.L(), T(canvas));
        lua_setglobal(lua.L(), "canvas");
    }
    void Run(const std::string& code) { lua.DoString(code, "=test"); }
    std::string Eval(const std::string& expr) { return testsupport::LuaEval(lua, expr); }

    // TearDown clears the scene while this state still exists, so pickers that hold script
    // listeners are gone before the state is closed.
    engine::script::LuaState lua;
};

TEST_F(DateTimePickerScriptTest, ScriptsSetAndReadTheDateAndHearItsChanges) {
    Run(R"(
        picker = Framework.DateTimePicker.Create(canvas)
        heard = {}
        lesson = { name = "birthday" }
        function lesson.OnDate(self, y, m, d) heard[#heard + 1] = self.name .. ":" .. y .. "-" .. m .. "-" .. d end
        picker:AddDateChangedListener(lesson.OnDate, lesson)
        picker:SetDate(2023, 2, 31)
    )");
    // Right after SetDate the script reads back the day it passed, 31. The 28 appears only once
    // the wheel has snapped and the date has been reported.
    EXPECT_EQ(Eval("picker.year .. '-' .. picker.month .. '-' .. picker.day"), "2023-2-31");
    auto p = scene.Find("Canvas/DateTimePicker")->GetComponent<DateTimePicker>();
    ASSERT_TRUE(p);
    ASSERT_GT(Settle(*p), 0);
    EXPECT_EQ(Eval("picker.day"), "28");
    // The listener is called with the object it was added with as its first argument, so self.name
    // is found, and then with year, month and day. It hears only the corrected date, once.
    EXPECT_EQ(Eval("table.concat(heard, ',')"), "birthday:2023-2-28");
    EXPECT_EQ(Eval("Framework.DateTimePicker.Get(picker.gameObject.transform) == picker"), "true");
    EXPECT_EQ(Eval("picker.unitDay.currentValue"), "28");
    EXPECT_EQ(Eval("picker.unitYear.itemType == Framework.ItemType.Year"), "true");
    EXPECT_EQ(Eval("picker.unitMonth.desc"), "月");

    // The curves cross as Engine.AnimationCurve; a new one recolours the rows.
    Run("local c = picker.colorCurve; c.value0 = 0.5; c.time0 = 0; picker.colorCurve = c");
    EXPECT_EQ(p->colorCurve.value0, 0.5f);
    // The top row is 264 above the centre line, beyond the wheel's height of 220, so it takes the
    // curve's value at time 0, the new 0.5. No frame is run: assigning the curve recolours the
    // rows at once.
    EXPECT_NEAR(p->unitYear->RowsTopToBottom().front()->text->color().a, 0.5f, 1e-4f);
    EXPECT_EQ(Eval("Engine.AnimationCurve(0, 0, 1, 2):Evaluate(0.5)"), "1");
    Run("picker.scaleCurve = Engine.AnimationCurve(0, 1, 1, 1.2)");
    EXPECT_EQ(p->scaleCurve.value1, 1.2f);

    // Writing a field changes the field only.
    Run("picker.year = 1980");
    EXPECT_EQ(p->year, 1980);
    // The wheel still holds 2023, since a script that wants to turn the wheels has to call
    // SetDate. Assigning a wheel to itself must not disturb its value either.
    EXPECT_EQ(p->unitYear->currentValue(), 2023);
    Run("picker.unitDay = picker.unitDay");
    EXPECT_EQ(Eval("picker.unitDay.currentValue"), "28");

    // Removed: not called again.
    Run("picker:RemoveDateChangedListener(lesson.OnDate, lesson); picker:SetDate(2024, 2, 31)");
    ASSERT_GT(Settle(*p), 0);
    EXPECT_EQ(Eval("picker.day"), "29");
    // The count is still 1 although the second date was also corrected, from 31 to 29. The
    // listener is removed by the same function and object it was added with.
    EXPECT_EQ(Eval("#heard"), "1");
}

TEST_F(DateTimePickerScriptTest, ABadDateIsAClearLuaError) {
    Run("picker = Framework.DateTimePicker.Create(canvas); picker:SetDate(2023, 5, 10)");
    Run("ok, err = pcall(function() picker:SetDate(2023, 13, 1) end)");
    EXPECT_EQ(Eval("ok"), "false");
    const std::string err = Eval("err");
    // Scripts see the error under the name ArgumentOutOfRangeException, together with the same
    // message as the C++ exception, so both are looked for in the text.
    EXPECT_NE(err.find("ArgumentOutOfRangeException"), std::string::npos) << err;
    EXPECT_NE(err.find("the month 13 is not in 1 … 12"), std::string::npos) << err;
    // As in C++, the field keeps the refused month while the wheel stays on the last accepted one.
    EXPECT_EQ(Eval("picker.month"), "13");
    EXPECT_EQ(Eval("picker.unitMonth.currentValue"), "5");
    Run("ok, err = pcall(function() picker.unitYear.itemType = 7 end)");
    EXPECT_NE(Eval("err").find("is not a Framework.ItemType"), std::string::npos);
    // A bare node: the picker attaches, warns once, and takes a date.
    Run("local go = Engine.GameObject('Lone'); lone = Framework.DateTimePicker.Get(go.transform); lone:SetDate(2020, 1, 1)");
    // With no wheels at all the date is simply held in the fields. The missing wheels read as nil
    // in a script, so a script can test for them.
    EXPECT_EQ(Eval("lone.year"), "2020");
    EXPECT_EQ(Eval("lone.unitYear"), "nil");
    EXPECT_TRUE(log.ContainsText("DateTimePicker \"Lone\": no wheel"));
}

}  // namespace
