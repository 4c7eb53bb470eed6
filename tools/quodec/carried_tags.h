#pragma once

// What an input says about itself (title, author, date, ...) turned into the tags of the
// output: picked by the keys real FLV writers use, cleaned, cut and dated in forms MP4 readers
// parse. Needs no media library.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quodec {

// Tags are cut at this many bytes, on a character boundary.
constexpr std::size_t MaxTagBytes = 255;

struct Tag {
    std::string key; // the muxer's key: title, artist, date, description, copyright
    std::string value;
};

// UTF-8 text fit for a tag: control characters dropped, bytes that are no UTF-8 replaced by
// U+FFFD, blanks at the ends trimmed, at most MaxTagBytes bytes.
std::string cleanTagText(const std::string& text);

// The date of `text` in ISO 8601: "2009-05-04T10:00:00Z" when the text tells the time and its
// zone (moved to UTC), else "2009-05-04". Reads ISO 8601 itself, the C library's
// "Mon May 04 10:00:00 2009" and the mail form "Mon, 04 May 2009 10:00:00 +0200"; nothing for
// anything else or a day that does not exist.
std::optional<std::string> isoDate(const std::string& text);

// The output's name without its folder and its extension, as a title.
std::string titleFromPath(const std::string& path);

// The tags for an output at `outputPath` from the input's metadata (key and value pairs, keys
// compared without case). Only the keys listed are read; a file without a title gets its
// name as title, and `titleFromName` tells so.
std::vector<Tag> carriedTags(const std::vector<std::pair<std::string, std::string>>& input,
                             const std::string& outputPath, bool* titleFromName = nullptr);

} // namespace quodec
