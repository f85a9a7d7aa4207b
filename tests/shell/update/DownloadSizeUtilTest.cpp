/*
 * Pins the exact texts that DownloadSizeUtil makes of byte counts and speeds given as 32-bit
 * floats. Each table is walked row by row, and a failing row prints its input value. From 1024
 * upward sizes keep at most one decimal, while speeds are rounded to whole units; below that both
 * print the number as it is.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/update/DownloadSizeUtil.h"

namespace {

using ResUpdate::DownloadSizeUtil;

struct Case {
    float value;
    const char* text;
};

TEST(DownloadSizeUtil, SizeTexts) {
    const Case cases[] = {
        {0.0f, "0B"},
        {1.0f, "1B"},
        {1023.0f, "1023B"},
        {1024.0f, "1KB"},
        {1536.0f, "1.5KB"},
        {1048575.0f, "1024KB"},  // below the MB bound, rounded up to the bound
        {1048576.0f, "1MB"},
        {1048576.0f * 1.5f, "1.5MB"},
        {1048576.0f * 0.1f, "102.4KB"},
        {1048576.0f * 1000.0f, "1000MB"},
        {1048576.0f * 2.25f, "2.3MB"},  // an exact half goes away from zero
    };
    for (const Case& c : cases) EXPECT_EQ(DownloadSizeUtil::GetSizeFormatString(c.value), c.text) << c.value;
}

// 1536 / 1024 is 1.5 and gives 2KB/S, where the size text for the same value is 1.5KB.
TEST(DownloadSizeUtil, SpeedTexts) {
    const Case cases[] = {
        {0.0f, "0B/S"},
        {500.0f, "500B/S"},
        {1023.0f, "1023B/S"},
        {1536.0f, "2KB/S"},
        {2560.0f, "2KB/S"},  // 2.5 goes to the even neighbour
        {3584.0f, "4KB/S"},  // 3.5 too
        {1048576.0f * 2.5f, "2MB/S"},
        {1048576.0f * 3.5f, "4MB/S"},
    };
    for (const Case& c : cases) EXPECT_EQ(DownloadSizeUtil::GetSpeedFormatString(c.value), c.text) << c.value;
}

TEST(DownloadSizeUtil, FractionsOfABytePerSecondKeepTheirDigits) {
    EXPECT_EQ(DownloadSizeUtil::GetSpeedFormatString(1000.0f / 3.0f), "333.33334B/S");
    EXPECT_EQ(DownloadSizeUtil::GetSizeFormatString(512.5f), "512.5B");
}

TEST(DownloadSizeUtil, Constants) {
    EXPECT_EQ(DownloadSizeUtil::OneKb, 1024.0f);
    EXPECT_EQ(DownloadSizeUtil::OneMb, 1048576.0f);
}

}  // namespace
