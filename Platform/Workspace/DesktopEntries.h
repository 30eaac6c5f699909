#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// The installed applications' desktop files, looked up by an X window class: the desktop-file id (the
// file's path below applications/ with '/' as '-', without ".desktop") whose StartupWMClass is the class,
// else whose file name is the class (letter case aside), and its Name.
class DesktopEntries {
public:
    struct Entry {
        QString id;
        QString name;
        bool operator==(const Entry&) const = default;
    };

    // The applications/ folders to search, most important first (the XDG data dirs by default).
    explicit DesktopEntries(QStringList applicationDirs = {});

    std::optional<Entry> entryForWindowClass(const QString& windowClass, const QString& instance = {});
    // The Icon= value of that desktop-file id (a theme icon name or an absolute path); empty when no
    // application has the id or its file names no icon.
    QString iconForID(const QString& id);
    // Every application a menu would list (shown, of type Application), read from the folders now and
    // sorted by name. Touches no state of this object: callable on any thread.
    QList<Entry> menuEntries() const;

private:
    struct Indexed {
        Entry entry;
        QString startupWMClass;
        QString icon;
        bool inMenu = false;
    };
    QList<Indexed> scan() const;
    void rescan();

    QStringList m_dirs;
    QList<Indexed> m_entries;
    QDateTime m_scannedAt;
};

} // namespace Platform
