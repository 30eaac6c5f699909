#pragma once

#include "PellorinStorage/ClipStore.h"
#include "PellorinCapture/PasteboardAccess.h"
#include "Stack/PasteStack.h"
#include "Support/WindowSystemKind.h"
#include "Platform/GlobalShortcuts/GlobalShortcuts.h"
#include "VelmorSystem/SystemPermission.h"

#include <QDateTime>
#include <QKeySequence>
#include <QObject>
#include <QTimer>
#include <QStringList>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace Platform {
class AppPresence;
class KeyEventPoster;
class KeyEventTap;
class KeyboardEventAccess;
class KeyboardLayoutSource;
class Pasteboard;
class PermissionServices;
class Workspace;
} // namespace Platform

namespace Velmor {
class AppWindows;
class PermissionsMonitor;
class Updates;
} // namespace Velmor

namespace Pellorin {

class AppSettings;
class CaptureService;
class CopySound;
class FolderAccess;
class MaintenanceService;
class PasteboardPermission;
class IconProvider;
class KeyboardLayout;
class PasteboardMonitor;
class PasteService;
class Presenter;
class ShortcutService;
class ThumbnailCache;

// The root object of the core: creates and wires the settings, the store, the pasteboard monitor and the
// services, and turns the services' failures into a log line, a beep, a toast and (by policy) an error
// report. The panel and the windows sit above it and are reached through the presenter the composition
// root sets. Lives on the GUI thread for the whole process.
class AppModel : public QObject {
    Q_OBJECT
public:
    // Everything the model and its services take from outside. The services and the ways to tell the user
    // are required: the program gets the desktop's own from SystemEnvironment::make(), tests hand in fakes.
    // Empty folders get the program's own. What only the panel and the windows use goes to them directly.
    struct Environment {
        QString settingsFile;  // default: $XDG_CONFIG_HOME/Pellorin/Pellorin.conf
        QString dataDirectory; // default: $XDG_DATA_HOME/Pellorin
        // What the services below work through; the texts that explain them follow it.
        WindowSystemKind windowSystem = WindowSystemKind::x11;
        std::shared_ptr<Platform::Pasteboard> pasteboard;
        std::shared_ptr<Platform::Workspace> workspace;
        std::unique_ptr<Platform::GlobalShortcuts> shortcuts;
        // Where the synthetic Ctrl+V goes, and the layouts its key code comes from.
        std::shared_ptr<Platform::KeyEventPoster> keyEventPoster;
        std::shared_ptr<Platform::KeyboardLayoutSource> keyboardLayouts;
        // The paste stack's view of the user's key presses, and whether it may have one.
        std::shared_ptr<Platform::KeyEventTap> keyEventTap;
        std::shared_ptr<Platform::KeyboardEventAccess> keyboardAccess;
        std::shared_ptr<Platform::AppPresence> presence;
        std::shared_ptr<Platform::PermissionServices> permissions;
        // A modal message; returns when the user dismissed it.
        std::function<void(const QString& message, const QString& informative)> alert;
        // A toast with a text and a symbol name; screen sharing does not show it when the user said so.
        std::function<void(const QString& text, const QString& symbol, bool hideFromScreenSharing)> toast;
        std::function<void()> beep;
        // The copy sounds the user can choose from, and playing one by name (the program: `copySound`).
        std::shared_ptr<CopySound> copySound;
        std::function<void(const QString& soundName)> playSound;
        // Asks the user for folders to grant for file previews (default: a folder dialog).
        std::function<std::optional<QStringList>(const QString& startFolder)> chooseFolders;
    };

    // Neither the data folder nor memory can hold a store: the application cannot run.
    class StoreUnavailable : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr std::chrono::milliseconds copySoundRepeatInterval{1500};

    // Throws StoreUnavailable (with the message to print) when even the in-memory store fails, and
    // std::invalid_argument when a platform service is missing.
    explicit AppModel(Environment environment, QObject* parent = nullptr);
    ~AppModel() override;

    // Once, when launching has finished: connects the services, starts capture and maintenance,
    // registers the global shortcuts, opens the welcome tour and tells about a store in memory.
    void start();
    // The quit path: stops capture, stores what is still queued (bounded) and lets go of the store.
    void shutdown();

    static QString defaultDataDirectory();

