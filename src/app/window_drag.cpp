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
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event) {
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
            return true;
        }
        following_ = true;
        grabOffset_ = press->globalPosition().toPoint() - window_.pos();
        return true;
    }
    case QEvent::MouseMove: {
        if (!following_) {
            return false;
        }
        const QPoint pointer = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        QScreen* screen = window_.screen();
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
