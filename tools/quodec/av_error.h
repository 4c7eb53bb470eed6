#pragma once

#include <string>

namespace quodec {

// The library's text for an AVERROR code.
std::string avErrorText(int error);

} // namespace quodec
