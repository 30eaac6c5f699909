#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Platform {
class FileManager;
class LoginItems;
class Workspace;
} // namespace Platform

namespace Velmor {
class PermissionsMonitor;
class Updates;
} // namespace Velmor

namespace Pellorin {

class AppSettings;
class CaptureService;
class ClipReading;
class CopySound;
class FolderAccess;
class IconProvider;
class MaintenanceService;
class PasteboardPermission;
class ShortcutService;

// What the settings window shows and changes, filled in by the shell; each pane takes only the few of
// these it uses. The references outlive the settings window.
struct SettingsServices {
    AppSettings& settings;
    CaptureService& capture;
    MaintenanceService& maintenance;
    FolderAccess& folderAccess;
    PasteboardPermission& pasteboardAccess;
    CopySound& copySound;
    ShortcutService& shortcuts;
    Platform::LoginItems& loginItems;
    Platform::FileManager& fileManager;
    std::shared_ptr<Platform::Workspace> workspace;
    // Made on first use and kept, so they are asked for only when a pane shows them.
    std::function<Velmor::PermissionsMonitor&()> permissions;
    std::function<Velmor::Updates&()> updates;
    std::function<IconProvider&()> icons;
    // The store of this moment: a file found damaged while running puts the history in memory.
    std::function<std::shared_ptr<ClipReading>()> store;
    QString dataDirectory;
    std::function<void()> beep;
    // The welcome tour again, from its first page.
    std::function<void()> showTour;
};

} // namespace Pellorin
