/*
 * Lets tests inspect and drive X11 windows through Xlib over a connection of their own. Requests
 * that get no answer are queued and then followed by a sync, and a shared error count tells
 * whether the server refused them. Requests that do get an answer report failure through their own
 * return value, because their error has been counted by the time they return. Window searches walk
 * the tree from the root and read titles and process ids as window properties.
 */
#include "x11_helpers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace fixtures {

namespace {

// Xlib's error handler is one per process; every connection of the tests shares this count.
int errorCount = 0;

// Replaces Xlib's default handler, which ends the process. Xlib ignores the returned value, so the
// count is the only trace an error leaves.
int countingErrorHandler(Display*, XErrorEvent*) {
    ++errorCount;
    return 0;
}

// Number of trailing zero bits of a colour mask, and the mask's top value.
int maskShift(unsigned long mask) {
    int shift = 0;
    // The test for zero keeps an empty mask from looping for ever. 0xFF0000 gives 16.
    while (mask != 0 && (mask & 1UL) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales one colour field to 0..255 whatever its width. With the 5-bit mask 0xF800, shift is 11
// and top is 31, so a field value of 16 becomes 16 * 255 / 31 = 131.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    // An empty mask would make top 0 and the division below fail.
    if (mask == 0) {
        return 0;
    }
    const int shift = maskShift(mask);
    const unsigned long top = mask >> shift;
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / top);
}

} // namespace

struct XConnection::Impl {
    Display* display = nullptr;
    Window root = 0;
    Atom netWmName = 0;
    Atom netWmPid = 0;
    Atom utf8String = 0;

    // Sends what is queued and waits for the server's answer; false when an error came back.
    bool roundTrip() const {
        // Only errors that arrive during the sync change the result. That covers requests still
        // queued, but not an error already delivered while an earlier call waited for its reply.
        // Such callers must also check that call's own result.
        const int before = errorCount;
        // False keeps events that have already arrived in the queue.
        XSync(display, False);
        return errorCount == before;
    }

    std::string title(Window window) const {
        std::string result;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length is in 32-bit units, so at most 4096 bytes of the title are read. A property
        // of another type than UTF8_STRING yields no items, which leaves the result empty for the
        // fallback below.
        if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8String, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && format == 8) {
            result.assign(reinterpret_cast<const char*>(data), count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        // Reached when _NET_WM_NAME is missing, empty or unreadable. Windows named by setTitle are
        // found this way, since XStoreName sets WM_NAME alone.
        if (result.empty()) {
            char* name = nullptr;
            if (XFetchName(display, window, &name) != 0 && name != nullptr) {
                result = name;
                XFree(name);
            }
        }
        return result;
    }

    // Returns 0 when the window carries no usable _NET_WM_PID, so it can never equal the positive
    // pid a caller filters by.
    long long pid(Window window) const {
        long long result = 0;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr && format == 32 && count == 1) {
            // Xlib hands out format 32 items as C longs, even where a long has 64 bits, so the
            // data must be read as unsigned long and not as a 32-bit type.
            result = static_cast<long long>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data != nullptr) {
            XFree(data);
        }
        return result;
    }

    std::vector<Window> children(Window window) const {
        std::vector<Window> result;
        Window rootReturn = 0;
        Window parentReturn = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        // Children come in stacking order, bottom first. A window that has gone gives an empty
        // list, so a walk over the tree just carries on.
        if (XQueryTree(display, window, &rootReturn, &parentReturn, &list, &count) != 0) {
            result.assign(list, list + count);
        }
        if (list != nullptr) {
            XFree(list);
        }
        return result;
    }
};

