#pragma once

#include "Platform/FileManager/FileManager.h"

#include <QDBusConnection>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace Platform {

// Asks the desktop's file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to show items
// selected; when none answers in time, or it answers with an error, opens the folders that hold them
// instead.
class LinuxFileManager : public FileManager {
public:
    using FolderOpener = std::function<bool(const QUrl& folder)>;

    static constexpr std::chrono::milliseconds defaultTimeout{3000};

    using BusSource = std::function<QDBusConnection()>;

    // `bus` is where the file manager is looked for; `openFolder` opens a folder when none answers
    // (default: the desktop's handler of file URLs). Its log lines are errors of the program's log.
    explicit LinuxFileManager(QDBusConnection bus, FolderOpener openFolder = {},
                              std::chrono::milliseconds timeout = defaultTimeout);
    // The bus is asked for when the first items are shown: connecting can wait for a bus to be started,
    // which the program's start should not (default: the session bus).
    explicit LinuxFileManager(BusSource bus = {}, FolderOpener openFolder = {},
                              std::chrono::milliseconds timeout = defaultTimeout);

    void showItems(const QStringList& paths, Completion completion) override;

private:
    BusSource m_busSource;
    std::optional<QDBusConnection> m_bus;
    FolderOpener m_openFolder;
    std::chrono::milliseconds m_timeout;
};

} // namespace Platform
