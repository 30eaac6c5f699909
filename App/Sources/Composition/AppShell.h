#pragma once

#include "Model/Presenter.h"
#include "Settings/SettingsServices.h"

#include <QObject>

#include <memory>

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
    explicit AppShell(AppModel& model, QObject* parent = nullptr);
    ~AppShell() override;

    // What the settings window takes of the model; its tour button goes through the model's presenter.
    static SettingsServices settingsServices(AppModel& model);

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
    std::unique_ptr<AppPanelActions> m_panelActions;
    std::unique_ptr<URLCommandRouter> m_router;
    // The windows go before the panel, as they did when the model held both.
    std::unique_ptr<PanelController> m_panel;
    std::unique_ptr<WindowManager> m_windows;
};

} // namespace Pellorin
