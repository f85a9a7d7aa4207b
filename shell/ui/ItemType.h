#pragma once
// Which part of a date a wheel of the date-time picker shows.
#include <cstdint>

namespace Framework {

enum class ItemType : std::int32_t { Year = 0, Month = 1, Day = 2 };

}  // namespace Framework
