#pragma once

#include <string_view>

namespace Pellorin {

// Calls `visit` with each code point of valid UTF-8, in order, until it answers false; a sequence cut short
// at the end gives what it holds. Answers whether every code point was visited.
template <class Visit>
bool forEachCodePoint(std::string_view text, Visit&& visit)
{
    for (size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const int length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (int k = 1; k < length && i + size_t(k) < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        if (!visit(cp))
            return false;
        i += size_t(length);
    }
    return true;
}

} // namespace Pellorin
