#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Velmor {

class OnboardingFlow;
class OnboardingStepRow;
class PillButton;

// The frame of an onboarding window: the steps on the left (each opens its step once reached), the
// caller's page on the right, and a footer with "Back", the step counter and the caller's buttons. It
// draws the flow's state and changes it only through the flow's operations.
class OnboardingShell : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize size{780, 560};

    // Takes ownership of the content and the buttons.
    OnboardingShell(OnboardingFlow& flow, QWidget* content, QList<QWidget*> buttons,
                    QWidget* parent = nullptr);
    // With the standard forward button ("Next", then "Done" calling onFinish).
    OnboardingShell(OnboardingFlow& flow, std::function<void()> onFinish, QWidget* content,
                    QWidget* parent = nullptr);

    OnboardingFlow& flow() const { return m_flow; }
    QWidget* content() const { return m_content; }
    // Shows another page in place of the current one (which is deleted), for callers that follow the step.
    void setContent(QWidget* content);

    QList<OnboardingStepRow*> stepRows() const { return m_rows; }
    PillButton* backButton() const { return m_back; }
    QLabel* stepCounter() const { return m_counter; }
    QList<QWidget*> buttons() const { return m_buttons; }

    void refresh();

protected:
    // Return and Enter press the default button among the caller's buttons (the next button), in any
    // window that hosts the shell.
    void keyPressEvent(QKeyEvent* event) override;

private:
    OnboardingFlow& m_flow;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_page = nullptr;
    QList<OnboardingStepRow*> m_rows;
    PillButton* m_back = nullptr;
    QLabel* m_counter = nullptr;
    QWidget* m_leftSide = nullptr;
    QWidget* m_rightSide = nullptr;
    QList<QWidget*> m_buttons;
};

} // namespace Velmor
