/*
 * Checks the arithmetic that places a window on a screen, with plain rectangles and no real
 * window. keepOnScreen has to bring the whole window in, while keepTitleReachable only has to
 * leave a part of the title within reach.
 */
#include "app/window_placement.h"

#include <gtest/gtest.h>

namespace {

// With these sizes the last place that shows the whole window is 1280 - 795 = 485 across and 1024
// - 562 = 462 down.
const QRect Screen(0, 0, 1280, 1024);
const QSize Window(795, 562);

TEST(WindowPlacement, ADragWithoutAWindowManagerKeepsTheWindowOnTheScreen) {
    const struct {
        const char* what;
        QPoint dropped, placed;
    } cases[] = {
        {"inside stays", {300, 200}, {300, 200}},
        {"above the top", {300, -217}, {300, 0}},
        {"past the right and bottom", {900, 700}, {485, 462}},
        {"left of the screen", {-50, 10}, {0, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keepOnScreen(c.dropped, Window, Screen), c.placed) << c.what;
    }
    // Wider than the screen: its left edge stays at the screen's.
    EXPECT_EQ(keepOnScreen({-300, 0}, QSize(1590, 1124), Screen), QPoint(0, 0));
}

TEST(WindowPlacement, AMoveThatHidesTheTitleIsSetRight) {
    const struct {
        const char* what;
        QPoint moved, placed;
    } cases[] = {
        {"partly off to the right is the user's choice", {1000, 300}, {1000, 300}},
        {"top above the screen", {249, -217}, {249, 0}},
        {"title below the bottom", {249, 1010}, {249, 994}},
        {"all but a sliver off to the left", {-780, 100}, {-675, 100}},
        {"off to the right", {1275, 100}, {1160, 100}},
    };
    for (const auto& c : cases) {
        // The title is 30 high and 120 of its width must stay visible: 1024 - 30 = 994, 120 - 795
        // = -675 and 1280 - 120 = 1160.
        EXPECT_EQ(keepTitleReachable(c.moved, Window, Screen, 30, 120), c.placed) << c.what;
    }
}

TEST(WindowPlacement, TheWindowOpensWhollyOnScreensThatAScaleFactorMakesSmall) {
    // Free areas in the window's pixels: a screen's size divided by the scale, less a panel.
    const QPoint designed(249, 113);
    const struct {
        const char* what;
        QRect available;
        QPoint placed;
    } cases[] = {
        {"1280x1024 at 1, panel below", {0, 0, 1280, 994}, designed},
        {"1920x1080 at 1.5, panel below", {0, 0, 1280, 688}, designed},
        {"1280x1024 at 1.5, panel below", {0, 0, 853, 663}, {58, 101}},
        {"1280x1024 at 1.5, panel above", {0, 20, 853, 663}, {58, 113}},
        {"1366x768 at 1.5: taller than the screen", {0, 0, 910, 492}, {115, 0}},
    };
    for (const auto& c : cases) {
        // The designed place needs 113 + 562 = 675 rows. At 853 wide, x becomes 853 - 795 = 58.
        EXPECT_EQ(keepOnScreen(designed, Window, c.available), c.placed) << c.what;
    }
}

} // namespace
