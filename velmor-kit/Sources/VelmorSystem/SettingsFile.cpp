#include "VelmorSystem/SettingsFile.h"

#include "VelmorDiagnostics/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmor {

namespace {

// /dev/null is no folder: no file can exist below it, not even for root, so QSettings finds nothing to
// read, cannot make the folder to write in, and keeps every value in memory.
const QString memoryRoot = QStringLiteral("/dev/null");

struct Verdict {
    QString settingsPath;
    std::optional<QString> refusal;
};

QMutex verdictsLock;
QHash<QString, Verdict>& verdicts()
{
    static QHash<QString, Verdict> known;
    return known;
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The missing folders down to the file's, each made 0700; an existing one is left as it is.
void makeFolders(const QString& folder)
{
    const QString parent = QFileInfo(folder).path();
    if (folder.isEmpty() || parent == folder || QFileInfo(folder).isDir())
        return;
    makeFolders(parent);
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
}

struct Finding {
    QString what;   // for the log and the user: "a named pipe (FIFO)"
    bool moveAside; // false: left where it is
};

// Answers nothing when a regular file of ours, small enough, is at the path (made empty when missing);
// a file of ours that others may read is closed to them.
std::optional<Finding> inspect(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        makeFolders(QFileInfo(path).absolutePath());
        fd = ::open(native.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    0600);
        if (fd < 0 && errno == EEXIST)
            fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
            return Finding{QStringLiteral("in a folder that cannot be made (%1)").arg(errnoText(errno)),
                           false};
    }
    if (fd < 0) {
        if (errno == ELOOP)
            return Finding{QStringLiteral("a symbolic link"), true};
        return Finding{QStringLiteral("a file that cannot be opened (%1)").arg(errnoText(errno)), false};
    }
    struct stat info;
    std::optional<Finding> finding;
    if (::fstat(fd, &info) != 0)
        finding = Finding{QStringLiteral("a file that cannot be examined (%1)").arg(errnoText(errno)), false};
    else if (S_ISFIFO(info.st_mode))
        finding = Finding{QStringLiteral("a named pipe (FIFO)"), true};
    else if (S_ISDIR(info.st_mode))
        finding = Finding{QStringLiteral("a folder"), true};
    else if (!S_ISREG(info.st_mode))
        finding = Finding{QStringLiteral("a device or socket, not a regular file"), true};
    else if (info.st_uid != ::geteuid())
        finding = Finding{QStringLiteral("a file that belongs to another user"), false};
    else if (info.st_size > SettingsFile::sizeLimit)
        finding = Finding{QStringLiteral("a file of %1 bytes, more than the %2 a settings file may have")
                              .arg(qint64(info.st_size))
                              .arg(SettingsFile::sizeLimit),
                          true};
    else if ((info.st_mode & 077) != 0)
        ::fchmod(fd, info.st_mode & 07700);
    ::close(fd);
    return finding;
}

Verdict judge(const QString& path)
{
    const std::optional<Finding> finding = inspect(path);
    if (!finding)
        return {path, std::nullopt};

    QString fate = QStringLiteral("it was left where it is");
    if (finding->moveAside) {
        const QString aside = path + QStringLiteral(".refused-") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
        // rename() moves a link or a pipe itself, never what it leads to.
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0)
            fate = QStringLiteral("it was moved aside to %1").arg(QFileInfo(aside).fileName());
        else
            fate = QStringLiteral("it could not be moved aside (%1) and was left where it is")
                       .arg(errnoText(errno));
    }
    Log::warn(QStringLiteral("Settings: %1 is %2; %3, and the settings are kept in memory for this run")
                  .arg(Log::redactingUserPaths(path), finding->what, fate));
    const QString refusal =
        QStringLiteral("The settings file %1 is %2; %3. The settings start from their defaults and are "
                       "not saved until %4 is started again.")
            .arg(path, finding->what, fate, QCoreApplication::applicationName());
    return {memoryRoot + path, refusal};
}

} // namespace

QString SettingsFile::guarded(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QMutexLocker locker(&verdictsLock);
    // A refusal holds for the run; a file in use is looked at again each time, so one that is replaced
    // by something else while the program runs is caught too.
    if (const auto found = verdicts().constFind(absolute); found != verdicts().cend())
        return found->settingsPath;
    const Verdict verdict = judge(absolute);
    if (verdict.refusal)
        verdicts().insert(absolute, verdict);
    return verdict.settingsPath;
}

std::optional<QString> SettingsFile::refusal(const QString& path)
{
    QMutexLocker locker(&verdictsLock);
    const auto found = verdicts().constFind(QFileInfo(path).absoluteFilePath());
    return found == verdicts().cend() ? std::nullopt : found->refusal;
}

bool SettingsFile::isInMemory(const QString& settingsPath)
{
    return settingsPath.startsWith(memoryRoot + u'/');
}

void SettingsFile::forgetForTesting()
{
    QMutexLocker locker(&verdictsLock);
    verdicts().clear();
}

} // namespace Velmor
