#pragma once

#include "PellorinCore/CapturedClip.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace Pellorin {

// The unbounded first-in, first-out hand-off between the GUI thread, which captures, and the one
// ingestion thread, which stores. Putting never blocks and never drops; taking blocks until there is a
// clip or the queue is closed and empty.
class IngestionQueue {
public:
    struct Entry {
        CapturedClip clip;
        bool plainTextOnly = false;
    };

    // False once the queue is closed: the clip was not taken.
    bool put(Entry entry);
    // The oldest entry; none once the queue is closed and has run empty.
    std::optional<Entry> take();
    // Like take, but with the entries queued behind the oldest one too, up to `limit` in all, oldest
    // first; empty once the queue is closed and has run empty.
    std::vector<Entry> takeUpTo(std::size_t limit);
    // No more puts; what is queued can still be taken.
    void close();
    // Closes and throws away what is still queued; answers how many entries that were.
    std::size_t discard();
    std::size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_available;
    std::deque<Entry> m_entries;
    bool m_closed = false;
};

} // namespace Pellorin
