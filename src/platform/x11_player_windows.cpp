/*
 * Finds another program's window by its title, embeds it in a Qt panel, sends it keys and tells
 * whether the keyboard focus lies outside a given window, all over the XCB connection Qt already
 * holds. That connection is null off the xcb platform, which windowsTitled(), embed(), sendKey()
 * and focusOutside() test before sending a request. Atoms and keycodes are cached in the object,
 * and the last key time carries over between sendKey() calls. preferX11() works through
 * environment variables, so it has to run before Qt picks its platform.
 */
#include "platform/x11_player_windows.h"

#include "platform/x11_embed_keeper.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Replies of XCB are malloc'ed; errors come back in the reply call and are dropped here, so
// a window that vanished between two requests only makes a look come back empty.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

template <typename T>
Reply<T> takeReply(T* reply, xcb_generic_error_t* error) {
    std::free(error);
    return Reply<T>(reply);
}

// Keysyms of the lower-case Latin letters equal their ASCII codes.
constexpr std::uint32_t keysymOf(char letter) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(letter));
}

} // namespace

void X11PlayerWindows::preferX11() {
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    // A variable that is set but empty still counts as the user's choice and is left alone.
    if (wayland && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    }
    // Set on every kind of session and over any earlier value; processes started later with this
    // environment inherit it.
    qputenv("SDL_VIDEODRIVER", QByteArrayLiteral("x11"));
}

xcb_connection_t* X11PlayerWindows::connection() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

std::uint32_t X11PlayerWindows::atom(const char* name) {
    const QByteArray key(name);
    if (const auto found = atoms_.constFind(key); found != atoms_.constEnd()) {
        return *found;
    }
    // Having no connection is not cached, so a later call can still succeed; a request that fails
    // is cached as XCB_ATOM_NONE further down.
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return XCB_ATOM_NONE;
    }
    xcb_generic_error_t* error = nullptr;
    const auto reply = takeReply(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(key.size()), key.constData()),
            &error),
        error);
    const std::uint32_t value = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    atoms_.insert(key, value);
    return value;
}

QList<ForeignWindow> X11PlayerWindows::windowsTitled(const QString& title) {
    QList<ForeignWindow> found;
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return found;
    }
    // Only the first screen's root is taken, so windows on further X screens are not searched.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t netWmName = atom("_NET_WM_NAME");
    const std::uint32_t utf8 = atom("UTF8_STRING");
    const std::uint32_t netWmPid = atom("_NET_WM_PID");

    const auto childrenOf = [c](const std::vector<xcb_window_t>& parents) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (xcb_window_t parent : parents) {
            cookies.push_back(xcb_query_tree(c, parent));
        }
        std::vector<xcb_window_t> children;
        for (const auto& cookie : cookies) {
            xcb_generic_error_t* error = nullptr;
            const auto tree = takeReply(xcb_query_tree_reply(c, cookie, &error), error);
            // A window that vanished since its parent was listed gives no reply and adds no
            // children; the search goes on with the others.
            if (tree) {
                const xcb_window_t* list = xcb_query_tree_children(tree.get());
                children.insert(children.end(), list,
                                list + xcb_query_tree_children_length(tree.get()));
            }
        }
        return children;
    };
    // A window manager puts each client inside a frame, some (icewm) two or more levels
    // below the root: the whole tree is looked through, a level at a time, all requests of a
    // level going out before the first answer is read.
    std::vector<xcb_window_t> windows;
    std::vector<xcb_window_t> level = childrenOf({root});
    // Ends at the first level without children. Parents come before their children in the list,
    // and matches are returned in that order.
    while (!level.empty()) {
        windows.insert(windows.end(), level.begin(), level.end());
        level = childrenOf(level);
    }

    struct Asked {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t netName;
        xcb_get_property_cookie_t name;
        xcb_get_property_cookie_t pid;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    // Four requests per window go out before any answer is read, so the wait does not grow by a
    // round trip for each window. The length 1024 counts 32-bit units, which allows titles of up
    // to 4096 bytes.
    for (xcb_window_t w : windows) {
        asked.push_back({w, xcb_get_window_attributes(c, w),
                         xcb_get_property(c, 0, w, netWmName, utf8, 0, 1024),
                         xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024),
                         xcb_get_property(c, 0, w, netWmPid, XCB_ATOM_CARDINAL, 0, 1)});
    }
    const auto property = [c](xcb_get_property_cookie_t cookie) {
        xcb_generic_error_t* error = nullptr;
        return takeReply(xcb_get_property_reply(c, cookie, &error), error);
    };
    const auto text = [&property](xcb_get_property_cookie_t cookie) {
        const auto reply = property(cookie);
        // Text properties have 8-bit items. A missing property has format 0 and a vanished window
        // gives no reply; both end as an empty name.
        if (!reply || reply->format != 8) {
            return QByteArray();
        }
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    };
    const QByteArray wanted = title.toUtf8();
    for (const Asked& a : asked) {
        xcb_generic_error_t* error = nullptr;
        const auto attributes =
            takeReply(xcb_get_window_attributes_reply(c, a.attributes, &error), error);
        QByteArray name = text(a.netName);
        const QByteArray plainName = text(a.name);
        // The UTF-8 title wins; WM_NAME is used only when that one is missing or empty.
        if (name.isEmpty()) {
            name = plainName;
        }
        const auto pidReply = property(a.pid);
        // The test stands after all four answers are taken, because XCB would keep unread replies
        // in memory. Viewable means the window and all its ancestors are mapped. The title must
        // match byte for byte, and several windows may pass.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || name != wanted) {
            continue;
        }
        ForeignWindow window;
        window.id = a.window;
        // The property is set by the window's own program and may be absent; the pid then keeps
        // its default from ForeignWindow.
        if (pidReply && pidReply->format == 32 &&
            xcb_get_property_value_length(pidReply.get()) >= 4) {
            window.pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(pidReply.get()));
        }
        found.append(window);
    }
    return found;
}

