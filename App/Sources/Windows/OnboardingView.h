#pragma once

#include <QWidget>

#include <functional>

class QScrollArea;

namespace Velmor {
class OnboardingFlow;
class OnboardingShell;
} // namespace Velmor

namespace Pellorin {

class AppModel;

// The welcome tour: one page per step in the onboarding shell, ending in "Start Using Pellorin".
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(AppModel& model, Velmor::OnboardingFlow& flow, std::function<void()> onFinish,
                   QWidget* parent = nullptr);

    Velmor::OnboardingShell* shell() const { return m_shell; }
    // The page shown now.
    QWidget* page() const { return m_page; }

private:
    void showPage();
    QWidget* makePage(qint64 index);
    void finish();

    AppModel& m_model;
    Velmor::OnboardingFlow& m_flow;
    std::function<void()> m_onFinish;
    Velmor::OnboardingShell* m_shell = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
};

} // namespace Pellorin
