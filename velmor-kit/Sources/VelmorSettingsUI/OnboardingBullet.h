#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace Velmor {

// One line of explanation on an onboarding page, after an icon tile.
class OnboardingBullet : public QWidget {
    Q_OBJECT
public:
    OnboardingBullet(const QString& symbol, const QColor& tint, const QString& text,
                     QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }

private:
    QLabel* m_text = nullptr;
};

} // namespace Velmor
