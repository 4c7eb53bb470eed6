#pragma once

// A cover for MP4 outputs: one of the file's own pictures as a JPEG (an attached picture).

#include "av_ptr.h"

#include <string>

namespace quodec {

struct CoverPicture {
    av::PacketPtr packet; // the JPEG; empty when no picture was found
    int width = 0;
    int height = 0;
};

// The first picture that is not black from a tenth into the range on (the range starts at
// `rangeStart` seconds of the input and is `rangeLength` long, infinite when unknown), shown
// at its display aspect and at most `maxWidth` pixels wide (0: its own width). Reads the
// input through a reader of its own; finds nothing rather than failing.
CoverPicture makeCoverPicture(const std::string& inputPath, double rangeStart, double rangeLength,
                              int maxWidth);

// The picture in the file at `picturePath` (JPEG, PNG or BMP, such as a snapshot) as the cover,
// at most `maxWidth` pixels wide (0: its own width). Finds nothing rather than failing.
CoverPicture coverFromPictureFile(const std::string& picturePath, int maxWidth);

} // namespace quodec
