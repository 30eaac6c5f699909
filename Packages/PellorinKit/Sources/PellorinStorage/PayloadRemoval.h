#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Pellorin {

// Removes payload files so that no writer can lose one it has just recorded.
//
// A writer checks, inside its transaction, that the files it records exist (and writes them again when
// they do not). Checking the records and then unlinking would leave a gap: a writer could find the file
// present and commit between the check and the unlink. So each file is first renamed aside (the digest's
// name is free from then on, and a writer checking it writes the file again), then the records are
// checked under the writer's lock, and only then are the set-aside files unlinked, or put back when a
// record appeared meanwhile. The writer's lock is held for the check alone, never for file work.
//
// Unlinking a file whose blocks are on disk can wait a millisecond or more on the file system; many files
// are removed by several threads at once, so a large removal is not one long queue of waits.
class PayloadRemoval {
public:
    struct Candidate {
        QByteArray path; // in the file system's encoding
        // The digest whose record keeps the file; empty for a name that is no digest (never recorded).
        QString digest;
    };
    // Answers which of the digests have a record; called once per removal and may throw. It must run
    // under the writer's lock (a write transaction), so no writer commits while it reads.
    using RecordedDigests = std::function<QSet<QString>(const QStringList& digests)>;

    // Removes the candidates that have no record; answers how many it removed or tried to remove (files
    // that vanished meanwhile and files put back are not counted). Never throws: a failed check puts
    // every file back, failed renames and unlinks are logged and skipped.
    static qint64 remove(const QList<Candidate>& candidates, const RecordedDigests& recorded);

    // The digest whose file a removal set aside under this name and never finished with (a crash
    // between renaming and unlinking); absent for any other name.
    static std::optional<QString> digestOfSetAside(const QString& fileName);
    // Marks a set-aside name: "<digest>.removing-<token>".
    static const QString setAsideMarker;
};

} // namespace Pellorin
