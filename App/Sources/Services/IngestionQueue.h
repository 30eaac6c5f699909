#pragma once

#include "PellorinCore/CapturedClip.h"

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace Pellorin {

// The first-in, first-out hand-off between the GUI thread, which captures, and the one ingestion thread,
// which stores. Putting never blocks; taking blocks until there is a clip or the queue is closed and empty.
// What waits is bounded by the bytes of its clips: the store keeps up with copies as they come, and only
// one that takes none for a long while (the upgrade of a big history at the first start after an update)
// lets the queue grow, when a program that puts large contents on the clipboard over and over must not
// run the process out of memory.
class IngestionQueue {
public:
    struct Entry {
        CapturedClip clip;
        bool plainTextOnly = false;
    };
    static constexpr qint64 defaultByteBudget = qint64(512) * 1024 * 1024;

    explicit IngestionQueue(qint64 byteBudget = defaultByteBudget);

    enum class Put {
        queued,
        // The queue is closed.
        closed,
        // The clips waiting already hold the budget; a clip is always taken into an empty queue.
        full,
    };
    // Whether the clip was taken.
    Put put(Entry entry);
    // The bytes of the clips waiting.
    qint64 bytes() const;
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
    const qint64 m_byteBudget;
    qint64 m_bytes = 0;
    bool m_closed = false;
};

} // namespace Pellorin
