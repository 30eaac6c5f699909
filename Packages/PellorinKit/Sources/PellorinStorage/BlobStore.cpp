#include "PellorinStorage/BlobStore.h"

#include "PellorinStorage/FileError.h"
#include "PellorinStorage/PrivateFiles.h"
#include "PellorinCore/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Pellorin {

namespace {

constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool pathExists(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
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
    return directory + u'/' + hash.left(2) + u'/' + hash;
}

void BlobStore::write(const QByteArray& data, const QString& hash) const
{
    const auto target = path(hash);
    if (!target)
        throw FileError(EINVAL, QStringLiteral("write a payload file"),
                        QStringLiteral("the name is not a digest"));
    if (pathExists(*target))
        return;
    PrivateFiles::createFolders(QFileInfo(*target).path(), QStringLiteral("create the payload folder"));

    // QSaveFile writes a temporary file beside the target, syncs it and renames it over the target,
    // so a crash leaves either no file or the whole payload under the digest's name.
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(int(file.error()), QStringLiteral("write a payload file"), file.errorString());
    file.setPermissions(fileMode);
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(int(file.error()), QStringLiteral("write a payload file"), reason);
    }
    if (!file.commit())
        throw FileError(int(file.error()), QStringLiteral("write a payload file"), file.errorString());
}

std::optional<QByteArray> BlobStore::read(const QString& hash) const
{
    const auto source = path(hash);
    if (!source)
        return std::nullopt;
    QFile file(*source);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError || data.size() != size)
        return std::nullopt;
    return data;
}

bool BlobStore::exists(const QString& hash) const
{
    const auto target = path(hash);
    return target && pathExists(*target);
}

bool BlobStore::remove(const QString& hash) const
{
    const auto target = path(hash);
    if (!target)
        return false;
    return ::unlink(QFile::encodeName(*target).constData()) == 0 || errno == ENOENT;
}

} // namespace Pellorin
