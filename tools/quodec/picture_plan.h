#pragma once

// The geometry of the output picture: crop the source first, then scale to the requested
// size, then put the bars of the pad sizes around it.

#include "option_values.h"
#include "options.h"

#include <optional>
#include <string>

namespace quodec {

struct PictureRequest {
    FrameSize source;
    Edges crop;
    std::optional<FrameSize> size; // -s; the cropped size when unset
    Edges pad;
    std::optional<Rational> aspect; // display aspect of the scaled picture
    bool evenFrame = true;          // 4:2:0 pictures need even sides and offsets
};

struct PicturePlan {
    int sourceWidth = 0;
    int sourceHeight = 0;
    int cropX = 0;
    int cropY = 0;
    int cropWidth = 0;
    int cropHeight = 0;
    int scaledWidth = 0;
    int scaledHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    int padLeft = 0;
    int padTop = 0;
    Rational sampleAspect{1, 1};

    bool cropped() const { return cropWidth != sourceWidth || cropHeight != sourceHeight; }
    bool padded() const { return frameWidth != scaledWidth || frameHeight != scaledHeight; }
};

// The size a picture is scaled down to so that it fits within `box`, proportions kept and
// both sides even; nothing when it fits already.
std::optional<FrameSize> fitWithin(FrameSize picture, FrameSize box);

// The source's size less the crop (at least 1x1).
FrameSize croppedSize(FrameSize source, const Edges& crop);

// Fails with a message (holding a failure word) when the crop leaves no picture or the frame
// gets too large.
std::optional<PicturePlan> planPicture(const PictureRequest& request, std::string& error);

} // namespace quodec
