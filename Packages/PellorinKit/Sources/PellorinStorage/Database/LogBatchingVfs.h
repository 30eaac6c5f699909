#pragma once

namespace Pellorin {

// A file layer over SQLite's default one that hands the frames a commit appends to the write-ahead log
// to the operating system in one system call, instead of two calls (header, then page) per frame. A copy
// writes about two dozen frames, and on a desktop machine those calls were half of what it cost.
//
// Writes to a log that continue where the previous one ended are gathered in memory; anything else the
// log's file is asked (a read, a write elsewhere, its size, a lock, closing) first writes out what is
// gathered. The commit's own request to sync the log ends the batch: the gathered frames are written,
// and the sync itself is left out, as with synchronous=NORMAL: a commit is in the operating system's
// hands before SQLite marks it committed in the shared index, so a crash of the process right after it
// loses nothing, and only a power loss can take back the last commits. A sync asked while nothing is
// gathered (the checkpoints' syncs, and the one after a log's header is written anew) syncs for real.
//
// So the connection that writes must run with synchronous=FULL: only then does each commit end with a
// sync of the log, and nothing stays gathered after a commit returns. Other files, and connections that
// never write the log, go through unchanged.
class LogBatchingVfs {
public:
    // The name under which the layer is registered with SQLite (registered on first use).
    static const char* name();

    // The most a log's file gathers before writing it out: the largest write SQLite's default layer
    // hands to the system in one call (it writes a larger one in pieces, or not at all where the length
    // is a multiple of 128 KiB). About thirty frames, more than most commits write; a larger transaction
    // (a cleared history) writes in batches of this size.
    static constexpr int batchLimit = 128 * 1024 - 1;
};

} // namespace Pellorin
