#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

class QWidget;

// Moves a window without a frame when its background is dragged with the left button. Where
// a window manager runs, it moves the window itself (as it would by a title bar), and a move
// that leaves the window's top out of reach is set right once the window comes to rest;
// without one, the window follows the pointer and stays on the screen.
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
    void settled();

    bool following_ = false;
    bool systemMoving_ = false;
    QPoint grabOffset_; // from the window's top-left corner to the pointer
    QTimer settle_;     // the window manager's move is over when the window rests this long

public:
    static constexpr int SettleMs = 400;
    // The strip at the top by which the window is dragged, and how much of it must show.
    static constexpr int TitleHeight = 30;
    static constexpr int TitleReach = 120;
};
