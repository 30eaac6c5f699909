#pragma once

#include <QDateTime>

#include <optional>

namespace Pellorin {

// Lets at most one observed Command-V press start an advance of the paste stack at a time, and ignores
// the presses that fall in the window after our own synthetic paste. It never reads a clock: the
// caller passes the times in.
class PasteAdvanceGate {
public:
    PasteAdvanceGate() = default;

    // Whether this press may start an advance; a press exactly at the end of the ignore window counts.
    bool registerPaste(const QDateTime& at);
    // The advance is done; the ignore window stays.
    void advanceCompleted() { m_isAdvancePending = false; }
    // Replaces the window's end, also by an earlier moment.
    void ignorePastes(const QDateTime& until) { m_ignoreUntil = until; }
    void reset();

    bool operator==(const PasteAdvanceGate&) const = default;

private:
    bool m_isAdvancePending = false;
    std::optional<QDateTime> m_ignoreUntil; // absent: the distant past
};

} // namespace Pellorin
