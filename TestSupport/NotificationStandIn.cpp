/*
 * Answers Notify calls on a D-Bus connection and keeps each one for the test to read. serve()
 * registers the object and then the name; from there Qt passes incoming calls to handleMessage(),
 * which appends to the list that notifications() copies out under the same lock.
 */
#include "TestSupport/NotificationStandIn.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QMutexLocker>

namespace PellorinTest {

namespace {

const QString serverName = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

NotificationStandIn::~NotificationStandIn()
{
    if (m_connection) {
        m_connection->unregisterService(serverName);
        m_connection->unregisterObject(serverPath, QDBusConnection::UnregisterTree);
    }
}

bool NotificationStandIn::serve(QDBusConnection connection)
{
    // Kept before registering, so the destructor also undoes a registration that got only halfway.
    m_connection = connection;
    return connection.registerVirtualObject(serverPath, this, QDBusConnection::SingleNode) &&
           connection.registerService(serverName);
}

QList<NotificationStandIn::Notification> NotificationStandIn::notifications() const
{
    const QMutexLocker lock(&m_mutex);
    return m_notifications;
}

bool NotificationStandIn::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Returning false leaves the call to Qt, which replies with an error.
    if (message.interface() != serverName || message.member() != QStringLiteral("Notify"))
        return false;
    const QVariantList arguments = message.arguments();
    Notification notification;
    notification.appName = arguments.value(0).toString();
    notification.replacesId = arguments.value(1).toUInt();
    notification.summary = arguments.value(3).toString();
    // A map nested in a message usually arrives still marshalled as a QDBusArgument, which toMap()
    // would turn into an empty map.
    const QVariant hints = arguments.value(6);
    notification.hints = hints.metaType() == QMetaType::fromType<QDBusArgument>()
                             ? qdbus_cast<QVariantMap>(hints.value<QDBusArgument>())
                             : hints.toMap();
    notification.expireTimeout = arguments.value(7).toInt();
    uint id = 0;
    {
        const QMutexLocker lock(&m_mutex);
        m_notifications.append(notification);
        // The id is the new length of the list, so the first is 1 and 0 is never given. A call
        // that replaces 1 is still appended and gets a new id.
        id = uint(m_notifications.size());
    }
    connection.send(message.createReply(QVariant::fromValue(id)));
    return true;
}

} // namespace PellorinTest
