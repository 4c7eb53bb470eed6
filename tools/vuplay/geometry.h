#pragma once

namespace vuplay {

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The largest rectangle with the picture's display aspect (its pixel size times its sample
// aspect ratio) that fits the area, centred; what is left over shows as black bars.
// An unknown sample aspect (0 or less) counts as square pixels.
Rect fitRect(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight,
             double sampleAspect);

} // namespace vuplay
