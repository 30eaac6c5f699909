#include "Model/AppModel.h"

#include "Model/Presenter.h"
#include "Stack/StackPanel.h"
#include "Support/AddressSpace.h"
#include "Support/AppSettings.h"
#include "Support/AppShortcuts.h"
#include "PellorinCapture/PasteboardMonitor.h"
#include "PellorinPaste/KeyboardLayout.h"
#include "Platform/AppPresence/AppPresence.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Workspace/Workspace.h"
#include "PellorinCapture/PasteboardAccess.h"
#include "Services/CaptureService.h"
#include "Services/MaintenanceService.h"
#include "Services/PasteService.h"
#include "Services/ShortcutService.h"
#include "Stack/PasteStack.h"
#include "Support/CopySound.h"
#include "Support/FolderAccess.h"
#include "Support/PasteboardPermission.h"
#include "Support/IconProvider.h"
#include "Support/ReportPolicy.h"
#include "Support/SessionTexts.h"
#include "Support/ThumbnailCache.h"
#include "VelmorDiagnostics/Error.h"
#include "VelmorDiagnostics/Log.h"
#include "VelmorSystem/AppWindows.h"
#include "VelmorUpdates/Updates.h"
#include "VelmorSystem/PermissionsMonitor.h"

#include <QPixmapCache>
#include <QStandardPaths>

namespace Pellorin {

using Velmor::Log;

namespace {

// How long the panel stays hidden before what it keeps to show itself faster is let go.
constexpr std::chrono::minutes memoryReliefDelay{1};

constexpr std::chrono::milliseconds quitDrainLimit{3000};
// What schema steps still running get at the quit before they are stopped. The copies waiting for them
// are kept for the next start, so little is gained by waiting longer for a step that takes minutes.
constexpr std::chrono::milliseconds upgradeQuitLimit{500};

QString localizedDescription(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const Velmor::Error*>(&error))
        return known->localizedDescription();
    return QStringLiteral("The operation couldn't be completed.");
}

void requireService(bool present, const char* name)
{
    if (!present)
        throw std::invalid_argument(std::string("AppModel::Environment lacks its ") + name);
}

// Stands in for the panel and the windows until the composition root sets its presenter.
class NoPresenter final : public Presenter {
public:
    void togglePanel() override {}
    void hidePanel() override {}
    bool isPanelVisible() const override { return false; }
    void releasePanelCaches() override {}
    void showOnboarding(bool, bool) override {}
    std::unique_ptr<StackPanel> makeStackPanel(PasteStack&) override { return nullptr; }
};

NoPresenter noPresenter;

} // namespace

QString AppModel::defaultDataDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Pellorin");
}

