/*
 * Turns a digest into a file path and creates, reads, tests or removes the file there with POSIX
 * calls. Each of these operations asks path() first and goes no further when the name is not a
 * digest: write() throws, the others answer absent or false. Nothing is cached between calls, so
 * the state of the disk decides each answer.
 */
#include "PellorinStorage/BlobStore.h"

#include "PellorinStorage/FileError.h"
#include "PellorinStorage/PrivateFiles.h"
#include "PellorinCore/ClipNormalizer.h"
#include "PellorinCore/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pellorin {

namespace {

// Payload files hold one flavor or one thumbnail; nothing the store writes is larger than a flavor.
constexpr qint64 maxFileSize = ClipNormalizer::maxFlavorSize;

// 0 or the errno of the failure.
int writeAll(int fd, const QByteArray& data)
{
    const char* next = data.constData();
    qsizetype left = data.size();
    // One call may take fewer bytes than asked, so the loop goes on from where the last one
    // stopped; empty data makes no call at all.
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0) {
            // A signal came before any byte was written, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        next += written;
        left -= written;
    }
    return 0;
}

bool isRegularFile(const QString& path)
{
    // lstat looks at the link itself, so a symbolic link is not a regular file here, even when it
    // points to one.
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

bool BlobStore::isValidDigest(const QString& hash)
{
    if (hash.size() != 64)
        return false;
    for (const QChar c : hash) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

std::optional<QString> BlobStore::path(const QString& hash) const
{
    if (!isValidDigest(hash)) {
        PellorinLog::storage().error(
            QStringLiteral("Refusing a payload name that is not a digest (%1 characters)").arg(hash.size()));
        return std::nullopt;
    }
    // A digest starting with "ab12" lies in the subfolder "ab", under its full name.
    return directory + u'/' + hash.left(2) + u'/' + hash;
}

bool BlobStore::write(const QByteArray& data, const QString& hash) const
{
    const auto target = path(hash);
    if (!target)
        throw FileError(EINVAL, QStringLiteral("write a payload file"),
                        QStringLiteral("the name is not a digest"));
    // The name stands for the content, so an existing file is not compared with the data. Nothing
    // is hashed here: the caller must pass the digest of these very bytes.
    if (isRegularFile(*target))
        return false;
    const QString operation = QStringLiteral("create the payload folder");
    PrivateFiles::createFolders(directory, operation);
    PrivateFiles::createPrivateFolder(QFileInfo(*target).path(), operation);

    // Written to a new file beside the target (created exclusively, so never through a link), synced
    // and renamed over the target: a crash leaves either no file or the whole payload under the
    // digest's name, and a link planted at the name is replaced rather than followed.
    const QString writeOperation = QStringLiteral("write a payload file");
    // mkostemp overwrites the XXXXXX in this buffer, so afterwards it holds the real name that
    // rename and unlink need.
    QByteArray temporary = QFile::encodeName(*target) + ".writing-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw FileError(errno, writeOperation, QString::fromLocal8Bit(std::strerror(errno)));
    // From here code keeps the first failure: later steps are skipped once it is set, except
    // close, which must run in any case to release the descriptor.
    int code = ::fchmod(fd, 0600) == 0 ? writeAll(fd, data) : errno;
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.constData(), QFile::encodeName(*target).constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.constData());
        throw FileError(code, writeOperation, QString::fromLocal8Bit(std::strerror(code)));
    }
    return true;
}

std::optional<QByteArray> BlobStore::read(const QString& hash) const
{
    const auto source = path(hash);
    if (!source)
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(*source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    // Once opened, the QFile owns the descriptor and closes it on every return below; only a
    // failed open leaves that to us.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    struct stat info;
    // Asked of the open descriptor, not the path, so the answer concerns the file being read even
    // if the name has been replaced since.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxFileSize)
        return std::nullopt;
    const qint64 size = info.st_size;
    QByteArray data = file.read(size);
    // A file that shrank after its size was taken gives fewer bytes, which counts as a failure
    // rather than a shorter payload.
    if (file.error() != QFileDevice::NoError || data.size() != size)
        return std::nullopt;
    return data;
}

bool BlobStore::exists(const QString& hash) const
{
    const auto target = path(hash);
    return target && isRegularFile(*target);
}

bool BlobStore::remove(const QString& hash) const
{
    const auto target = path(hash);
    if (!target)
        return false;
    // A file that was already missing counts as removed, so a repeated call answers true as well.
    return ::unlink(QFile::encodeName(*target).constData()) == 0 || errno == ENOENT;
}

} // namespace Pellorin
