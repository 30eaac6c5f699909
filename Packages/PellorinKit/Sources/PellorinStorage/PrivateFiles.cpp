#include "PellorinStorage/PrivateFiles.h"

#include "PellorinStorage/FileError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pellorin::PrivateFiles {

namespace {

[[noreturn]] void fail(int code, const QString& operation)
{
    throw FileError(code, operation, QString::fromLocal8Bit(std::strerror(code)));
}

} // namespace

void createFolders(const QString& folder, const QString& operation)
{
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).path();
    if (parent != folder && !parent.isEmpty())
        createFolders(parent, operation);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        fail(errno, operation);
    if (!QFileInfo(folder).isDir())
        fail(ENOTDIR, operation);
}

void createFileIfMissing(const QString& path, const QString& operation)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST)
        fail(errno, operation);
}

} // namespace Pellorin::PrivateFiles