AppModel::AppModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_presenter(&noPresenter)
{
    const Environment& e = m_environment;
    requireService(e.pasteboard != nullptr, "pasteboard");
    requireService(e.workspace != nullptr, "workspace");
    requireService(e.shortcuts != nullptr, "shortcuts");
    requireService(e.keyEventPoster != nullptr, "keyEventPoster");
    requireService(e.keyboardLayouts != nullptr, "keyboardLayouts");
    requireService(e.keyEventTap != nullptr, "keyEventTap");
    requireService(e.keyboardAccess != nullptr, "keyboardAccess");
    requireService(e.presence != nullptr, "presence");
    requireService(e.permissions != nullptr, "permissions");
    requireService(e.alert != nullptr, "alert");
    requireService(e.toast != nullptr, "toast");
    requireService(e.beep != nullptr, "beep");
    requireService(e.copySound != nullptr, "copySound");
    requireService(e.playSound != nullptr, "playSound");
    // Before any window is made: the explanations they show are those of this window system.
    SessionTexts::setKind(e.windowSystem);

    m_settings = m_environment.settingsFile.isEmpty()
                     ? std::make_unique<AppSettings>()
                     : std::make_unique<AppSettings>(m_environment.settingsFile);
    // Told once the event loop runs: the alert waits for the user, the start must not.
    if (const std::optional<QString>& refusal = m_settings->fileRefusal())
        QTimer::singleShot(0, this, [this, text = *refusal] {
            m_environment.alert(QStringLiteral("Pellorin could not use its settings file"), text);
        });
    // A sound system found missing is not tried at every copy, only again once the user touches the sound.
    for (const auto changed : {&AppSettings::playSoundOnCopyChanged, &AppSettings::copySoundNameChanged})
        connect(m_settings.get(), changed, this, [this] { m_environment.copySound->retry(); });
    m_folderAccess = std::make_unique<FolderAccess>(m_settings->defaults(), m_environment.chooseFolders);
    m_folderAccess->migrateLegacyBookmark();
    m_folderAccess->restore();
    m_dataDirectory =
        m_environment.dataDirectory.isEmpty() ? defaultDataDirectory() : m_environment.dataDirectory;
    m_pasteboard = m_environment.pasteboard;
    m_workspace = m_environment.workspace;
    m_monitor = std::make_shared<PasteboardMonitor>(*m_pasteboard, *m_workspace);
    m_shortcuts = std::make_unique<ShortcutService>(std::move(m_environment.shortcuts), *m_settings);
    m_keyboardLayout = std::make_unique<KeyboardLayout>(m_environment.keyboardLayouts);
    m_appWindows = std::make_unique<Velmor::AppWindows>(*m_environment.presence);
    m_pasteboardAccess = std::make_unique<PasteboardPermission>(
        [pasteboard = m_pasteboard] { return PasteboardAccess::status(*pasteboard); },
        [] { PasteboardAccess::openSettings(); });

    openStore();
    m_memoryRelief.setSingleShot(true);
    m_memoryRelief.setTimerType(Qt::VeryCoarseTimer);
    m_memoryRelief.setInterval(memoryReliefDelay);
    connect(&m_memoryRelief, &QTimer::timeout, this, &AppModel::releaseMemory);

    m_capture = std::make_unique<CaptureService>(m_store, m_monitor, *m_settings);
    connect(m_capture.get(), &CaptureService::failed, this, &AppModel::report);
    connect(m_capture.get(), &CaptureService::diskFull, this, &AppModel::tellDiskFull);
    m_pasting = std::make_unique<PasteService>(PasteService::Parts{
        .store = m_store,
        .monitor = *m_monitor,
        .pasteboard = *m_pasteboard,
        .presence = *m_environment.presence,
        .permissions = *m_environment.permissions,
        .keyEventPoster = *m_environment.keyEventPoster,
        .layout = *m_keyboardLayout,
        .workspace = *m_workspace,
        .settings = *m_settings,
    });
    connect(m_pasting.get(), &PasteService::failed, this, &AppModel::report);
    connect(m_pasting.get(), &PasteService::hintRequested, this, &AppModel::showHint);
    m_maintenance =
        std::make_unique<MaintenanceService>(m_store, m_store, *m_settings, *m_folderAccess, m_dataDirectory);
    connect(m_maintenance.get(), &MaintenanceService::failed, this, &AppModel::report);
}

AppModel::~AppModel()
{
    // Waits for a listener call in progress: none reaches this model once it goes.
    if (m_store)
        m_store->setDamageListener({});
    shutdown();
}

void AppModel::storeDamaged(const QString& description, const QString& logDescription)
{
    Log::error(QStringLiteral("Database found damaged while running, or its upgrade failed; history goes on "
                              "in memory: ") +
                   logDescription,
               Velmor::ErrorReporter::Policy::always);
    m_storageError = description;
    emit storageErrorChanged();
    m_environment.alert(QStringLiteral("Pellorin could not open its database"),
                        QStringLiteral("History will not be saved until the app is restarted.\n\n") +
                            description);
}

