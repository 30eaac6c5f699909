#pragma once

#include <cstddef>

namespace Pellorin {

// Runs of ASCII, which even texts mostly in other scripts are full of (spaces, digits, punctuation), read
// and lowered eight bytes at a time.
namespace AsciiRuns {

// The number of leading bytes below 0x80; with `stopAtNul`, a NUL ends the run as well.
std::size_t length(const unsigned char* data, std::size_t size, bool stopAtNul = false);
// The ASCII lower case of `size` bytes below 0x80 into `out`, which may be `in` itself.
void lower(const unsigned char* in, std::size_t size, char* out);

} // namespace AsciiRuns

} // namespace Pellorin
