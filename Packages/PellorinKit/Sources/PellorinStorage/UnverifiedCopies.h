#pragma once

#include "PellorinCore/CapturedClip.h"

#include <QtGlobal>

#include <mutex>
#include <vector>

namespace Pellorin {

// The copies stored into a database file whose structure check has not answered yet, kept in memory
// until it does: should the file turn out damaged, they go on into the in-memory history instead of
// staying behind in that file alone. Holds up to a byte budget (a copy is never refused: the store
// waits for the answer before storing more once the budget is spent); thread-safe.
class UnverifiedCopies {
public:
    struct Copy {
        CapturedClip clip;
        bool plainTextOnly = false;
    };

    explicit UnverifiedCopies(qint64 byteBudget);

    // Keeps the copy, unless the answer has come.
    void hold(const CapturedClip& clip, bool plainTextOnly);
    // Whether the held copies have used up the budget (never once the answer has come).
    bool isFull() const;
    // The answer has come: answers the copies held, in the order they came, and holds none from now on.
    std::vector<Copy> close();

private:
    const qint64 m_byteBudget;
    mutable std::mutex m_mutex;
    std::vector<Copy> m_copies;
    qint64 m_bytes = 0;
    bool m_closed = false;
};

} // namespace Pellorin
