/*
 * Makes one candidate file name after another, each call to next building on the state the last
 * one left.
 */
#include "clash_names.h"

#include "name_fit.h"

#include <algorithm>
#include <utility>

namespace quodec {

namespace {

constexpr std::size_t MaxPathBytes = 4095;

} // namespace

ClashNames::ClashNames(std::string name, ClashRule rule, std::size_t maxBytes)
    : rule_(rule)
    , maxBytes_(maxBytes)
    , current_(std::move(name)) {
    auto [stem, extension] = name_fit::splitExtension(current_);
    stem_ = std::move(stem);
    marks_ = std::move(extension);
}

std::string ClashNames::next() {
    std::string name;
    if (rule_ == ClashRule::New) {
        // marks_ grows from ".mp4" to "(new).mp4" to "(new)(new).mp4" while stem_ stays.
        marks_.insert(0, "(new)");
        name = name_fit::fitName(stem_, marks_, maxBytes_);
    } else if (rule_ == ClashRule::Number) {
        const auto [stem, extension] = name_fit::splitExtension(current_);
        name = name_fit::fitName(stem, "-1" + extension, maxBytes_);
    }
    // An unchanged name would come back for ever, so it ends the series.
    if (name.empty() || name == current_ || name.size() > maxBytes_) {
        return {};
    }
    current_ = name;
    return name;
}

std::size_t nameRoomBelow(const std::string& prefix) {
    // Testing first keeps the unsigned subtraction from wrapping; a 4000-byte prefix leaves 95.
    return prefix.size() >= MaxPathBytes
               ? 0
               : std::min(name_fit::MaxNameBytes, MaxPathBytes - prefix.size());
}

} // namespace quodec
