#pragma once

// File names kept within the file system's limit of 255 bytes by shortening their stem, a
// whole UTF-8 character at a time, the way the application fits its output names.

#include <cstddef>
#include <string>
#include <utility>

namespace name_fit {

inline constexpr std::size_t MaxNameBytes = 255;

// `stem` followed by `tail`, the stem shortened by whole characters from its end until the
// whole fits in `maxBytes`; the tail is kept whole (so the result may still be longer when
// the tail alone is). Bytes that are not UTF-8 count as characters of their own.
std::string fitName(const std::string& stem, const std::string& tail,
                    std::size_t maxBytes = MaxNameBytes);

// The name cut at its last dot: "clip.mp4" -> {"clip", ".mp4"}, "clip" -> {"clip", ""}.
std::pair<std::string, std::string> splitExtension(const std::string& name);

} // namespace name_fit
