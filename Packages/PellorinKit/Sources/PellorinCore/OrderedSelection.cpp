/*
 * Emits the QUuid instantiation that the header's extern declaration leaves to the linker.
 */
#include "PellorinCore/OrderedSelection.h"

namespace Pellorin {

template class OrderedSelection<QUuid>;

} // namespace Pellorin
