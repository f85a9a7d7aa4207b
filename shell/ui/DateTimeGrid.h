#pragma once
// One text row of a date-time picker's wheel: a value (-1: the row is blank) shown as its
// decimal digits followed by the wheel's suffix ("2024年", "3月"), and the row's vertical place
// in the wheel. The wheel (DateTimeUnit) owns its rows and moves them; the row keeps its
// anchored y itself (the wheel reads it every step) and writes it through to its text's
// RectTransform, so the two never differ.
#include <cstdint>
#include <string>

#include "engine/scene/Ref.h"
#include "engine/ui/Text.h"

namespace Framework {

class DateTimeGrid {
public:
    DateTimeGrid(std::string desc, engine::Ref<engine::Text> text, std::int32_t value);

    std::int32_t value() const { return _value; }
    // Stores the value and shows GetForamtString(value).
    void SetValue(std::int32_t value);

    // "" for -1, else the value's decimal digits followed by the suffix.
    std::string GetForamtString(std::int32_t value) const;
    bool IsValid() const { return _value != -1; }

    // The row's anchored y in the wheel (y upwards, 0 on the centre line).
    float y() const { return _y; }
    void SetY(float y);
    // Moves the row by dy and gives it a colour, in one pass over its transform and text.
    void MoveBy(float dy, const engine::Color& color);
    void SetColor(const engine::Color& color);

    engine::Ref<engine::Text> text;

private:
    std::string _desc;
    std::int32_t _value = -1;
    float _y = 0.0f;
};

}  // namespace Framework
