#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Moves a window without a frame when its background is dragged with the left button. Where
// a window manager runs, it moves the window itself (as it would by a title bar); without
// one, the window follows the pointer and stays on the screen.
class WindowDrag final : public QObject {
    Q_OBJECT

public:
    // `handle` is the background that can be dragged; `window` the window it moves.
    WindowDrag(QWidget& handle, QWidget& window);

    // True while the window follows the pointer by this class's own moves.
    bool followingPointer() const { return following_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& handle_;
    QWidget& window_;
    bool following_ = false;
    QPoint grabOffset_; // from the window's top-left corner to the pointer
};
