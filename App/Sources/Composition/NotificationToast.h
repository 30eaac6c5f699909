#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace Pellorin {

// A toast as a desktop notification (org.freedesktop.Notifications): on Wayland a program's own window
// cannot stay out of the keyboard's way (Qt offers no layer-shell surface, and a compositor such as sway
// gives every new toplevel the focus), while the notification server's bubble never takes it. Each toast
// replaces the one before, as toasts do. Where no server answers, the text goes to the program's log
// instead of onto the screen. GUI thread only.
class NotificationToast : public QObject {
    Q_OBJECT
public:
    explicit NotificationToast(QDBusConnection connection, QObject* parent = nullptr);

    void show(const QString& text);

    // The function the root model takes as its toast.
    static std::function<void(const QString& text, const QString& symbol, bool hideFromScreenSharing)>
    forSessionBus();

private:
    void failed(const QString& why, const QString& text);

    QDBusConnection m_connection;
    // The server's id of the toast on screen, which the next one replaces; 0 before the first.
    uint m_shown = 0;
    // Only the first failure is logged at length; later toasts name the text alone.
    bool m_failedBefore = false;
};

} // namespace Pellorin