XConnection::XConnection(const std::string& display)
    : impl_(std::make_unique<Impl>()) {
    // A busy X server sometimes turns a connection away (EAGAIN); it takes the next one.
    for (int attempt = 0; attempt < 50 && impl_->display == nullptr; ++attempt) {
        // A null name makes Xlib use DISPLAY. With 50 attempts and 20 ms between them, the pauses
        // add up to about one second before the connection is left closed.
        impl_->display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
        if (impl_->display == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (impl_->display == nullptr) {
        return;
    }
    // The handler applies to the whole process and stays installed after this connection closes.
    XSetErrorHandler(&countingErrorHandler);
    impl_->root = DefaultRootWindow(impl_->display);
    impl_->netWmName = XInternAtom(impl_->display, "_NET_WM_NAME", False);
    impl_->netWmPid = XInternAtom(impl_->display, "_NET_WM_PID", False);
    impl_->utf8String = XInternAtom(impl_->display, "UTF8_STRING", False);
}

XConnection::~XConnection() {
    // Closing the connection also destroys the windows made through it, so it has to outlive any
    // use of them.
    if (impl_->display != nullptr) {
        XCloseDisplay(impl_->display);
    }
}

// Check this before calling the methods that act on a given window or on the focus: they pass the
// display to Xlib without testing it.
bool XConnection::isOpen() const {
    return impl_->display != nullptr;
}

bool XConnection::hasWindowManager() const {
    if (!isOpen()) {
        return false;
    }
    // Screen 0 gives "WM_S0".
    const std::string selection = "WM_S" + std::to_string(DefaultScreen(impl_->display));
    const Atom atom = XInternAtom(impl_->display, selection.c_str(), False);
    return XGetSelectionOwner(impl_->display, atom) != 0;
}

std::vector<XWindowId> XConnection::findTopLevel(const std::string& title, long long pid) const {
    std::vector<XWindowId> found;
    if (!isOpen()) {
        return found;
    }
    // A window manager's frames may hold the window several levels down: the whole tree.
    std::vector<Window> pending = impl_->children(impl_->root);
    // Depth first, taking the last entry each time, so of several siblings the topmost is looked
    // at first. The root itself is not tested, and children of a match are still searched.
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        if (impl_->title(window) == title && (pid <= 0 || impl_->pid(window) == pid)) {
            found.push_back(window);
        }
        for (Window inner : impl_->children(window)) {
            pending.push_back(inner);
        }
    }
    impl_->roundTrip(); // windows that vanished meanwhile only add to the error count
    return found;
}

XWindowId XConnection::waitForTopLevel(const std::string& title, long long pid,
                                       int timeoutMs) const {
    // The search comes before the deadline check, so a timeout of 0 still looks once. With several
    // matches, the first one found is returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const std::vector<XWindowId> found = findTopLevel(title, pid);
        if (!found.empty()) {
            return found.front();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool XConnection::exists(XWindowId window) const {
    XWindowAttributes attributes;
    // Taken before the query because XGetWindowAttributes waits for its reply: its error is
    // counted before roundTrip takes its own starting value.
    const int before = errorCount;
    const bool ok = XGetWindowAttributes(impl_->display, window, &attributes) != 0;
    return ok && impl_->roundTrip() && errorCount == before;
}

XSize XConnection::size(XWindowId window) const {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(impl_->display, window, &attributes) == 0 || !impl_->roundTrip()) {
        return {};
    }
    return {attributes.width, attributes.height};
}

bool XConnection::isInside(XWindowId window, XWindowId ancestor) const {
    // Climbs towards the root, whose parent is 0. A failed lookup also gives 0, so a window that
    // vanishes on the way ends the loop with false.
    for (XWindowId w = window; w != 0; w = parentOf(w)) {
        if (w == ancestor) {
            return true;
        }
    }
    return false;
}

XWindowId XConnection::parentOf(XWindowId window) const {
    Window rootReturn = 0;
    Window parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    const bool ok = XQueryTree(impl_->display, window, &rootReturn, &parent, &list, &count) != 0;
    if (list != nullptr) {
        XFree(list);
    }
    return ok && impl_->roundTrip() ? parent : 0;
}

bool XConnection::sendKey(XWindowId window, char letter) const {
    const char name[2] = {letter, '\0'};
    XKeyEvent key{};
    key.display = impl_->display;
    key.window = window;
    key.root = impl_->root;
    key.subwindow = 0;
    key.time = CurrentTime;
    key.x = key.y = key.x_root = key.y_root = 1;
    key.state = 0;
    // Works for letters because their keysym names are the letters themselves. With state 0 no
    // Shift is reported, so 'P' arrives like 'p'.
    key.keycode = XKeysymToKeycode(impl_->display, XStringToKeysym(name));
    key.same_screen = True;
    key.type = KeyPress;
    XEvent event{};
    event.xkey = key;
    // Without propagation, the event reaches only clients that selected key presses on this very
    // window. A true result means the server accepted the request, not that a program acted on the
    // key.
    XSendEvent(impl_->display, window, False, KeyPressMask, &event);
    event.xkey.type = KeyRelease;
    XSendEvent(impl_->display, window, False, KeyReleaseMask, &event);
    return impl_->roundTrip();
}

XWindowId XConnection::createWindow(int x, int y, int width, int height, XWindowId parent) const {
    const Window window =
        XCreateSimpleWindow(impl_->display, parent != 0 ? parent : impl_->root, x, y,
                            static_cast<unsigned int>(width), static_cast<unsigned int>(height), 0,
                            BlackPixel(impl_->display, DefaultScreen(impl_->display)),
                            WhitePixel(impl_->display, DefaultScreen(impl_->display)));
    XMapWindow(impl_->display, window);
    // Xlib picks the id itself and returns it before the server has seen the request, so only the
    // round trip shows whether the window exists.
    return impl_->roundTrip() ? window : 0;
}

bool XConnection::setTitle(XWindowId window, const std::string& title) const {
    XStoreName(impl_->display, window, title.c_str());
    return impl_->roundTrip();
}

bool XConnection::destroyWindow(XWindowId window) const {
    XDestroyWindow(impl_->display, window);
    return impl_->roundTrip();
}

// The server refuses focus for a window that is not viewable, for example one not mapped yet, and
// this then returns false.
bool XConnection::setFocus(XWindowId window) const {
    XSetInputFocus(impl_->display, window, RevertToParent, CurrentTime);
    return impl_->roundTrip();
}

// Besides a window id, the result can be 0 for no focus or 1 (PointerRoot) when focus follows the
// pointer.
XWindowId XConnection::focus() const {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(impl_->display, &window, &revert);
    return window;
}

bool XConnection::reparent(XWindowId child, XWindowId parent, int x, int y) const {
    XReparentWindow(impl_->display, child, parent != 0 ? parent : impl_->root, x, y);
    return impl_->roundTrip();
}

// A window manager may intercept this for top-level windows, so true does not promise the new
// geometry; read it back with size. A width or height of 0 is an X error and gives false.
bool XConnection::moveResize(XWindowId window, int x, int y, int width, int height) const {
    XMoveResizeWindow(impl_->display, window, x, y, static_cast<unsigned int>(width),
                      static_cast<unsigned int>(height));
    return impl_->roundTrip();
}

bool XConnection::raise(XWindowId window) const {
    XRaiseWindow(impl_->display, window);
    return impl_->roundTrip();
}

XPixels XConnection::grab(XWindowId window) const {
    XPixels result;
    const XSize extent = size(window);
    if (extent.width <= 0 || extent.height <= 0) {
        return result;
    }
    XImage* image = XGetImage(impl_->display, window, 0, 0, static_cast<unsigned int>(extent.width),
                              static_cast<unsigned int>(extent.height), AllPlanes, ZPixmap);
    // XGetImage waits for its own reply, so a refusal has been counted before this sync and shows
    // up as a null image.
    if (!impl_->roundTrip() || image == nullptr) {
        if (image != nullptr) {
            XDestroyImage(image);
        }
        return result;
    }
    result.width = extent.width;
    result.height = extent.height;
    result.pixels.reserve(static_cast<std::size_t>(extent.width) * extent.height);
    for (int y = 0; y < extent.height; ++y) {
        for (int x = 0; x < extent.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Each channel is already within 0..255, so the shifted parts cannot overlap: 255, 128
            // and 0 give 0xFF8000.
            result.pixels.push_back(channel(pixel, image->red_mask) << 16 |
                                    channel(pixel, image->green_mask) << 8 |
                                    channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return result;
}

} // namespace fixtures
