// The player's window on the X server of the test command: found however deep a window
// manager's frames hold it, and kept in its panel when a manager takes it back to the root.
#include "platform/x11_player_windows.h"

#include <QTest>
#include <QWidget>

#include "x11_helpers.h"

#include <gtest/gtest.h>

namespace {

const QString Title = QStringLiteral("Movaro embedding test");

class PlayerWindowsOnX : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x.isOpen()); }
    void TearDown() override {
        for (fixtures::XWindowId w : made) {
            x.destroyWindow(w);
        }
    }
    fixtures::XWindowId make(fixtures::XWindowId parent = 0) {
        made.insert(made.begin(), x.createWindow(0, 0, 120, 90, parent));
        return made.front();
    }

    fixtures::XConnection x;
    std::vector<fixtures::XWindowId> made; // children first
    X11PlayerWindows windows;
};

TEST_F(PlayerWindowsOnX, AWindowIsFoundAtAnyDepthBelowTheRoot) {
    // A frame, a client container and the client, as icewm nests them.
    const fixtures::XWindowId frame = make();
    const fixtures::XWindowId container = make(frame);
    const fixtures::XWindowId client = make(container);
    ASSERT_TRUE(x.setTitle(client, Title.toStdString()));
    QList<quint32> found;
    for (const ForeignWindow& w : windows.windowsTitled(Title)) {
        found << w.id;
    }
    EXPECT_EQ(found, QList<quint32>{static_cast<quint32>(client)});
}

TEST_F(PlayerWindowsOnX, AWindowTakenBackToTheRootReturnsToItsPanel) {
    QWidget panel;
    panel.resize(300, 200);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const fixtures::XWindowId player = make();
    QWidget* holder = windows.embed(static_cast<quint32>(player), &panel, QRect(10, 10, 200, 150));
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.isInside(player, holder->winId()); }));

    // What a window manager letting the window go does after the embedding.
    ASSERT_TRUE(x.reparent(player, 0, 0, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return x.isInside(player, holder->winId()); }, 3000));
    const fixtures::XSize size = x.size(player);
    EXPECT_EQ(size.width, 200);
    EXPECT_EQ(size.height, 150);
    x.reparent(player, 0, 0, 0); // out again, before the holder goes
}

} // namespace
