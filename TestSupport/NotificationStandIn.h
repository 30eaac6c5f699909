#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace PellorinTest {

// A desktop notification server as a test's private bus sees it (org.freedesktop.Notifications): it
// answers Notify with a new id and records what it was asked to show. It answers on the bus's own thread,
// hence the lock.
class NotificationStandIn : public QDBusVirtualObject {
public:
    struct Notification {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    ~NotificationStandIn() override;

    // Takes the server's name on `connection` (a connection of its own to the bus); false when it could not.
    bool serve(QDBusConnection connection);
    QList<Notification> notifications() const;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

private:
    std::optional<QDBusConnection> m_connection;
    mutable QMutex m_mutex;
    QList<Notification> m_notifications;
};

} // namespace PellorinTest
