#pragma once

#include <QAbstractButton>

namespace Velmor {

class OnboardingFlow;

// One step in the onboarding shell's list: its tile and title (dimmed until reached), a green check on
// the steps before the current one and a faint highlight on the current one. The whole row takes clicks,
// and opens the step.
class OnboardingStepRow : public QAbstractButton {
    Q_OBJECT
public:
    OnboardingStepRow(OnboardingFlow& flow, qint64 position, QWidget* parent = nullptr);

    qint64 position() const { return m_position; }
    bool isReached() const;
    bool isCurrent() const;
    bool showsCheckmark() const;
    // The title's colour: primary once reached, secondary before.
    QColor textColor() const;
    // Where the title is drawn.
    QRect textRect() const;
    // Follows the flow's state: enabled exactly when the step is reachable.
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingFlow& m_flow;
    qint64 m_position;
};

} // namespace Velmor
