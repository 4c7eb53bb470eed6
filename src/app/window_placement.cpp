/*
 * Limits a window's top-left corner to a screen area, by one of two rules; both leave the position
 * alone when the area is invalid.
 */
#include "app/window_placement.h"

#include <QtGlobal>

namespace {

// In an area from 0 of length 1000, a length of 300 turns start 800 into 700; a length of 1200
// leaves only 0.
int keepWithin(int start, int length, int areaStart, int areaLength) {
    const int last = areaStart + qMax(0, areaLength - length);
    return qBound(areaStart, start, last);
}

} // namespace

QPoint keepTitleReachable(QPoint topLeft, QSize size, const QRect& available, int titleHeight,
                          int reach) {
    if (!available.isValid()) {
        return topLeft;
    }
    const int across = qMin(reach, size.width());
    // For width 400, reach 120 and an area of x 0 to 999, x stays between -280 and 880.
    const int x = qBound(available.left() + across - size.width(), topLeft.x(),
                         available.right() + 1 - across);
    const int y = qBound(available.top(), topLeft.y(), available.bottom() + 1 - titleHeight);
    return {x, y};
}

QPoint keepOnScreen(QPoint topLeft, QSize size, const QRect& available) {
    if (!available.isValid()) {
        return topLeft;
    }
    return {keepWithin(topLeft.x(), size.width(), available.left(), available.width()),
            keepWithin(topLeft.y(), size.height(), available.top(), available.height())};
}
