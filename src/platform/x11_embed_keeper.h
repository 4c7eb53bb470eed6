#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;
class QWidget;

// Keeps another program's X11 window inside the container it was embedded into. A window
// manager that had framed the window takes its leaving the frame for a withdrawal and, in
// letting it go, may reparent it to the root after the embedding (icewm does): the window then
// floats loose in the screen's corner and the panel stays empty. This notices the move and
// puts the window back, a few times at most. A child of the container; goes with it.
class X11EmbedKeeper final : public QObject, public QAbstractNativeEventFilter {
public:
    // Asks the server for the window's moves; called before the embedding moves it, so that
    // no move after it goes unseen.
    static void watch(xcb_connection_t* connection, std::uint32_t window);

    X11EmbedKeeper(xcb_connection_t* connection, std::uint32_t window, QWidget& container);
    ~X11EmbedKeeper() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Put back more often, the window is left where it went: nothing fights for it forever.
    static constexpr int MaxPutBacks = 5;
    int putBacks() const { return putBacks_; }

private:
    std::uint32_t holder() const;
    void putBack();

    xcb_connection_t* connection_;
    std::uint32_t window_;
    QWidget& container_;
    int putBacks_ = 0;
};
