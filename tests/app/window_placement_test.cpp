#include "app/window_placement.h"

#include <gtest/gtest.h>

namespace {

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
        EXPECT_EQ(keepTitleReachable(c.moved, Window, Screen, 30, 120), c.placed) << c.what;
    }
}

} // namespace
