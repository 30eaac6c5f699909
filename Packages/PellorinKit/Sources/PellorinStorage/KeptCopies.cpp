/*
 * Stores copies as a run of records in one file and reads them back. append opens and checks the
 * file, calls read to learn where the last whole record ends, cuts off what follows, then adds
 * records until the size limit is reached. read walks the records from the start and stops at the
 * first one that is not whole. encode and decode must mirror each other field by field, as both
 * the reading and the cut depend on them.
 */
#include "PellorinStorage/KeptCopies.h"

#include "PellorinStorage/FileError.h"
#include "PellorinCore/Log.h"
#include "VelmorDiagnostics/RegularFile.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pellorin::KeptCopies {

namespace {

// Each record: this mark, the length of what follows, then the copy.
constexpr quint32 recordMark = 0x50'4b'43'31; // "PKC1"
// Two 32-bit numbers, the mark and the body's length: 4 + 4 bytes.
constexpr qsizetype headerSize = 8;

const QString writeOperation = QStringLiteral("keep copies for the next start");

// Takes the code as an argument because callers that close the file first must save errno, which
// close may change.
[[noreturn]] void fail(int code)
{
    throw FileError(code, writeOperation, QString::fromLocal8Bit(std::strerror(code)));
}

QByteArray encode(const Copy& copy)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fixed here and in decode, so that a file written under one Qt release is read the same way
    // under another.
    out.setVersion(QDataStream::Qt_6_0);
    // The flag before each optional text tells an absent one from one that is present but empty.
    out << copy.plainTextOnly << copy.clip.capturedAt.toMSecsSinceEpoch()
        << copy.clip.sourceAppBundleID.has_value() << copy.clip.sourceAppBundleID.value_or(QString())
        << copy.clip.sourceAppName.has_value() << copy.clip.sourceAppName.value_or(QString())
        << qint32(copy.clip.flavors.size());
    for (const CapturedClip::Flavor& flavor : copy.clip.flavors)
        out << flavor.type << flavor.data << flavor.entryIndex;
    return bytes;
}

std::optional<Copy> decode(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    Copy copy;
    qint64 capturedAt = 0;
    bool hasBundleID = false;
    bool hasName = false;
    QString bundleID;
    QString name;
    qint32 count = 0;
    in >> copy.plainTextOnly >> capturedAt >> hasBundleID >> bundleID >> hasName >> name >> count;
    // Each flavor takes at least one byte, so a count above the body's size cannot be true.
    if (in.status() != QDataStream::Ok || count < 0 || count > bytes.size())
        return std::nullopt;
    copy.clip.capturedAt = QDateTime::fromMSecsSinceEpoch(capturedAt, Qt::UTC);
    if (hasBundleID)
        copy.clip.sourceAppBundleID = bundleID;
    if (hasName)
        copy.clip.sourceAppName = name;
    for (qint32 i = 0; i < count; ++i) {
        CapturedClip::Flavor flavor;
        in >> flavor.type >> flavor.data >> flavor.entryIndex;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        copy.clip.flavors.append(std::move(flavor));
    }
    // Bytes left over mean the body was not written by encode.
    if (!in.atEnd())
        return std::nullopt;
    return copy;
}

void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked for, so the next round goes on from what is done;
        // a signal merely repeats the call.
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        done += written;
    }
}

} // namespace

qsizetype append(const QString& path, const QList<Copy>& copies)
{
    if (copies.isEmpty())
        return 0;
    const QByteArray native = QFile::encodeName(path);
    // O_APPEND puts each write at the file's current end, also after the cut below has moved it.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        fail(EINVAL);
    }
    // Whatever the umask gave a file made by an earlier run, it is ours alone.
    if ((info.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0) {
        const int code = errno;
        ::close(fd);
        fail(code);
    }
    // A record half written by a run that died is cut off, so that the new ones follow a whole one.
    const QList<Copy> before = info.st_size > 0 ? read(path) : QList<Copy>{};
    // The whole records' length is found by encoding them again: two of 200 bytes in a file of 450
    // give 400, and the last 50 are cut. A change to the format must therefore keep the length of
    // copies already written.
    qint64 size = 0;
    for (const Copy& copy : before)
        size += headerSize + encode(copy).size();
    if (size != info.st_size && ::ftruncate(fd, size) != 0) {
        const int code = errno;
        ::close(fd);
        fail(code);
    }
    qsizetype kept = 0;
    try {
        for (const Copy& copy : copies) {
            const QByteArray body = encode(copy);
            // Stops at the first copy that does not fit instead of trying smaller ones, so the
            // kept copies are the first ones of the list and the count tells which they are.
            if (size + headerSize + body.size() > sizeLimit)
                break;
            QByteArray record;
            QDataStream header(&record, QIODevice::WriteOnly);
            header << recordMark << quint32(body.size());
            record += body;
            writeAll(fd, record);
            size += record.size();
            // Counted only once writeAll has returned, so a record cut short is not among them.
            ++kept;
        }
        if (::fsync(fd) != 0)
            fail(errno);
    } catch (...) {
        // What was written whole stays; a record cut short is cut off by the next reading.
        ::close(fd);
        // With at least one record written the caller gets the count instead of the exception.
        if (kept == 0)
            throw;
        return kept;
    }
    ::close(fd);
    return kept;
}

QList<Copy> read(const QString& path)
{
    QList<Copy> copies;
    struct stat info {};
    // A failure of lstat of whatever kind counts as no file and is not logged.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return copies;
    if (!S_ISREG(info.st_mode)) {
        PellorinLog::storage().error(QStringLiteral("The file of copies kept for this start is no regular "
                                                    "file; it is left alone"));
        return copies;
    }
    const std::optional<QByteArray> bytes = Velmor::RegularFile::read(path, sizeLimit);
    if (!bytes) {
        PellorinLog::storage().error(
            QStringLiteral("The file of copies kept for this start cannot be read or is larger than %1 bytes")
                .arg(sizeLimit));
        return copies;
    }
    qsizetype at = 0;
    while (at < bytes->size()) {
        if (bytes->size() - at < headerSize)
            break;
        QDataStream header(bytes->mid(at, headerSize));
        quint32 mark = 0;
        quint32 length = 0;
        header >> mark >> length;
        // Compared as 64-bit numbers: with 50 bytes left, a header that claims 43 bytes or more
        // ends the reading, as 8 of the 50 are its own.
        if (mark != recordMark || qint64(length) > bytes->size() - at - headerSize)
            break;
        const std::optional<Copy> copy = decode(bytes->mid(at + headerSize, length));
        if (!copy)
            break;
        copies.append(*copy);
        at += headerSize + qsizetype(length);
    }
    if (at < bytes->size())
        PellorinLog::storage().error(
            QStringLiteral("The file of copies kept for this start ends in %1 bytes that are no whole copy; "
                           "the %2 copies before them are read")
                .arg(bytes->size() - at)
                .arg(copies.size()));
    return copies;
}

void remove(const QString& path)
{
    // A file that is already gone is no failure.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        PellorinLog::storage().error(
            QStringLiteral("Could not remove the file of copies kept for this start: ") +
            QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace Pellorin::KeptCopies
