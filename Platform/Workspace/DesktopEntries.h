#pragma once

#include "Platform/Workspace/WindowMarks.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Platform {

// The installed applications' desktop files, and the one a window belongs to. The id of an entry is the
// file's path below applications/ with '/' as '-', without ".desktop": what the application picker lists
// and rules store, so a window must resolve to that same id whichever marks it carries.
class DesktopEntries {
public:
    struct Entry {
        QString id;
        QString name;
        // Its Categories name TerminalEmulator: it pastes with its own keystroke, not Ctrl+V.
        bool isTerminalEmulator = false;
        bool operator==(const Entry&) const = default;
    };

    // The applications/ folders to search, most important first (the XDG data dirs by default).
    explicit DesktopEntries(QStringList applicationDirs = {});

    // The entry a window belongs to, by the first of these that finds one (letter case aside except where
    // said): an application id that is a desktop-file id; the window's class, then its instance, equal to
    // a StartupWMClass (exactly, then letter case aside), to a desktop-file id, to the last dotted part of
    // one ("mousepad" for org.xfce.mousepad), or to the program an entry's Exec runs. Within one step the
    // entry whose Exec runs the program the class or instance names wins, then a more important folder;
    // an entry that runs a client or a daemon (emacsclient, foot --server) only when no other matches.
    std::optional<Entry> entryForWindow(const WindowMarks& marks);
    std::optional<Entry> entryForWindowClass(const QString& windowClass, const QString& instance = {});
    // The entry of a desktop-file id, letter case aside (rules store ids folded).
    std::optional<Entry> entryForID(const QString& id);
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
        QString program; // the file name of the program Exec runs
        bool inMenu = false;
        bool isClientOrDaemon = false; // its Exec runs a client or the server of a program
    };
    QList<Indexed> scan() const;
    void rescan();
    // Runs find over the index, scanning again when it finds nothing and the last scan is old enough that
    // an application may have been installed since.
    std::optional<Indexed> lookUp(const std::function<std::optional<Indexed>()>& find);
    std::optional<Indexed> indexedForID(const QString& id) const;

    QStringList m_dirs;
    QList<Indexed> m_entries;
    QDateTime m_scannedAt;
};

} // namespace Platform