void AppModel::openStore()
{
    try {
        // A big history takes half a second to check: capture starts meanwhile, and its copies are stored
        // beside the file (and held in memory) until the answer. One of an older schema takes minutes to
        // upgrade: capture starts meanwhile too, and its copies wait in the capture's queue until then.
        m_store =
            ClipStore::open(m_dataDirectory, m_settings->deviceID(), ClipStore::Verification::inBackground);
        // Called on whichever thread met the damage; the telling happens on ours.
        m_store->setDamageListener([this](const Velmor::Error& error) {
            QMetaObject::invokeMethod(
                this,
                [this, description = error.localizedDescription(), logDescription = Log::describe(error)] {
                    storeDamaged(description, logDescription);
                },
                Qt::QueuedConnection);
        });
        return;
    } catch (const std::exception& error) {
        Log::error(QStringLiteral("Failed to open database: ") + Log::describe(error),
                   Velmor::ErrorReporter::Policy::always);
        m_storageError = localizedDescription(error);
    }
    try {
        m_store = ClipStore::inMemory(m_settings->deviceID());
    } catch (const std::exception& error) {
        const QString text = dynamic_cast<const Velmor::Error*>(&error) ? Log::describe(error)
                                                                        : QString::fromUtf8(error.what());
        throw StoreUnavailable(
            QStringLiteral("Pellorin cannot create even an in-memory database: %1").arg(text).toStdString());
    }
}

void AppModel::start()
{
    // Our own synthetic Ctrl+V must not advance the paste stack.
    connect(m_pasting.get(), &PasteService::willSimulatePaste, this,
            [this] { stack().historyPasteWillSend(); });
    connect(m_pasting.get(), &PasteService::didSimulatePaste, this,
            [this] { stack().historyPasteDidSend(); });

    connect(m_capture.get(), &CaptureService::stored, this, &AppModel::didStore);
    m_capture->start(!m_storageError.has_value());
    m_maintenance->start();

    connect(m_shortcuts.get(), &ShortcutService::activated, this, &AppModel::shortcutActivated);
    m_shortcuts->start();

    if (!m_settings->hasCompletedOnboarding())
        presenter().showOnboarding(false, true);

    if (m_storageError) {
        m_environment.alert(QStringLiteral("Pellorin could not open its database"),
                            QStringLiteral("History will not be saved until the app is restarted.\n\n") +
                                *m_storageError);
    }
}

void AppModel::shutdown()
{
    if (m_isShutDown)
        return;
    m_isShutDown = true;
    // Long housekeeping (retention, clearing the history, thumbnailers) ends at its next step and leaves
    // the rest to the next start: the copies still queued get the writer, and the quit never waits for it.
    if (m_maintenance)
        m_maintenance->stop();
    // Copies wait for an upgrade of the store under way. It gets a moment, and is then stopped where it
    // is (the next start goes on from there); the copies that waited for it are kept for the next start.
    if (m_store)
        m_store->finishUpgrade(upgradeQuitLimit);
    if (m_capture)
        m_capture->finish(quitDrainLimit);
    if (m_maintenance)
        m_maintenance->waitForBackgroundWork();
}

PasteStack& AppModel::stack()
{
    if (m_stack)
        return *m_stack;
    m_stack = std::make_unique<PasteStack>(PasteStack::Parts{
        .loadItem = [store = m_store](const QUuid& id) { return store->item(id); },
        .writer = *m_pasting,
        .pasteboard = *m_pasteboard,
        .keyTap = m_environment.keyEventTap,
        .keyAccess = m_environment.keyboardAccess,
        .keyboardLayout = *m_keyboardLayout,
        .permissions = *m_environment.permissions,
        .keyEventPoster = *m_environment.keyEventPoster,
        .workspace = *m_workspace,
        // Made by the panel and windows above, at the stack's first start.
        .makePanel = [this](PasteStack& stack) { return presenter().makeStackPanel(stack); },
    });
    connect(m_stack.get(), &PasteStack::failed, this, &AppModel::report);
    connect(m_stack.get(), &PasteStack::hintRequested, this, &AppModel::showHint);
    return *m_stack;
}

bool AppModel::isPasteStackActive()
{
    return stack().isActive();
}

void AppModel::togglePasteStack()
{
    stack().toggle();
}

