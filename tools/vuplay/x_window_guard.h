#pragma once

#include <SDL.h>

namespace vuplay {

// Keeps the player alive when another program embeds its window. Xlib's default error
// handler ends the process on any error, and once the window has been re-parented, requests
// about a parent that has gone away fail with BadWindow. The guard installs a lenient handler
// that ignores such errors unless they concern the player's own window, and notes when that
// window itself is lost (destroyed together with its new parent).
// There is one X error handler per process, so there is at most one guard at a time.
class XWindowGuard final {
public:
    // Installs the handler for `window`, when it is an X11 window.
    explicit XWindowGuard(SDL_Window* window);
    // Collects the errors still under way, then gives the previous handler back.
    ~XWindowGuard();
    XWindowGuard(const XWindowGuard&) = delete;
    XWindowGuard& operator=(const XWindowGuard&) = delete;

    // Looks at a raw window-system event (SDL_SYSWMEVENT) for the end of the own window.
    void inspect(const SDL_SysWMmsg& message);
    bool windowLost() const;
    // The X11 window id, 0 when the window is not an X11 window.
    unsigned long windowId() const { return window_; }

private:
    void* display_ = nullptr; // the Display of SDL's connection
    unsigned long window_ = 0;
};

} // namespace vuplay
