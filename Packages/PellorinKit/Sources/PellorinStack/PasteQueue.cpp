/*
 * Holds the one explicit instantiation that the header's extern template declaration relies on.
 */
#include "PellorinStack/PasteQueue.h"

namespace Pellorin {

template class PasteQueue<ClipItem>;

} // namespace Pellorin
