#pragma once

#include "Settings/ShortcutRecorder.h"

#include <QWidget>

#include <functional>

class QScrollArea;

namespace Velmor {
class OnboardingFlow;
class OnboardingShell;
class PermissionsMonitor;
} // namespace Velmor

class QAbstractButton;

namespace Pellorin {

class AppSettings;
class PasteboardPermission;

// The welcome tour: one page per step in the onboarding shell, ending in "Start Using Pellorin".
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    // What the tour's pages show and change; the references outlive the view.
    struct Services {
        AppSettings& settings;
        PasteboardPermission& pasteboardAccess;
        // The watched permissions, made when the permissions page first shows them.
        std::function<Velmor::PermissionsMonitor&()> permissions;
        ShortcutRecorder::Context shortcuts;
    };

    OnboardingView(Services services, Velmor::OnboardingFlow& flow, std::function<void()> onFinish,
                   QWidget* parent = nullptr);

    Velmor::OnboardingShell* shell() const { return m_shell; }
    // The page shown now.
    QWidget* page() const { return m_page; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPage();
    // Puts the focus on the button that goes on (Next, or Start on the last page).
    void focusOnward();
    QWidget* makePage(qint64 index);
    void finish();

    Services m_services;
    Velmor::OnboardingFlow& m_flow;
    std::function<void()> m_onFinish;
    Velmor::OnboardingShell* m_shell = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
    QAbstractButton* m_next = nullptr;
    QAbstractButton* m_start = nullptr;
};

} // namespace Pellorin
