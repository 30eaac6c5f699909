#include "PellorinStorage/ClipStore.h"

#include "PellorinStorage/Database/Database.h"

#include <QDirIterator>
#include <QFileInfo>

namespace Pellorin {

namespace {

// A link is counted as itself, never as what it points to: nothing outside the store's folder is ours.
qint64 fileBytes(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink() ? info.size() : 0;
}

qint64 folderBytes(const QString& folder)
{
    qint64 bytes = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    return bytes;
}

} // namespace

qint64 ClipStore::bytesOnDisk() const
{
    const std::shared_ptr<Database> current = database();
    qint64 bytes = folderBytes(blobStore().directory);
    if (!current->isInMemory()) {
        // The write-ahead log holds every change since the last checkpoint, often more than the file itself.
        for (const QLatin1String suffix : {QLatin1String(""), QLatin1String("-wal"), QLatin1String("-shm")})
            bytes += fileBytes(current->path() + suffix);
    }
    return bytes;
}

} // namespace Pellorin
