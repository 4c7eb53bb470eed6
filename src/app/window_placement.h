#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window of `size` dragged to `topLeft` is put so that it stays on the screen's
// `available` area: wholly inside it where it fits, otherwise with its top-left corner (where
// the title and the close button are) inside.
QPoint keepOnScreen(QPoint topLeft, QSize size, const QRect& available);