Velmor::PermissionStatus AppModel::permissionStatus(Velmor::SystemPermission permission) const
{
    return Velmor::SystemPermissions::status(*m_environment.permissions, permission);
}

PasteboardAccess::Status AppModel::pasteboardAccessStatus() const
{
    return PasteboardAccess::status(*m_pasteboard);
}

Velmor::PermissionsMonitor& AppModel::permissions()
{
    if (!m_permissions)
        m_permissions = std::make_unique<Velmor::PermissionsMonitor>(
            *m_environment.permissions, SessionTexts::permissions(m_environment.windowSystem));
    return *m_permissions;
}

void AppModel::setPresenter(Presenter* presenter)
{
    m_presenter = presenter ? presenter : &noPresenter;
}

void AppModel::releaseMemory()
{
    m_presenter->releasePanelCaches();
    if (m_thumbnails)
        m_thumbnails->clear();
    QPixmapCache::clear();
    if (m_store)
        m_store->releaseMemory();
    // What was freed goes back to the system instead of waiting in the allocator's arenas.
    AddressSpace::giveBackFreedMemory();
}

IconProvider& AppModel::icons()
{
    if (!m_icons)
        m_icons = std::make_unique<IconProvider>(*m_workspace);
    return *m_icons;
}

ThumbnailCache& AppModel::thumbnails()
{
    if (!m_thumbnails) {
        // The load holds the store, so a load in flight at shutdown still reads from a live store.
        m_thumbnails = std::make_unique<ThumbnailCache>(
            [store = m_store](const QString& hash) { return store->blobData(hash); });
    }
    return *m_thumbnails;
}

Velmor::Updates& AppModel::updates()
{
    if (!m_updates) {
        m_updates = std::make_unique<Velmor::Updates>(Velmor::Updates::Environment::standard(appWindows()));
        m_updates->isBusy = [this] { return presenter().isPanelVisible(); };
    }
    return *m_updates;
}

void AppModel::panelDidHide()
{
    if (m_updates)
        m_updates->appBecameIdle();
    m_memoryRelief.start();
}

void AppModel::panelDidShow()
{
    m_memoryRelief.stop();
}

void AppModel::shortcutActivated(const QString& name)
{
    if (name == AppShortcuts::togglePanel) {
        presenter().togglePanel();
    } else if (name == AppShortcuts::togglePasteStack) {
        togglePasteStack();
    }
}

int AppModel::previewFolderCount() const
{
    return int(m_folderAccess->folders().size());
}

void AppModel::didStore(const ClipStore::IngestResult& result)
{
    if (result.kind == ClipStore::IngestResult::Kind::inserted)
        m_maintenance->addPreview(result.id);
    if (m_settings->playSoundOnCopy())
        playCopySound(result.id);
    stack().copyStored(result.id);
}

void AppModel::playCopySound(const QUuid& itemID)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_lastCopySound && m_lastCopySound->first == itemID &&
        m_lastCopySound->second.msecsTo(now) < copySoundRepeatInterval.count())
        return;
    m_lastCopySound = std::make_pair(itemID, now);
    m_environment.playSound(m_settings->copySoundName());
}

void AppModel::report(const QString& operation, const std::exception& error)
{
    // One source location for every report that comes here: the reporter tells them apart by message.
    Log::error(operation + QStringLiteral(" failed: ") + Log::describe(error), reportPolicy(error));
    m_environment.beep();
    m_environment.toast(localizedDescription(error), QStringLiteral("exclamationmark.triangle.fill"),
                        m_settings->hideDuringScreenSharing());
}

void AppModel::tellDiskFull()
{
    m_environment.beep();
    m_environment.toast(QStringLiteral("The disk is full: the history cannot be saved until space is freed"),
                        QStringLiteral("exclamationmark.triangle.fill"),
                        m_settings->hideDuringScreenSharing());
}

void AppModel::showHint(const QString& text)
{
    m_environment.toast(text, QStringLiteral("doc.on.clipboard.fill"), m_settings->hideDuringScreenSharing());
}

} // namespace Pellorin