    AppSettings& settings() { return *m_settings; }
    const AppSettings& settings() const { return *m_settings; }
    ClipStore& store() { return *m_store; }
    const std::shared_ptr<ClipStore>& sharedStore() const { return m_store; }
    const std::optional<QString>& storageError() const { return m_storageError; }
    const QString& dataDirectory() const { return m_dataDirectory; }
    CaptureService& capture() { return *m_capture; }
    const CaptureService& capture() const { return *m_capture; }
    PasteService& pasting() { return *m_pasting; }
    MaintenanceService& maintenance() { return *m_maintenance; }
    FolderAccess& folderAccess() { return *m_folderAccess; }
    PasteboardPermission& pasteboardAccess() { return *m_pasteboardAccess; }
    // The post-events and input-monitoring permissions, watched; made on first use and kept.
    Velmor::PermissionsMonitor& permissions();
    CopySound& copySound() { return *m_environment.copySound; }
    // The permission the paste keystroke and the paste stack need, and the clipboard-access setting, read
    // afresh (the error reports tell them as they are now).
    Velmor::PermissionStatus permissionStatus(Velmor::SystemPermission permission) const;
    PasteboardAccess::Status pasteboardAccessStatus() const;
    ShortcutService& shortcuts() { return *m_shortcuts; }
    KeyboardLayout& keyboardLayout() { return *m_keyboardLayout; }
    // When the application shows itself as a regular one and when it goes back to the tray.
    Velmor::AppWindows& appWindows() { return *m_appWindows; }

    // The panel and the windows, as the shortcuts, the paste service and the settings reach them; a
    // stand-in that shows nothing until the composition root sets one. `presenter` outlives the model or
    // is unset (null) before it goes.
    Presenter& presenter() { return *m_presenter; }
    void setPresenter(Presenter* presenter);
    // Application and file icons, and decoded thumbnails: one of each, made on first use and kept.
    IconProvider& icons();
    ThumbnailCache& thumbnails();
    // The update checker, made on first use and kept; it waits while the history panel is shown.
    Velmor::Updates& updates();
    // The history panel went away: an update found while it was up is shown now, and what the panel and
    // the caches behind it hold is let go if it stays away for a while.
    void panelDidHide();
    void panelDidShow();

    // The paste stack, made on first use and kept (merely asking whether it runs makes it).
    PasteStack& stack();
    bool isPasteStackActive();
    void togglePasteStack();

    // Number of folders granted for file previews.
    int previewFolderCount() const;

    // A failed operation, as the services' `failed` signals and the panel tell it: logged, told to the
    // user with a beep and a toast and (by policy) reported.
    void report(const QString& operation, const std::exception& error);
    // A hint the paste service or the paste stack asks for (`hintRequested`), as a toast.
    void showHint(const QString& text);
    // The system beep, or what the environment put in its place.
    void beep() { m_environment.beep(); }
    void playCopySound(const QUuid& itemID);

signals:
    void storageErrorChanged();

private:
    void openStore();
    // The store on disk met a damaged file while running and went on in memory: told as a store that
    // could not be opened is.
    void storeDamaged(const QString& description, const QString& logDescription);
    void didStore(const ClipStore::IngestResult& result);
    // Copies fail for want of disk space: told once per episode.
    void tellDiskFull();
    void shortcutActivated(const QString& name);

    Environment m_environment;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<FolderAccess> m_folderAccess;
    std::shared_ptr<ClipStore> m_store;
    std::optional<QString> m_storageError;
    QString m_dataDirectory;
    std::shared_ptr<Platform::Pasteboard> m_pasteboard;
    std::shared_ptr<Platform::Workspace> m_workspace;
    std::shared_ptr<PasteboardMonitor> m_monitor;
    std::unique_ptr<ShortcutService> m_shortcuts;
    std::unique_ptr<KeyboardLayout> m_keyboardLayout;
    std::unique_ptr<Velmor::AppWindows> m_appWindows;
    std::unique_ptr<CaptureService> m_capture;
    std::unique_ptr<PasteService> m_pasting;
    std::unique_ptr<MaintenanceService> m_maintenance; // before the folder access and settings it reads
    std::unique_ptr<PasteboardPermission> m_pasteboardAccess;
    std::unique_ptr<Velmor::PermissionsMonitor> m_permissions;
    std::unique_ptr<PasteStack> m_stack; // after the paste service: it goes first
    // The panel and the windows above paint with them: their owner goes before the model.
    std::unique_ptr<IconProvider> m_icons;
    std::unique_ptr<ThumbnailCache> m_thumbnails;
    // Runs once the panel has stayed hidden for a while.
    QTimer m_memoryRelief;
    void releaseMemory();
    Presenter* m_presenter;
    std::unique_ptr<Velmor::Updates> m_updates;
    std::optional<std::pair<QUuid, QDateTime>> m_lastCopySound;
    bool m_isShutDown = false;
};

} // namespace Pellorin
