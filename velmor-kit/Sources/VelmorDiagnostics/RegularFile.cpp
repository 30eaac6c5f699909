/*
 * Reads a file, or tells its size, only when the path itself names a regular file. The read opens
 * first and then examines the descriptor, so the file that was checked is the one whose bytes are
 * returned.
 */
#include "VelmorDiagnostics/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmor::RegularFile {

std::optional<QByteArray> read(const QString& path, qint64 limit, int* openError)
{
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (openError)
        *openError = fd < 0 ? errno : 0;
    if (fd < 0)
        return std::nullopt;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // The limit is inclusive: a file of exactly `limit` bytes passes here and in the loop below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit)
        return std::nullopt;
    QByteArray data;
    data.reserve(qsizetype(info.st_size + 1));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            // A signal interrupted the call before it took any byte, so repeating it loses
            // nothing.
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        data.append(chunk, qsizetype(got));
        if (data.size() > limit) // it grew while we read
            return std::nullopt;
    }
    return data;
}

std::optional<qint64> size(const QString& path)
{
    struct stat info {};
    // lstat describes a link itself, so a link fails the S_ISREG test.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return qint64(info.st_size);
}

} // namespace Velmor::RegularFile
