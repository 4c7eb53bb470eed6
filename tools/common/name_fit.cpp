#include "name_fit.h"

#include <utility>

namespace name_fit {

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Bytes of the last character of a non-empty text: a lead byte and the continuation bytes
// it announces, or one byte where the text is not UTF-8 there.
std::size_t lastCharacterBytes(const std::string& text) {
    const std::size_t size = text.size();
    std::size_t start = size - 1;
    while (start > 0 && size - start < 4 &&
           isContinuation(static_cast<unsigned char>(text[start]))) {
        --start;
    }
    const auto lead = static_cast<unsigned char>(text[start]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = lead < 0xF0 ? 3 : 1;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    return start + length == size ? length : 1;
}

} // namespace

std::string fitName(const std::string& stem, const std::string& tail, std::size_t maxBytes) {
    std::string kept = stem;
    while (!kept.empty() && kept.size() + tail.size() > maxBytes) {
        kept.resize(kept.size() - lastCharacterBytes(kept));
    }
    return kept + tail;
}

std::pair<std::string, std::string> splitExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) {
        return {name, std::string()};
    }
    return {name.substr(0, dot), name.substr(dot)};
}

} // namespace name_fit
