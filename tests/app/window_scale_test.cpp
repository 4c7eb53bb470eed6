// The window on the X server at a scale factor of 1.5 (set by the test command): the screen,
// counted in the window's pixels, has no room for the design's place, and the window opens
// wholly on it, with its progress bar and Start button.
#include "app/mainfrm.h"

#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "main_window_fixture.h"

#include <gtest/gtest.h>

namespace {

using testwindow::MainWindow;

QRect onScreen(const QWidget& widget) {
    return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

TEST_F(MainWindow, AtOneAndAHalfTheWindowOpensWhollyOnTheScreen) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_DOUBLE_EQ(window->devicePixelRatioF(), 1.5);
    const QRect free = window->screen()->availableGeometry();
    ASSERT_FALSE(free.contains(QRect(QPoint(249, 113), window->size())))
        << "the screen has room for the design's place: nothing is tried";
    EXPECT_TRUE(free.contains(window->frameGeometry()));
    EXPECT_TRUE(free.contains(onScreen(*control<QToolButton>("startButton"))));
    EXPECT_TRUE(free.contains(onScreen(*control<QProgressBar>("ProgressBar1"))));
}

} // namespace
