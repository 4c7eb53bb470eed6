/*
 * Learns that the guarded window is gone by two routes: X errors naming it, and DestroyNotify
 * events passed to inspect(). Both set one process-wide flag, which windowLost() reads and only
 * the next successful guard clears. When the constructor finds no X11 window, it installs nothing
 * and the destructor leaves the handler alone.
 */
#include "x_window_guard.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace vuplay {

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

// An X error handler is a plain function for the whole process; these are what it knows.
std::atomic<unsigned long> guardedWindow{0};
std::atomic<bool> guardedWindowLost{false};
ErrorHandler previousHandler = nullptr;

int lenientErrorHandler(Display*, XErrorEvent* error) {
    const bool aboutOwnWindow = error->resourceid == guardedWindow.load();
    if (aboutOwnWindow && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        guardedWindowLost = true;
    }
    return 0; // anything else, such as a vanished parent, is ignored
}

} // namespace

XWindowGuard::XWindowGuard(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks this version to know the struct's layout, so it must be set
    // before the call.
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
    guardedWindow = window_;
    guardedWindowLost = false;
    previousHandler = XSetErrorHandler(&lenientErrorHandler);
}

XWindowGuard::~XWindowGuard() {
    if (display_ == nullptr) {
        return;
    }
    // Waits until the server has processed every request sent, so their errors still meet the
    // lenient handler; False keeps queued events.
    XSync(static_cast<Display*>(display_), False);
    XSetErrorHandler(previousHandler);
    previousHandler = nullptr;
    guardedWindow = 0;
}

void XWindowGuard::inspect(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11 || window_ == 0) {
        return;
    }
    const XEvent& event = message.msg.x11.event;
    if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
        guardedWindowLost = true;
    }
}

bool XWindowGuard::windowLost() const {
    return guardedWindowLost;
}

} // namespace vuplay
