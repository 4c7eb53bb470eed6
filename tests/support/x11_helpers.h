#pragma once

// What tests of the player window need from the X server: find a window by title, look at
// it, send it keys the way another program does, embed it, grab its pixels.
// Xlib stays inside the .cpp: its macros (None, Bool, Status ...) clash with Qt and GoogleTest.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fixtures {

// An X11 window id; 0 is no window.
using XWindowId = unsigned long;

// Pixels read from a window, 0xRRGGBB each, row after row.
struct XPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct XSize {
    int width = 0;
    int height = 0;
};

// The test's own connection to the X server named by DISPLAY. An X error (a window that went
// away) never ends the test: the call that caused it reports failure instead.
class XConnection final {
public:
    // The server named by `display`, or by DISPLAY when it is empty.
    explicit XConnection(const std::string& display = {});
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool isOpen() const;
    // True once a window manager has taken the screen (it owns the WM_Sn selection).
    bool hasWindowManager() const;

    // Windows titled exactly `title` (_NET_WM_NAME, else WM_NAME) anywhere below the root, so
    // also inside a window manager's frames. With pid > 0, only windows whose _NET_WM_PID is
    // pid.
    std::vector<XWindowId> findTopLevel(const std::string& title, long long pid = 0) const;
    // Looks every 20 ms until such a window exists; 0 when none came within the limit.
    XWindowId waitForTopLevel(const std::string& title, long long pid, int timeoutMs) const;

    bool exists(XWindowId window) const;
    XSize size(XWindowId window) const;
    XWindowId parentOf(XWindowId window) const;
    // True when `window` lies inside `ancestor` in the window tree (or is it).
    bool isInside(XWindowId window, XWindowId ancestor) const;

    // A synthetic key press and key release of a letter ('p', 'q'), sent to the window with
    // XSendEvent as another program sends them, whatever window has the focus.
    bool sendKey(XWindowId window, char letter) const;

    // A plain mapped window of the test's own; parent 0 is the root.
    XWindowId createWindow(int x, int y, int width, int height, XWindowId parent = 0) const;
    bool destroyWindow(XWindowId window) const;
    // WM_NAME, as an old program names its window.
    bool setTitle(XWindowId window, const std::string& title) const;
    bool setFocus(XWindowId window) const;
    XWindowId focus() const;
    // Makes `child` a child of `parent` (0: the root) at x, y.
    bool reparent(XWindowId child, XWindowId parent, int x, int y) const;
    bool moveResize(XWindowId window, int x, int y, int width, int height) const;
    bool raise(XWindowId window) const;

    // The window's pixels; empty when the window is not wholly visible on the screen.
    XPixels grab(XWindowId window) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fixtures
