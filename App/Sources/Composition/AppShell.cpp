/*
 * Creates the panel, the window manager and the URL router on first request and wires them to the
 * model and the desktop services. Requests arrive from the model through the presenter interface,
 * from URLs through the router's targets, and from the panel through its actions; they all end in
 * panel() or windows(). Those two accessors create what is missing, while the presenter's hide,
 * visibility and cache calls leave a panel that was never made alone. Callbacks made here refer
 * back to the model or the shell, so both have to outlive the parts that hold them, except where a
 * QPointer is used.
 */
#include "Composition/AppShell.h"

#include "Composition/AppPanelActions.h"
#include "Model/AppModel.h"
#include "Panel/PanelController.h"
#include "Platform/Screens/Screens.h"
#include "Platform/Workspace/Workspace.h"
#include "PellorinPaste/KeyboardLayout.h"
#include "Services/URLCommandRouter.h"
#include "Settings/SettingsView.h"
#include "Stack/StackPanelController.h"
#include "Settings/ShortcutsPane.h"
#include "Support/AppSettings.h"
#include "VelmorSettingsUI/SettingsShell.h"
#include "Windows/WindowManager.h"

#include <QCoreApplication>
#include <QPointer>

#include <stdexcept>
#include <string>

namespace Pellorin {

namespace {

void requirePart(bool present, const char* name)
{
    if (!present)
        throw std::invalid_argument(std::string("AppShell::Desktop lacks its ") + name);
}

} // namespace

AppShell::AppShell(AppModel& model, Desktop desktop, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_desktop(std::move(desktop))
{
    // These pointers are dereferenced or handed on later without another check, so a gap has to
    // surface here. `reduceMotion` is left out because it may be null.
    requirePart(m_desktop.screens != nullptr, "screens");
    requirePart(m_desktop.fileManager != nullptr, "fileManager");
    requirePart(m_desktop.loginItems != nullptr, "loginItems");
    requirePart(m_desktop.workspace != nullptr, "workspace");
    requirePart(m_desktop.desktopWatch != nullptr, "desktopWatch");
    m_panelActions = std::make_unique<AppPanelActions>(model, *this);
    // Comes last, so that a constructor that throws never leaves the model pointing at a shell
    // that doesn't exist.
    m_model.setPresenter(this);
}

AppShell::~AppShell()
{
    // Runs before the members are destroyed, so the model can't reach a panel or window manager
    // that is already going away.
    m_model.setPresenter(nullptr);
}

URLCommandRouter& AppShell::router()
{
    if (!m_router) {
        URLCommandRouter::Targets targets;
        // Each target calls panel() or windows() only when it runs. Making the router therefore
        // creates neither; the first URL that needs one does.
        targets.showPanel = [this](bool takeFocus) { panel().show(takeFocus); };
        targets.hidePanel = [this] { panel().hide(); };
        targets.isPanelVisible = [this] { return panel().isVisible(); };
        targets.showNewText = [this] { windows().showTextEditor(std::nullopt, std::nullopt, true); };
        targets.showSettings = [this] { windows().showSettings(); };
        m_router = std::make_unique<URLCommandRouter>(std::move(targets));
    }
    return *m_router;
}

PanelController& AppShell::panel()
{
    if (m_panel)
        return *m_panel;
    AppModel& model = m_model;
    // The report callback may be called late, so it watches the model with a QPointer and drops
    // the report once the model is gone.
    QPointer<AppModel> reportTo(&model);
    PanelController::Services services{
        .store = model.sharedStore(),
        .settings = model.settings(),
        .actions = *m_panelActions,
        .screens = *m_desktop.screens,
        .fileManager = *m_desktop.fileManager,
        .keyboardLayout = model.keyboardLayout(),
        .desktopWatch = m_desktop.desktopWatch,
        .reduceMotion = m_desktop.reduceMotion,
        .icons = model.icons(),
        .thumbnails = model.thumbnails(),
        .report =
            [reportTo](const QString& operation, const std::exception& error) {
                if (reportTo)
                    reportTo->report(operation, error);
            },
    };
    m_panel = std::make_unique<PanelController>(std::move(services));
    // The model hears of the panel only through these signals. They are connected once, right
    // after creation and before any caller can show the panel.
    connect(m_panel.get(), &PanelController::refused, &model, &AppModel::beep);
    connect(m_panel.get(), &PanelController::hidden, &model, &AppModel::panelDidHide);
    connect(m_panel.get(), &PanelController::shown, &model, &AppModel::panelDidShow);
    return *m_panel;
}

// Requires `loginItems` and `fileManager` to be set, since both are dereferenced; the constructor
// has checked this for the shell's own desktop. The lambdas hold the model by reference, so it
// must outlive the result. Permissions, updates, icons and the store are fetched when asked for,
// not while this is being filled in.
SettingsServices AppShell::settingsServices(AppModel& model, const Desktop& desktop)
{
    return {
        .settings = model.settings(),
        .capture = model.capture(),
        .maintenance = model.maintenance(),
        .folderAccess = model.folderAccess(),
        .pasteboardAccess = model.pasteboardAccess(),
        .copySound = model.copySound(),
        .shortcuts = model.shortcuts(),
        .loginItems = *desktop.loginItems,
        .fileManager = *desktop.fileManager,
        .workspace = desktop.workspace,
        .permissions = [&model]() -> Velmor::PermissionsMonitor& { return model.permissions(); },
        .updates = [&model]() -> Velmor::Updates& { return model.updates(); },
        .icons = [&model]() -> IconProvider& { return model.icons(); },
        .store = [&model] { return model.sharedStore(); },
        .dataDirectory = model.dataDirectory(),
        .beep = [&model] { model.beep(); },
        .showTour = [&model] { model.presenter().showOnboarding(true, true); },
    };
}

WindowManager& AppShell::windows()
{
    if (m_windows)
        return *m_windows;
    // A reference to the model itself, for the lambdas below to capture; they stay valid after
    // this function returns because the model outlives the shell.
    AppModel& model = m_model;
    OnboardingView::Services onboarding{
        .settings = model.settings(),
        .pasteboardAccess = model.pasteboardAccess(),
        .permissions = [&model]() -> Velmor::PermissionsMonitor& { return model.permissions(); },
        .shortcuts =
            ShortcutsPane::recorderContext(model.settings(), model.shortcuts(), [&model] { model.beep(); }),
    };
    WindowManager::Services services{
        .settings = model.settings(),
        .store = model.store(),
        .appWindows = model.appWindows(),
        .beep = [&model] { model.beep(); },
        .showPanel = [this] { showPanel(true); },
        .makeSettings = [this, &model](Velmor::SettingsNavigation& navigation) -> QWidget* {
            return SettingsView::make(settingsServices(model, m_desktop), navigation);
        },
        .onboarding = std::move(onboarding),
    };
    m_windows = std::make_unique<WindowManager>(std::move(services));
    return *m_windows;
}

void AppShell::showPanel(bool takeFocus)
{
    panel().show(takeFocus);
}

void AppShell::togglePanel()
{
    panel().toggle();
}

void AppShell::hidePanel()
{
    // Nothing to hide before the panel was ever made.
    if (m_panel)
        m_panel->hide();
}

bool AppShell::isPanelVisible() const
{
    // Doesn't go through panel(), so merely asking never creates one.
    return m_panel && m_panel->isVisible();
}

void AppShell::releasePanelCaches()
{
    // Without a panel there are no caches to release, and creating one for this would only use
    // more memory.
    if (m_panel)
        m_panel->releaseCaches();
}

void AppShell::showOnboarding(bool restart, bool takeFocus)
{
    windows().showOnboarding(restart, takeFocus);
}

std::unique_ptr<StackPanel> AppShell::makeStackPanel(PasteStack& stack)
{
    // The caller owns the returned panel and may keep it longer than the model, hence the
    // QPointer: without a model the answer is false. The setting is read at each call, so a change
    // applies without making a new panel.
    QPointer<AppModel> model(&m_model);
    return std::make_unique<StackPanelController>(
        stack, *m_desktop.screens, [model] { return model && model->settings().hideDuringScreenSharing(); });
}

} // namespace Pellorin
