#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/Database/Database.h"

#include <sqlite3.h>

namespace Pellorin {

int ClipStore::mergeSearchIndex()
{
    // The full-text index is a stack of segments, and every lookup in it, the vocabulary read by a
    // search of one or two letters above all, visits each segment. A copy adds a segment of its own and
    // merges a little in its transaction; a merge of big segments begun there goes on a few pages per
    // copy for thousands of copies, and the segments added meanwhile pile up until the index merges
    // whole levels at once inside one copy. Here the index's own merge command finishes any merge in
    // progress and merges every level holding several segments, a few dozen pages per transaction, with
    // the copies waiting meanwhile let in between. What a search finds never changes with the
    // segments, so no observer is told of a step.
    int steps = 0;
    for (;;) {
        throwIfStopped();
        const std::shared_ptr<Database> db = database();
        db->yieldToWaitingWriters();
        const bool merged = db->write([&](Connection& connection) {
            const sqlite3_int64 before = sqlite3_total_changes64(connection.handle());
            connection.execute(QStringLiteral("INSERT INTO clip_fts (clip_fts, rank) VALUES ('merge', ?)"),
                               {qint64(searchMergeStepPages)});
            // The command itself counts one change; merging writes the index's own rows.
            const bool wrote = sqlite3_total_changes64(connection.handle()) - before > 1;
            connection.discardChangedTables();
            if (m_searchMergeStepDone)
                m_searchMergeStepDone(connection);
            return wrote;
        });
        if (!merged)
            return steps;
        ++steps;
    }
}

} // namespace Pellorin
