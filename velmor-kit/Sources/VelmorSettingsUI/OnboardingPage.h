#pragma once

#include <QWidget>

class QLabel;

namespace Velmor {

// One step's page: a title, a subtitle that wraps at the page's width, and the caller's content below.
class OnboardingPage : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the content.
    OnboardingPage(const QString& title, const QString& subtitle, QWidget* content,
                   QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* content() const { return m_content; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace Velmor
