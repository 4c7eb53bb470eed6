#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window of `size` dragged to `topLeft` is put so that it stays on the screen's
// `available` area: wholly inside it where it fits, otherwise with its top-left corner (where
// the title and the close button are) inside.
QPoint keepOnScreen(QPoint topLeft, QSize size, const QRect& available);

// Where a window the window manager has moved to `topLeft` is put back so that its title
// strip (the top `titleHeight` pixels, by which it is dragged and closed) can still be
// reached: not above the screen's `available` area, and at least `reach` pixels of it across
// inside. A window whose title can be reached stays where it is.
QPoint keepTitleReachable(QPoint topLeft, QSize size, const QRect& available, int titleHeight,
                          int reach);
