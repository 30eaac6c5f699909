/*
 * Turns a stored sound name into a file of the sound theme and hands it to the player. The offered
 * names come from a fixed table, narrowed to what one folder holds, while playing searches all the
 * folders by file name and so isn't bound to that table. Both the list of names and the paths
 * found are kept for the life of the object.
 */
#include "Support/CopySound.h"

#include "Platform/Sound/SoundPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace Pellorin {

const QString CopySound::defaultName = QStringLiteral("Pop");
const QString CopySound::defaultThemeName = QStringLiteral("message-new-instant");

namespace {

// On Unix the System flag also lists broken links, so an entry here need not be a readable file;
// fileFor checks that separately.
const QDir::Filters listing = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

struct EventSound {
    const char* themeName;
    const char* title;
};

// The theme's sounds that last a moment, as a copy sound should; the instant-message sound is "Pop".
constexpr EventSound eventSounds[] = {
    {"message-new-instant", "Pop"},
    {"audio-volume-change", "Volume Change"},
    {"bell", "Bell"},
    {"camera-shutter", "Camera Shutter"},
    {"complete", "Complete"},
    {"device-added", "Device Added"},
    {"device-removed", "Device Removed"},
    {"dialog-error", "Error"},
    {"dialog-information", "Information"},
    {"dialog-warning", "Warning"},
    {"message", "Message"},
    {"power-plug", "Power Plug"},
    {"power-unplug", "Power Unplug"},
    {"screen-capture", "Screen Capture"},
    {"trash-empty", "Trash"},
    {"window-attention", "Attention"},
    {"window-question", "Question"},
};

// Only the default's theme name changes, "message-new-instant" to "Pop"; "bell" stays "bell".
QString storedName(const char* themeName)
{
    const QString name = QString::fromLatin1(themeName);
    return name == CopySound::defaultThemeName ? CopySound::defaultName : name;
}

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
    QSet<QString> present;
    for (const QString& folder : m_folders) {
        const QFileInfoList entries = QDir(folder).entryInfoList(listing, QDir::Unsorted);
        if (entries.isEmpty())
            continue;
        // Only the last suffix is dropped, and the set merges formats: "bell.oga" and "bell.wav"
        // both count as "bell".
        for (const QFileInfo& entry : entries)
            present.insert(entry.completeBaseName());
        break;
    }
    QStringList names;
    for (const EventSound& sound : eventSounds)
        if (present.contains(QString::fromLatin1(sound.themeName)))
            names.append(storedName(sound.themeName));
    // Compares translated titles, so the order follows the language in use at the first call.
    std::sort(names.begin(), names.end(), [](const QString& left, const QString& right) {
        return title(left).compare(title(right), Qt::CaseInsensitive) < 0;
    });
    if (names.isEmpty())
        names.append(defaultName);
    m_names = names;
    return *m_names;
}

QString CopySound::title(const QString& name)
{
    for (const EventSound& sound : eventSounds)
        if (storedName(sound.themeName) == name)
            return QCoreApplication::translate("Settings", sound.title);
    // A name stored before, or one of the theme's other sounds: its words, capitalised.
    QStringList words = name.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // Empty parts were skipped, so each word has a first letter: "phone-incoming-call" becomes
    // "Phone Incoming Call", and "--" leaves no words and is returned as it is.
    for (QString& word : words)
        word[0] = word[0].toUpper();
    return words.isEmpty() ? name : words.join(QLatin1Char(' '));
}

std::optional<QString> CopySound::fileFor(const QString& name) const
{
    if (name.isEmpty())
        return std::nullopt;
    // Unlike names(), this goes on to later folders when an earlier one has entries but not this
    // sound.
    for (const QString& folder : m_folders) {
        for (const QFileInfo& entry : QDir(folder).entryInfoList(listing, QDir::Name))
            if (entry.completeBaseName() == name && entry.isFile())
                return entry.absoluteFilePath();
    }
    // A file really called "Pop" wins; otherwise one further search uses the theme's name, which
    // differs from "Pop", so the recursion ends there.
    if (name == defaultName)
        return fileFor(defaultThemeName);
    return std::nullopt;
}

void CopySound::play(const QString& name)
{
    auto found = m_files.constFind(name);
    if (found == m_files.constEnd()) {
        // A failed search isn't remembered, so a sound installed later is found at the next play.
        const std::optional<QString> file = fileFor(name);
        if (!file)
            return;
        found = m_files.insert(name, *file);
    }
    m_player->play(*found, volume);
}

void CopySound::retry()
{
    m_player->retry();
}

} // namespace Pellorin
