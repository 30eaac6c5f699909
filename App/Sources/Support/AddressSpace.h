#pragma once

#include <QString>

namespace Pellorin::AddressSpace {

// The program keeps a dozen threads that mostly wait. By default each would reserve a stack the size of
// the stack limit (8 MiB) and, once it allocates, a malloc arena of its own (64 MiB of address space
// each): about a gigabyte reserved for nothing, which an address-space limit (ulimit -v) turns into
// failed thread starts. Threads get a 2 MiB stack unless they ask for another, and malloc keeps two
// arenas besides the main one. Call first thing in main, before any thread exists.
void economize();

// Hands memory freed into the allocator's arenas back to the system. Under the address sanitizer, which
// allocates on its own, it does nothing: the C library's allocator was then never set up, and two threads
// trimming at once would both set it up and corrupt it.
void giveBackFreedMemory();

// The line a start that ran out of memory ends with, naming the address-space limit when there is one.
QString outOfMemoryLine();

} // namespace Pellorin::AddressSpace
