#pragma once

#include <QString>

namespace Pellorin::AddressSpace {

// The program keeps a dozen threads that mostly wait. By default each would reserve a stack the size of
// the stack limit (8 MiB) and, once it allocates, a malloc arena of its own (64 MiB of address space
// each): about a gigabyte reserved for nothing, which an address-space limit (ulimit -v) turns into
// failed thread starts. Threads get a 2 MiB stack unless they ask for another, and malloc keeps two
// arenas besides the main one. Call first thing in main, before any thread exists.
void economize();

// The line a start that ran out of memory ends with, naming the address-space limit when there is one.
QString outOfMemoryLine();

} // namespace Pellorin::AddressSpace
