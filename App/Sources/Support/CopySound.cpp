#include "Support/CopySound.h"

#include "Platform/Sound/SoundPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Pellorin {

const QString CopySound::defaultName = QStringLiteral("Pop");
const QString CopySound::defaultThemeName = QStringLiteral("message-new-instant");

namespace {

const QDir::Filters listing = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

} // namespace

CopySound::CopySound(std::shared_ptr<Platform::SoundPlayer> player, QStringList soundFolders)
    : m_player(std::move(player))
    , m_folders(std::move(soundFolders))
{
}

QStringList CopySound::themeFolders()
{
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = data + QStringLiteral("/sounds/freedesktop/stereo");
        if (QFileInfo(folder).isDir() && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

const QStringList& CopySound::names()
{
    if (m_names)
        return *m_names;
    QStringList names;
    for (const QString& folder : m_folders) {
        const QFileInfoList entries = QDir(folder).entryInfoList(listing, QDir::Unsorted);
        if (entries.isEmpty())
            continue;
        for (const QFileInfo& entry : entries)
            names.append(entry.completeBaseName());
        break;
    }
    std::sort(names.begin(), names.end());
    if (names.isEmpty())
        names.append(defaultName);
    m_names = names;
    return *m_names;
}

std::optional<QString> CopySound::fileFor(const QString& name) const
{
    if (name.isEmpty())
        return std::nullopt;
    for (const QString& folder : m_folders) {
        for (const QFileInfo& entry : QDir(folder).entryInfoList(listing, QDir::Name))
            if (entry.completeBaseName() == name && entry.isFile())
                return entry.absoluteFilePath();
    }
    if (name == defaultName)
        return fileFor(defaultThemeName);
    return std::nullopt;
}

void CopySound::play(const QString& name)
{
    auto found = m_files.constFind(name);
    if (found == m_files.constEnd()) {
        const std::optional<QString> file = fileFor(name);
        if (!file)
            return;
        found = m_files.insert(name, *file);
    }
    m_player->play(*found, volume);
}

} // namespace Pellorin
