#include "PellorinCore/AsciiRuns.h"

#include <cstdint>
#include <cstring>

namespace Pellorin::AsciiRuns {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highBits = 0x8080808080808080ull;

} // namespace

std::size_t length(const unsigned char* data, std::size_t size, bool stopAtNul)
{
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        // A byte of zero is the only one that borrows from its top bit when one is taken from each.
        const std::uint64_t zero = stopAtNul ? (word - ones) & ~word & highBits : 0;
        if ((word & highBits) | zero)
            break;
    }
    while (i < size && data[i] < 0x80 && !(stopAtNul && data[i] == 0))
        ++i;
    return i;
}

// In each byte, adding 0x80 - 'A' sets the top bit from 'A' on and adding 0x80 - 'Z' - 1 from past 'Z'
// on, with no carry into the next byte.
void lower(const unsigned char* in, std::size_t size, char* out)
{
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, in + i, sizeof word);
        const std::uint64_t upper =
            (word + (0x80 - 'A') * ones) & ~(word + (0x80 - 'Z' - 1) * ones) & highBits;
        word |= upper >> 2;
        std::memcpy(out + i, &word, sizeof word);
    }
    for (; i < size; ++i)
        out[i] = char(in[i] + (unsigned(in[i] - 'A') < 26u ? 'a' - 'A' : 0));
}

} // namespace Pellorin::AsciiRuns
