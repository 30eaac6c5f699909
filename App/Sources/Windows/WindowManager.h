#pragma once

#include "PellorinCore/ClipItem.h"
#include "Windows/OnboardingView.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Velmor {
class AppWindows;
class OnboardingFlow;
class SettingsNavigation;
} // namespace Velmor

namespace Pellorin {

class ClipEditing;

// Owns the settings, welcome-tour and text-editor windows: at most one of each, made when asked for,
// brought to the front when asked again, forgotten when closed. The settings navigation outlives its
// window, so a window made again shows the section, history and search where the user left them.
class WindowManager : public QObject {
    Q_OBJECT
public:
    static constexpr int settingsWidth = 860;
    static constexpr int settingsHeight = 620;
    static constexpr int settingsMinimumWidth = 740;
    static constexpr int settingsMinimumHeight = 480;
    static const QString settingsAutosaveName;

    // What the windows show and where they go; the references outlive the manager.
    struct Services {
        AppSettings& settings;
        ClipEditing& store;
        Velmor::AppWindows& appWindows;
        std::function<void()> beep;
        // The first finished tour ends in the history panel.
        std::function<void()> showPanel;
        // The settings window's content, kept on the navigation the manager holds.
        std::function<QWidget*(Velmor::SettingsNavigation& navigation)> makeSettings;
        OnboardingView::Services onboarding;
    };

    explicit WindowManager(Services services, QObject* parent = nullptr);
    ~WindowManager() override;

    void showSettings();
    void showOnboarding(bool restart, bool takeFocus);
    // Opens a fresh editor, replacing an open one unsaved: a new text (into the list when given), or the
    // item's text and title.
    void showTextEditor(const std::optional<ClipItem>& item, const std::optional<QUuid>& pinboardID,
                        bool takeFocus);

    QWidget* settingsWindow() const { return m_settingsWindow; }
    QWidget* onboardingWindow() const { return m_onboardingWindow; }
    QWidget* editorWindow() const { return m_editorWindow; }
    Velmor::SettingsNavigation& settingsNavigation() const { return *m_settingsNavigation; }
    Velmor::OnboardingFlow& onboardingFlow() const { return *m_onboardingFlow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeSettingsWindow();
    void present(QWidget* window, bool takeFocus);
    // Escape closes the window too, unless the window keeps it for itself (the editor, where it cancels).
    enum class Escape { closes, isTheWindows };
    void watch(QWidget* window, Escape escape);
    void windowClosed(QWidget* window);
    void closeEditor();
    void finishOnboarding();
    void retire(QWidget* window);

    Services m_services;
    std::unique_ptr<Velmor::SettingsNavigation> m_settingsNavigation;
    std::unique_ptr<Velmor::OnboardingFlow> m_onboardingFlow;
    QPointer<QWidget> m_settingsWindow;
    QPointer<QWidget> m_onboardingWindow;
    QPointer<QWidget> m_editorWindow;
    // Closed windows waiting for their deferred deletion; they must not outlive the model they read.
    QList<QPointer<QWidget>> m_retired;
};

} // namespace Pellorin
