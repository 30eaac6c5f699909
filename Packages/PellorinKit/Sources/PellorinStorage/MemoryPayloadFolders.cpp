#include "PellorinStorage/MemoryPayloadFolders.h"

#include "PellorinCore/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pellorin::MemoryPayloadFolders {

namespace {

const QString prefix = QStringLiteral("pellorin-");

// The process id in a folder name of ours, or absent when the name is not one.
std::optional<qint64> processOf(const QString& name)
{
    if (!name.startsWith(prefix))
        return std::nullopt;
    const qsizetype dash = name.indexOf(u'-', prefix.size());
    if (dash < 0 || QUuid::fromString(name.mid(dash + 1)).isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 pid = name.mid(prefix.size(), dash - prefix.size()).toLongLong(&ok);
    return ok && pid > 0 ? std::optional(pid) : std::nullopt;
}

bool isAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

void removeStale(const QString& parent)
{
    const QDir dir(parent);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const auto pid = processOf(name);
        if (!pid || isAlive(*pid))
            continue;
        const QString path = dir.filePath(name);
        struct stat info;
        // Only real folders of this user: never one planted as a link, never another user's.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        remove(path);
    }
}

} // namespace

QString parentFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() || !QDir::isAbsolutePath(runtime) ? QDir::tempPath() : runtime;
}

QString create()
{
    const QString parent = parentFolder();
    removeStale(parent);
    const QString folder =
        QDir(parent).filePath(prefix + QString::number(::getpid()) + u'-' +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // Made, private like every payload folder, with the first payload file.
    return folder;
}

void remove(const QString& folder)
{
    // removeRecursively deletes links themselves, never what they point to.
    if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively())
        PellorinLog::storage().error(QStringLiteral("Could not remove the temporary payload folder"));
}

} // namespace Pellorin::MemoryPayloadFolders
