/*
 * Turns an FFmpeg error code into text through a zero-filled stack buffer.
 */
#include "av_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace quodec {

std::string avErrorText(int error) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, buffer, sizeof buffer);
    return buffer;
}

} // namespace quodec
