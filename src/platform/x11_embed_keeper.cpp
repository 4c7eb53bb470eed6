/*
 * Watches one foreign window for reparenting and moves it back under the container's native window
 * when its parent turns out to be another. The constructor hooks into Qt's native events and then
 * checks the present parent once; from there on the event filter reacts to reparent notices. Both
 * paths go through one capped counter. The filter relies on watch() having asked the server for
 * the window's notices on the same connection.
 */
#include "platform/x11_embed_keeper.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

void X11EmbedKeeper::watch(xcb_connection_t* connection, std::uint32_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

X11EmbedKeeper::X11EmbedKeeper(xcb_connection_t* connection, std::uint32_t window,
                               QWidget& container)
    : QObject(&container)
    , connection_(connection)
    , window_(window)
    , container_(container) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    // A move made before the filter was in place shows in where the window is now.
    xcb_generic_error_t* error = nullptr;
    auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window_), &error);
    std::free(error);
    if (tree != nullptr && tree->parent != holder()) {
        putBack();
    }
    std::free(tree);
}

X11EmbedKeeper::~X11EmbedKeeper() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::uint32_t X11EmbedKeeper::holder() const {
    return static_cast<std::uint32_t>(container_.winId());
}

bool X11EmbedKeeper::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != QByteArrayLiteral("xcb_generic_event_t")) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client, so it is masked off before the type
    // is compared.
    if ((event->response_type & ~0x80) != XCB_REPARENT_NOTIFY) {
        return false;
    }
    const auto* moved = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
    // The notice caused by putBack() itself names the holder as parent, so it does not start
    // another round.
    if (moved->window == window_ && moved->parent != holder()) {
        putBack();
    }
    return false; // Qt sees the move too
}

void X11EmbedKeeper::putBack() {
    if (putBacks_ >= MaxPutBacks) {
        return;
    }
    ++putBacks_;
    // Qt sizes are logical, X11 wants device pixels: a width of 400 at ratio 1.5 becomes 600.
    const qreal ratio = container_.devicePixelRatioF();
    const std::uint32_t size[] = {static_cast<std::uint32_t>(qRound(container_.width() * ratio)),
                                  static_cast<std::uint32_t>(qRound(container_.height() * ratio))};
    xcb_reparent_window(connection_, window_, holder(), 0, 0);
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
}
