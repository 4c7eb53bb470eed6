#pragma once

#include "platform/player_windows.h"

#include <QHash>

#include <cstdint>

struct xcb_connection_t;

// The player's window on X11, through the XCB connection of the Qt application. Without one
// (another platform plugin, such as the offscreen one of widget tests) it finds nothing.
class X11PlayerWindows final : public PlayerWindows {
public:
    QList<ForeignWindow> windowsTitled(const QString& title) override;
    QWidget* embed(quint32 window, QWidget* panel, const QRect& place) override;
    void sendKey(quint32 window, char letter) override;
    bool focusOutside(quintptr window) override;

    // Before the application object exists: on a Wayland session the application runs on
    // XWayland unless the user chose a platform, and the player always makes an X11 window,
    // because only X11 windows of other programs can be found and embedded.
    static void preferX11();

private:
    xcb_connection_t* connection();
    std::uint32_t atom(const char* name);
    std::uint8_t keycodeOf(char letter);

    QHash<QByteArray, std::uint32_t> atoms_;
    QHash<char, std::uint8_t> keycodes_;
    std::uint32_t lastKeyTime_ = 0;
};