QWidget* X11PlayerWindows::embed(quint32 window, QWidget* panel, const QRect& place) {
    if (connection() == nullptr) {
        return nullptr;
    }
    // Without a native panel and a native container the player is not clipped to the panel
    // and covers the controls around it.
    panel->setAttribute(Qt::WA_NativeWindow);
    // Asking for the id creates the native window at once, so it exists before the container is
    // placed in it.
    panel->winId();
    X11EmbedKeeper::watch(connection(), window);
    QWindow* foreign = QWindow::fromWinId(window);
    if (foreign == nullptr) {
        return nullptr;
    }
    QWidget* container = QWidget::createWindowContainer(foreign, panel);
    container->setAttribute(Qt::WA_NativeWindow);
    container->winId();
    container->setGeometry(place);
    container->show();
    // Made last, since its constructor compares the window's present parent with the finished
    // container. The container owns it, so no pointer is kept here.
    new X11EmbedKeeper(connection(), window, *container);
    return container;
}

// Gives the first keycode with the letter in any of its columns, or 0 if there is none; X11
// keycodes start at 8, so 0 is free for that. The miss is cached too. The caller must have checked
// the connection.
std::uint8_t X11PlayerWindows::keycodeOf(char letter) {
    if (const auto found = keycodes_.constFind(letter); found != keycodes_.constEnd()) {
        return *found;
    }
    xcb_connection_t* c = connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_generic_error_t* error = nullptr;
    const auto mapping = takeReply(
        xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)),
            &error),
        error);
    std::uint8_t code = 0;
    if (mapping) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perCode = mapping->keysyms_per_keycode;
        for (int i = 0; i < count && code == 0; ++i) {
            for (int j = 0; j < perCode; ++j) {
                // The table holds perCode entries for each keycode in turn: with 7 per code and a
                // lowest keycode of 8, index 210 is the first entry of i = 30, keycode 38.
                if (syms[i * perCode + j] == keysymOf(letter)) {
                    code = static_cast<std::uint8_t>(setup->min_keycode + i);
                    break;
                }
            }
        }
    }
    keycodes_.insert(letter, code);
    return code;
}

void X11PlayerWindows::sendKey(quint32 window, char letter) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window == 0) {
        return;
    }
    const std::uint8_t code = keycodeOf(letter);
    if (code == 0) {
        return;
    }
    // Each event carries a later time than the one before, at least 2 ms on: a press that
    // follows a release at the same moment would be taken for the keyboard's auto-repeat.
    const auto now = static_cast<std::uint32_t>(QDeadlineTimer::current().deadline() & 0xffffffffU);
    // With a last time of 1000 and a clock at 1001, the press gets 1002 and the release 1004, and
    // the next press gets at least 1006.
    std::uint32_t time = now > lastKeyTime_ + 2 ? now : lastKeyTime_ + 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (const std::uint8_t type : {std::uint8_t(XCB_KEY_PRESS), std::uint8_t(XCB_KEY_RELEASE)}) {
        // A key event is exactly the 32 bytes the request sends.
        xcb_key_press_event_t event{};
        // Press and release events share one layout, so the same struct serves both and only the
        // type differs.
        event.response_type = type;
        event.detail = code;
        event.time = time;
        event.root = root;
        event.event = window;
        event.child = XCB_NONE;
        event.root_x = event.root_y = event.event_x = event.event_y = 1;
        event.same_screen = 1;
        const std::uint32_t mask =
            type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
        // Checked, so that a window that is gone reports here and not in Qt's error log.
        std::free(xcb_request_check(
            c, xcb_send_event_checked(c, 0, window, mask, reinterpret_cast<const char*>(&event))));
        lastKeyTime_ = time;
        time += 2;
    }
}

// Climbs from the focused window towards the root: meeting the given window on the way means the
// focus is on it or inside it, so the answer is false. Without a connection or a window the answer
// is true.
bool X11PlayerWindows::focusOutside(quintptr window) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window == 0) {
        return true;
    }
    xcb_generic_error_t* error = nullptr;
    const auto focus =
        takeReply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error), error);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_window_t w = focus ? focus->focus : xcb_window_t(XCB_NONE);
    // Focus on nothing, on the root or following the pointer belongs to no particular window and
    // does not count as outside; neither does a failed query.
    if (w == XCB_NONE || w == XCB_INPUT_FOCUS_POINTER_ROOT || w == root) {
        return false;
    }
    while (w != XCB_NONE && w != root) {
        if (w == window) {
            return false;
        }
        const auto tree = takeReply(xcb_query_tree_reply(c, xcb_query_tree(c, w), &error), error);
        // A window that vanishes during the climb ends the loop, and the focus then counts as
        // outside.
        w = tree ? tree->parent : xcb_window_t(XCB_NONE);
    }
    return true;
}
