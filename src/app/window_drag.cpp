/*
 * Turns left-button presses on the handle into moves of the window, through one event filter on
 * both widgets. A press first offers the move to the window system; if that accepts, the window's
 * Move events keep restarting a timer, whose end checks that the title can still be reached. If it
 * declines, the filter remembers the pointer's offset and moves the window itself until the button
 * is released.
 */
#include "app/window_drag.h"

#include "app/window_placement.h"

#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

WindowDrag::WindowDrag(QWidget& handle, QWidget& window)
    : QObject(&handle)
    , handle_(handle)
    , window_(window) {
    handle_.installEventFilter(this);
    window_.installEventFilter(this);
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMs);
    connect(&settle_, &QTimer::timeout, this, &WindowDrag::settled);
}

void WindowDrag::settled() {
    // Cleared before the correcting move below, so that the Move event it causes does not start
    // the timer again.
    systemMoving_ = false;
    QScreen* screen = window_.screen();
    if (screen == nullptr) {
        return;
    }
    const QPoint kept = keepTitleReachable(window_.pos(), window_.size(),
                                           screen->availableGeometry(), TitleHeight, TitleReach);
    if (kept != window_.pos()) {
        window_.move(kept);
    }
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        if (event->type() == QEvent::Move && systemMoving_) {
            settle_.start();
        }
        return false;
    }
    if (watched != &handle_) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) {
            return false;
        }
        QWindow* handleWindow = window_.windowHandle();
        // The window manager's own move keeps its rules (edges, other screens, snapping).
        if (handleWindow != nullptr && handleWindow->startSystemMove()) {
            systemMoving_ = true;
            // Started at the press too, so that a press without any movement still ends in
            // settled(), which clears the flag.
            settle_.start();
            return true;
        }
        following_ = true;
        // With the pointer at (500, 300) and the window at (400, 280) the offset is (100, 20); a
        // pointer at (510, 300) then puts the window at (410, 280).
        grabOffset_ = press->globalPosition().toPoint() - window_.pos();
        return true;
    }
    case QEvent::MouseMove: {
        if (!following_) {
            return false;
        }
        const QPoint pointer = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        QScreen* screen = window_.screen();
        // Without a screen the rectangle is invalid, and keepOnScreen returns the position
        // unchanged.
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
        window_.move(keepOnScreen(pointer - grabOffset_, window_.size(), area));
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (following_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            following_ = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}
