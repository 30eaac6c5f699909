/*
 * Accepting a press closes the gate to later ones until advanceCompleted() or reset(); a refused
 * press changes no state.
 */
#include "PellorinStack/PasteAdvanceGate.h"

namespace Pellorin {

bool PasteAdvanceGate::registerPaste(const QDateTime& at)
{
    if (m_ignoreUntil && at < *m_ignoreUntil)
        return false;
    if (m_isAdvancePending)
        return false;
    m_isAdvancePending = true;
    return true;
}

void PasteAdvanceGate::reset()
{
    m_isAdvancePending = false;
    m_ignoreUntil.reset();
}

} // namespace Pellorin
