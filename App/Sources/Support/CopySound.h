#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Platform {
class SoundPlayer;
}

namespace Pellorin {

// The sounds a user can choose for a stored copy, and playing one by name. The names are the short event
// sounds of the desktop's sound theme, stored under the theme's file names; the stored default "Pop" plays
// the theme's instant-message sound. Long or technical theme sounds (ring tones, speaker tests) are not
// offered, though a name chosen earlier still plays.
class CopySound {
public:
    static const QString defaultName;      // "Pop"
    static const QString defaultThemeName; // "message-new-instant"
    static constexpr double volume = 0.4;

    // `soundFolders` are searched in order; the first that lists any entry gives the names.
    explicit CopySound(std::shared_ptr<Platform::SoundPlayer> player,
                       QStringList soundFolders = themeFolders());

    // sounds/freedesktop/stereo in each XDG data folder that has one.
    static QStringList themeFolders();

    // The short event sounds the theme has, by stored name ("Pop" for its instant-message sound), in the
    // order of their titles; "Pop" alone when the theme has none. Computed once.
    const QStringList& names();
    // The name a person reads in the sound menu: "Camera Shutter" for "camera-shutter".
    static QString title(const QString& name);
    // Plays the named sound; a name without a sound plays nothing.
    void play(const QString& name);
    // The sound settings changed: a sound system the player gave up on is tried again.
    void retry();

private:
    std::optional<QString> fileFor(const QString& name) const;

    std::shared_ptr<Platform::SoundPlayer> m_player;
    QStringList m_folders;
    std::optional<QStringList> m_names;
    QHash<QString, QString> m_files; // name -> sound file, once found
};

} // namespace Pellorin
