#include "PellorinStorage/PayloadRemoval.h"

#include "PellorinStorage/BlobStore.h"
#include "PellorinCore/Log.h"
#include "VelmorDiagnostics/Error.h"

#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>
#include <unistd.h>

namespace Pellorin {

const QString PayloadRemoval::setAsideMarker = QStringLiteral(".removing-");

namespace {

// Below this many files a thread costs more than it saves.
constexpr qsizetype filesPerThread = 64;
// The threads spend their time waiting for the file system, not computing, so their number is not tied
// to the processor count: on an ext4 disk mounted with online discard, 20,000 unlinks took 25 s from one
// thread, 2.3 s from 8 and 1.7 s from 16.
constexpr qsizetype maxThreads = 16;

// Calls work(i) for every i below count, spread over several threads when there are many.
template <typename F>
void forEachIndex(qsizetype count, const F& work)
{
    const unsigned threads = unsigned(std::min(maxThreads, count / filesPerThread));
    if (threads <= 1) {
        for (qsizetype i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::atomic<qsizetype> next = 0;
    std::vector<std::jthread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (qsizetype i = next++; i < count; i = next++)
                work(i);
        });
    }
}

enum class State : char { untouched, setAside, vanished, failed };

} // namespace

qint64 PayloadRemoval::remove(const QList<Candidate>& candidates, const RecordedDigests& recorded)
{
    if (candidates.isEmpty())
        return 0;
    // A name of this call's own, so two removals of the same digest never take each other's file.
    const QByteArray suffix =
        setAsideMarker.toLatin1() + QUuid::createUuid().toByteArray(QUuid::Id128).left(12);

    QList<QByteArray> asides;
    asides.reserve(candidates.size());
    for (const Candidate& candidate : candidates)
        asides.append(candidate.path + suffix);
    std::vector<State> states(size_t(candidates.size()), State::untouched);
    std::atomic<int> renameFailures = 0;
    forEachIndex(candidates.size(), [&](qsizetype i) {
        if (::rename(candidates[i].path.constData(), asides[i].constData()) == 0) {
            states[size_t(i)] = State::setAside;
        } else if (errno == ENOENT) {
            states[size_t(i)] = State::vanished;
        } else {
            states[size_t(i)] = State::failed;
            ++renameFailures;
        }
    });

    QStringList digests;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (states[size_t(i)] == State::setAside && !candidates[i].digest.isEmpty())
            digests.append(candidates[i].digest);
    }
    QSet<QString> keep;
    bool keepAll = false;
    if (!digests.isEmpty()) {
        try {
            keep = recorded(digests);
        } catch (const Velmor::Error& error) {
            PellorinLog::storage().error(
                QStringLiteral("Kept %1 payload files: could not check their records: %2")
                    .arg(digests.size())
                    .arg(error.logDescription()));
            keepAll = true;
        }
    }

    std::atomic<int> putBackFailures = 0;
    std::atomic<int> unlinkFailures = 0;
    std::atomic<qint64> removed = renameFailures.load();
    forEachIndex(candidates.size(), [&](qsizetype i) {
        if (states[size_t(i)] != State::setAside)
            return;
        const Candidate& candidate = candidates[i];
        if (keepAll || (!candidate.digest.isEmpty() && keep.contains(candidate.digest))) {
            // Recorded again meanwhile. A writer may have written the file anew already; this copy holds
            // the same bytes, so putting it back over that one changes nothing.
            if (::rename(asides[i].constData(), candidate.path.constData()) != 0)
                ++putBackFailures;
            return;
        }
        ++removed;
        if (::unlink(asides[i].constData()) != 0 && errno != ENOENT)
            ++unlinkFailures;
    });

    if (renameFailures > 0 || unlinkFailures > 0)
        PellorinLog::storage().error(
            QStringLiteral("Could not remove %1 payload files").arg(renameFailures + unlinkFailures));
    if (putBackFailures > 0)
        PellorinLog::storage().error(QStringLiteral("Could not put back %1 payload files that were recorded "
                                                    "again; the orphan sweep restores them")
                                         .arg(putBackFailures.load()));
    return removed;
}

std::optional<QString> PayloadRemoval::digestOfSetAside(const QString& fileName)
{
    const QString digest = fileName.left(64);
    if (fileName.mid(64, setAsideMarker.size()) != setAsideMarker || !BlobStore::isValidDigest(digest))
        return std::nullopt;
    return digest;
}

} // namespace Pellorin
