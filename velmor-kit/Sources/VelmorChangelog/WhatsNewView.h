#pragma once

#include "VelmorChangelog/Changelog.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace Velmor {

// A heading, the releases in a scrolling list (version and date, then each section's items), and "Got It".
class WhatsNewView : public QWidget {
    Q_OBJECT
public:
    WhatsNewView(const QString& title, const QList<Changelog::Release>& releases,
                 std::function<void()> onClose, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QPushButton* closeButton() const { return m_closeButton; }
    // The height at which the view shows every release without scrolling, at the given width.
    int fittingHeight(int width) const;

    static constexpr int minimumWidth = 380;
    static constexpr int minimumHeight = 300;

private:
    QWidget* makeReleaseBlock(const Changelog::Release& release);

    QString m_title;
    QLabel* m_heading = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_divider = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace Velmor
