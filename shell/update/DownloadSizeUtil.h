#pragma once
// Texts for download sizes and speeds: "1023B", "1.5KB", "102.4KB", "1MB"; "500B/S", "2KB/S".
#include <string>

namespace ResUpdate {

class DownloadSizeUtil {
public:
    static constexpr float OneKb = 1024.0f;
    static constexpr float OneMb = 1048576.0f;

    // Below 1024: the bytes themselves ("0B", "1023B"); below 1048576: kilobytes rounded to one
    // decimal place, halves away from zero ("1.5KB"); otherwise megabytes rounded the same way.
    static std::string GetSizeFormatString(float totalSize);
    // Bytes per second: below 1024 the value itself ("500B/S"); then whole kilobytes or
    // megabytes per second, halves to the even neighbour ("2KB/S" for 2.5).
    static std::string GetSpeedFormatString(float speed);

    // A number in the shortest decimal form that reads back to the same value: no exponent, no
    // trailing zeros, a point only when there is a fraction ("1023", "1.5", "102.4").
    static std::string FormatNumber(double value);
    static std::string FormatNumber(float value);
};

}  // namespace ResUpdate
