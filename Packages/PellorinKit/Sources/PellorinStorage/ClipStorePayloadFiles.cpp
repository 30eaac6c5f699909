// Removing payload files: those whose last record a deletion took away, and those that never got one.
#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/Chunked.h"
#include "PellorinStorage/PayloadRemoval.h"
#include "PellorinCore/Log.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pellorin {

namespace {

// The digests among these that have a payload record, in chunks below SQLite's variable limit.
QSet<QString> recordedAmong(Connection& db, const QStringList& digests)
{
    QSet<QString> recorded;
    for (const QStringList& chunk : chunked(digests, inListChunkSize)) {
        QList<SqlValue> arguments;
        arguments.reserve(chunk.size());
        for (const QString& digest : chunk)
            arguments.append(digest);
        db.forEachRow(QStringLiteral("SELECT hash FROM blob WHERE hash IN (") + placeholders(chunk.size()) +
                          u')',
                      arguments, [&](const Row& row) { recorded.insert(row.text(0)); });
    }
    return recorded;
}

// The final check of a removal. A write transaction, though it changes nothing: it waits for the writer's
// lock, so every writer has either committed its records before it or checks its files after it.
PayloadRemoval::RecordedDigests recordedUnderWriter(Database& writer)
{
    return [&writer](const QStringList& digests) {
        return writer.write([&](Connection& db) { return recordedAmong(db, digests); });
    };
}

qint64 milliseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// One pass over the payload folder and its subfolders, deciding file by file.
class OrphanScan {
public:
    OrphanScan(const QSet<QString>& known, qint64 cutoffMs)
        : m_known(known)
        , m_cutoffMs(cutoffMs)
    {
    }

    // False when the folder cannot be opened.
    bool scanRoot(const QByteArray& path)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        scan(fd, path);
        return true;
    }

    QList<PayloadRemoval::Candidate> candidates;
    int restored = 0;

private:
    // Takes ownership of fd.
    void scan(int fd, const QByteArray& path)
    {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray entryPath = path + '/' + name;
            const QString fileName = QFile::decodeName(name);
            // A recorded payload is never touched, so it is not even looked at.
            if (entry->d_type == DT_REG && m_known.contains(fileName))
                continue;
            if (entry->d_type == DT_LNK)
                continue;
            if (entry->d_type == DT_DIR) {
                descend(::dirfd(dir), name, entryPath);
                continue;
            }
            struct stat info;
            if (::fstatat(::dirfd(dir), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                descend(::dirfd(dir), name, entryPath);
            else if (S_ISREG(info.st_mode) && !m_known.contains(fileName))
                consider(::dirfd(dir), fileName, entryPath, info);
        }
        ::closedir(dir);
    }

    void descend(int parentFd, const QByteArray& name, const QByteArray& path)
    {
        // Never through a link: the sweep stays inside the payload folder.
        const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            scan(fd, path);
    }

    void consider(int folderFd, const QString& fileName, const QByteArray& path, const struct stat& info)
    {
        const auto setAsideDigest = PayloadRemoval::digestOfSetAside(fileName);
        // A set-aside file's rename is its last change, and a removal that is still running renamed it
        // moments ago: its age counts from that change too.
        qint64 changedMs = milliseconds(info.st_mtim);
        if (setAsideDigest)
            changedMs = std::max(changedMs, milliseconds(info.st_ctim));
        if (changedMs >= m_cutoffMs)
            return;
        if (setAsideDigest && m_known.contains(*setAsideDigest)) {
            // Left by a removal that stopped after finding the payload recorded again: the record needs
            // its file back.
            const QByteArray digestName = QFile::encodeName(*setAsideDigest);
            struct stat present;
            if (::fstatat(folderFd, digestName.constData(), &present, AT_SYMLINK_NOFOLLOW) != 0 &&
                errno == ENOENT) {
                if (::renameat(folderFd, QFile::encodeName(fileName).constData(), folderFd,
                               digestName.constData()) == 0)
                    ++restored;
                return;
            }
            candidates.append({path, QString()});
            return;
        }
        candidates.append({path, BlobStore::isValidDigest(fileName) ? fileName : QString()});
    }

    const QSet<QString>& m_known;
    qint64 m_cutoffMs;
};

} // namespace

void ClipStore::removeBlobFiles(const QStringList& digests) const
{
    if (digests.isEmpty())
        return;
    // A first look on the reader side, so payloads recorded again in the meantime are not even moved.
    QSet<QString> recorded;
    try {
        recorded = database()->read([&](Connection& db) { return recordedAmong(db, digests); });
    } catch (const Velmor::Error& error) {
        PellorinLog::storage().error(
            QStringLiteral("Kept %1 payload files: could not check their records: %2")
                .arg(digests.size())
                .arg(error.logDescription()));
        return;
    }
    QList<PayloadRemoval::Candidate> candidates;
    for (const QString& digest : digests) {
        if (recorded.contains(digest))
            continue;
        if (const auto path = blobStore().path(digest))
            candidates.append({QFile::encodeName(*path), digest});
    }
    PayloadRemoval::remove(candidates, recordedUnderWriter(*database()));
}

qint64 ClipStore::sweepOrphanFiles(const QDateTime& olderThan) const
{
    const QSet<QString> known = database()->read([](Connection& db) {
        QSet<QString> hashes;
        db.forEachRow(QStringLiteral("SELECT hash FROM blob"), {},
                      [&](const Row& row) { hashes.insert(row.text(0)); });
        return hashes;
    });

    OrphanScan scan(known, olderThan.toMSecsSinceEpoch());
    if (!scan.scanRoot(QFile::encodeName(blobStore().directory)))
        return 0;
    if (scan.restored > 0)
        PellorinLog::storage().notice(
            QStringLiteral("Put back %1 recorded payload files that an unfinished removal had set aside")
                .arg(scan.restored));
    return PayloadRemoval::remove(scan.candidates, recordedUnderWriter(*database()));
}

} // namespace Pellorin
