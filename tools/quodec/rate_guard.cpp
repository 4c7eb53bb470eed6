#include "rate_guard.h"

namespace quodec {

namespace {

// The stream's average lands under the limit by this share, as the encoder's own aim does.
constexpr double AimShare = 0.95;

} // namespace

RateGuard::RateGuard(std::int64_t limit, std::int64_t startBits)
    : limit_(limit)
    , aim_(static_cast<double>(limit) * AimShare)
    , start_(static_cast<double>(startBits)) {}

bool RateGuard::leaveOut(double endSeconds) {
    const double allowed = aim_ * endSeconds;
    if (!holding_ && spent_ > allowed + start_) {
        holding_ = true;
    }
    const bool out = holding_ && havePicture_ && spent_ + lastPictureBits_ > allowed;
    if (out) {
        ++leftOut_;
    }
    return out;
}

void RateGuard::spent(std::int64_t bits) {
    spent_ += static_cast<double>(bits);
    lastPictureBits_ = static_cast<double>(bits);
    havePicture_ = true;
}

} // namespace quodec
