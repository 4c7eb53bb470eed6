#pragma once

// Holds a picture stream under a player's rate where the encoder cannot: pictures of pure
// noise still cost several times the MPEG-4 limit at the encoder's coarsest quantiser. Once
// the stream has spent more than its rate and the start its encoder was given allow (which an
// encoder that keeps its rate never does), a picture that would take the stream past its
// rate is left out: the one before stays on screen until the next, and the encoder, which
// codes each picture's time, never sees it. (Repeating the picture before would cost
// nearly as much: the encoder refines it at the finer quantiser its rate control then
// chooses.) Times and sizes only: the caller keeps the frames.

#include <cstdint>

namespace quodec {

class RateGuard final {
public:
    // `limit` in bits per second; `startBits`: what the encoder's rate control lets the first
    // pictures spend beyond the rate (its buffer's fullness at the start).
    RateGuard(std::int64_t limit, std::int64_t startBits);

    // Whether the picture ending at `endSeconds` (output time) is left out. The first never is.
    bool leaveOut(double endSeconds);
    // What the encoder wrote for a picture.
    void spent(std::int64_t bits);

    std::int64_t leftOut() const { return leftOut_; }
    std::int64_t limit() const { return limit_; }

private:
    std::int64_t limit_;
    double aim_;   // bits per second aimed at, a little under the limit
    double start_; // bits
    double spent_ = 0.0;
    double lastPictureBits_ = 0.0;
    bool havePicture_ = false;
    bool holding_ = false; // the encoder has failed to keep the rate
    std::int64_t leftOut_ = 0;
};

} // namespace quodec
