#pragma once

#include <QWidget>

class QLabel;

namespace Velmor {

// The application's icon, name and a subtitle, at the top of the settings and onboarding sidebars.
class AppHeader : public QWidget {
    Q_OBJECT
public:
    explicit AppHeader(const QString& subtitle, QWidget* parent = nullptr);

    // The display name when one is set, else the application name, else the process name; read anew.
    static QString appName();
    // The application's short version, or "—" when the build carries none.
    static QString version();

    QLabel* nameLabel() const { return m_name; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_name = nullptr;
    QLabel* m_subtitle = nullptr;
};

} // namespace Velmor
