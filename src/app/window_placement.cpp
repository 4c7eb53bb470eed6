#include "app/window_placement.h"

#include <QtGlobal>

namespace {

int keepWithin(int start, int length, int areaStart, int areaLength) {
    const int last = areaStart + qMax(0, areaLength - length);
    return qBound(areaStart, start, last);
}

} // namespace

QPoint keepOnScreen(QPoint topLeft, QSize size, const QRect& available) {
    if (!available.isValid()) {
        return topLeft;
    }
    return {keepWithin(topLeft.x(), size.width(), available.left(), available.width()),
            keepWithin(topLeft.y(), size.height(), available.top(), available.height())};
}
