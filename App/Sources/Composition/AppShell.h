#pragma once

#include "Model/Presenter.h"
#include "Settings/SettingsServices.h"

#include <QObject>

#include <memory>

namespace Platform {
class DesktopWatch;
class FileManager;
class LoginItems;
class ReduceMotionSetting;
class Screens;
class Workspace;
} // namespace Platform

namespace Pellorin {

class AppModel;
class AppPanelActions;
class PanelController;
class URLCommandRouter;
class WindowManager;

// The top of the composition root: puts the history panel and the windows on the root model. It makes
// each on first use and keeps it, hands it what it uses (the panel its actions and services, the windows
// theirs), and answers the model's requests for them as its presenter. The views never see the model.
// One per model, made after it and gone before it.
class AppShell : public QObject, public Presenter {
    Q_OBJECT
public:
    // What the panel and the windows take from the desktop themselves, beside the model's services: the
    // composition root builds it with the model's environment (SystemEnvironment::make), tests from fakes.
    struct Desktop {
        std::shared_ptr<Platform::Screens> screens;
        // Shows files and folders to the user in a file-manager window.
        std::shared_ptr<Platform::FileManager> fileManager;
        std::shared_ptr<Platform::LoginItems> loginItems;
        // Application names and icons for the settings' lists of applications.
        std::shared_ptr<Platform::Workspace> workspace;
        // Clicks and active-window changes, for the history panel to go away when the user works elsewhere.
        std::shared_ptr<Platform::DesktopWatch> desktopWatch;
        // The desktop's preference for less motion (may be null: then it never asks for it).
        std::shared_ptr<Platform::ReduceMotionSetting> reduceMotion;
    };

    // Throws std::invalid_argument when a required part of `desktop` is missing.
    AppShell(AppModel& model, Desktop desktop, QObject* parent = nullptr);
    ~AppShell() override;

    // What the settings window takes of the model and the desktop; its tour button goes through the
    // model's presenter.
    static SettingsServices settingsServices(AppModel& model, const Desktop& desktop);

    PanelController& panel();
    WindowManager& windows();
    // pellorin: URLs, carried to the panel and the windows.
    URLCommandRouter& router();

    void showPanel(bool takeFocus = true);
    void togglePanel() override;
    void hidePanel() override;
    bool isPanelVisible() const override;
    void releasePanelCaches() override;
    void showOnboarding(bool restart, bool takeFocus) override;
    std::unique_ptr<StackPanel> makeStackPanel(PasteStack& stack) override;

private:
    AppModel& m_model;
    Desktop m_desktop;
    std::unique_ptr<AppPanelActions> m_panelActions;
    std::unique_ptr<URLCommandRouter> m_router;
    // The windows go before the panel, as they did when the model held both.
    std::unique_ptr<PanelController> m_panel;
    std::unique_ptr<WindowManager> m_windows;
};

} // namespace Pellorin
