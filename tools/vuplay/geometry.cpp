/*
 * Scales a picture's shape to fit an area and centres the result, leaving bars on at most one pair
 * of sides.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace vuplay {

Rect fitRect(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight,
             double sampleAspect) {
    if (areaWidth <= 0 || areaHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) {
        return {};
    }
    const double sar = sampleAspect > 0.0 ? sampleAspect : 1.0;
    const double aspect = pictureWidth * sar / pictureHeight;
    Rect rect;
    // An area wider than the picture takes full height: 720x576 with square pixels is 1.25, so in
    // 800x600 it becomes 750x600 at x 25.
    if (static_cast<double>(areaWidth) / areaHeight > aspect) {
        rect.h = areaHeight;
        // Rounding could give 0 for a very thin picture; the clamp keeps at least one pixel.
        rect.w = std::clamp(static_cast<int>(std::lround(areaHeight * aspect)), 1, areaWidth);
    } else {
        rect.w = areaWidth;
        rect.h = std::clamp(static_cast<int>(std::lround(areaWidth / aspect)), 1, areaHeight);
    }
    rect.x = (areaWidth - rect.w) / 2;
    rect.y = (areaHeight - rect.h) / 2;
    return rect;
}

} // namespace vuplay
