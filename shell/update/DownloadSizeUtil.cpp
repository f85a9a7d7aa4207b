/*
 * Turns byte counts and speeds into short texts: the value picks the unit, is divided by it,
 * rounded (sizes to one decimal place, speeds to a whole number) and printed by one shared
 * template.
 */
#include "shell/update/DownloadSizeUtil.h"

#include <charconv>
#include <cmath>

namespace ResUpdate {

namespace {

// Works on the caller's own type, because shortest means shortest for that type: 0.1f gives "0.1",
// but widened to double first it would give "0.10000000149011612".
template <class F>
std::string Shortest(F value) {
    if (value == 0) value = 0;  // no "-0"
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    return std::string(buf, end);
}

// To one decimal place, halves away from zero.
double RoundOneDecimal(double v) { return std::round(v * 10.0) / 10.0; }
// To a whole number, halves to the even neighbour.
double RoundEven(double v) {
    double r = std::floor(v);
    double diff = v - r;
    // 2.5 floors to 2, which is even, and stays 2, while 3.5 floors to 3 and goes up to 4. The
    // remainder is compared with 0, not 1, because fmod of a negative odd number is -1.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return r;
}

}  // namespace

std::string DownloadSizeUtil::FormatNumber(double value) { return Shortest(value); }
std::string DownloadSizeUtil::FormatNumber(float value) { return Shortest(value); }

std::string DownloadSizeUtil::GetSizeFormatString(float totalSize) {
    if (totalSize < OneKb) return FormatNumber(totalSize) + "B";
    // 104858 bytes divide to 102.400390625, which is rounded to 102.4 before printing. Without the
    // rounding the whole fraction would appear.
    if (totalSize < OneMb) return FormatNumber(RoundOneDecimal(static_cast<double>(totalSize / OneKb))) + "KB";
    return FormatNumber(RoundOneDecimal(static_cast<double>(totalSize / OneMb))) + "MB";
}

std::string DownloadSizeUtil::GetSpeedFormatString(float speed) {
    if (speed < OneKb) return FormatNumber(speed) + "B/S";
    if (speed < OneMb) return FormatNumber(RoundEven(static_cast<double>(speed / OneKb))) + "KB/S";
    return FormatNumber(RoundEven(static_cast<double>(speed / OneMb))) + "MB/S";
}

}  // namespace ResUpdate
