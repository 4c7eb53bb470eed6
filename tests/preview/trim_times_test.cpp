/*
 * Runs two text helpers over tables of literal inputs: a strict check for eight-character times
 * from 00:00:00 to 23:59:59, and a repair that zeroes an impossible tens digit. EXPECT lets the
 * remaining rows run after a mismatch, and the failing text is printed.
 */
#include "preview/trim_times.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

TEST(TrimTimes, OnlyWholeTimesOfADayAreTimeTexts) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"00:00:00", true},  {"23:59:59", true},  {"24:00:00", false}, {"99:00:00", false},
        {"00:60:00", false}, {"00:00:60", false}, {"00-00-10", false}, {"0:00:10", false},
        {"00:00:1", false},  {"--:--:--", false}, {"", false},         {"00:00:10 ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsTimeText(QString::fromLatin1(c.text)), c.valid) << c.text;
    }
}

// Both fields are repaired independently, so 00:60:60 gives 00:00:00, while 00:50:50 stays. A text
// cut short comes back unchanged.
TEST(TrimTimes, TensOfMinutesAndSecondsAboveFiveBecomeZero) {
    const struct {
        const char* text;
        const char* clamped;
    } cases[] = {
        {"00:70:00", "00:00:00"}, {"00:09:00", "00:09:00"}, {"00:00:80", "00:00:00"},
        {"00:60:60", "00:00:00"}, {"00:50:50", "00:50:50"}, {"00:0", "00:0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClampTimeFieldTens(QString::fromLatin1(c.text)), QString::fromLatin1(c.clamped))
            << c.text;
    }
}
