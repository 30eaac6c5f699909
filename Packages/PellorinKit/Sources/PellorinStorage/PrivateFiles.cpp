#include "PellorinStorage/PrivateFiles.h"

#include "PellorinStorage/FileError.h"
#include "PellorinCore/Log.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pellorin::PrivateFiles {

namespace {

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

[[noreturn]] void fail(int code, const QString& operation)
{
    throw FileError(code, operation, QString::fromLocal8Bit(std::strerror(code)));
}

[[noreturn]] void failLink(const QString& operation)
{
    throw FileError(ELOOP, operation, QStringLiteral("a symbolic link is in the way"));
}

void makeParents(const QString& folder, const QString& operation)
{
    const QString parent = QFileInfo(folder).path();
    if (parent == folder || parent.isEmpty() || QFileInfo(parent).isDir())
        return;
    makeParents(parent, operation);
    if (::mkdir(QFile::encodeName(parent).constData(), folderMode) != 0 && errno != EEXIST)
        fail(errno, operation);
}

// The mode a file or folder of ours gets: exactly `wanted` when we just made it (whatever the umask),
// else its own mode without any access for group and others.
mode_t privateMode(mode_t current, mode_t wanted, bool created)
{
    return created ? wanted : (current & 07700);
}

// Gives what fd names its private mode; answers 0 or the errno of a failure that must stop the caller.
// Something that existed before and cannot be tightened (an immutable folder, say) is logged and
// used as it is: the user keeps the history they had.
int makePrivate(int fd, const struct stat& info, mode_t wanted, bool created)
{
    const mode_t mode = privateMode(info.st_mode & 07777, wanted, created);
    if (info.st_uid != ::geteuid() || (info.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0)
        return 0;
    if (created)
        return errno;
    PellorinLog::storage().error(QStringLiteral("Could not close a data file or folder to other users: %1")
                                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return 0;
}

} // namespace

void refuseLink(const QString& path, const QString& operation)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        failLink(operation);
}

void createPrivateFolder(const QString& folder, const QString& operation)
{
    const QByteArray native = QFile::encodeName(folder);
    const bool created = ::mkdir(native.constData(), folderMode) == 0;
    if (!created && errno != EEXIST)
        fail(errno, operation);
    // Opened without following a link, so the checks and the mode change apply to this very folder.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        struct stat info;
        if (::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            failLink(operation);
        fail(code, operation);
    }
    struct stat info;
    int code = 0;
    if (::fstat(fd, &info) != 0)
        code = errno;
    else
        code = makePrivate(fd, info, folderMode, created);
    ::close(fd);
    if (code != 0)
        fail(code, operation);
}

void createFolders(const QString& folder, const QString& operation)
{
    makeParents(folder, operation);
    createPrivateFolder(folder, operation);
}

void preparePrivateFile(const QString& path, const QString& operation)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
    const bool created = fd >= 0;
    if (!created && errno == EEXIST)
        fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            failLink(operation);
        fail(errno, operation);
    }
    struct stat info;
    int code = 0;
    if (::fstat(fd, &info) != 0)
        code = errno;
    else if (!S_ISREG(info.st_mode))
        code = EINVAL;
    else
        code = makePrivate(fd, info, fileMode, created);
    ::close(fd);
    if (code != 0)
        fail(code, operation);
}

} // namespace Pellorin::PrivateFiles
