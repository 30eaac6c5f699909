/*
 * Plays the portal's side of the global shortcuts conversation over D-Bus. serve() registers this
 * object for the whole path tree below the portal root, so calls on session objects arrive in
 * handleMessage() as well. CreateSession and BindShortcuts are recorded and then go through
 * reply(), which sends first the request path and then the outcome chosen in Answers. Recorded
 * lists are guarded by one mutex, held only while a list is touched and not while sending;
 * activate() lets the test raise a shortcut afterwards.
 */
#include "TestSupport/PortalStandIn.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMutexLocker>

namespace PellorinTest {

namespace {

const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalRoot = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// Unpacks a map whether it is still marshalled or already a plain variant map; anything else gives
// an empty map.
QVariantMap standInMap(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// The caller's part of request and session paths: its unique name without the colon, dots made underscores.
QString callerPart(const QDBusMessage& message)
{
    // A caller named ":1.42" becomes "1_42", since a colon or dot is not allowed in an object
    // path.
    return message.service().mid(1).replace(u'.', u'_');
}

} // namespace

PortalStandIn::PortalStandIn(Answers answers)
    : m_answers(std::move(answers))
{
    // Needed before a shortcut list can be read from or put into a message.
    Platform::PortalShortcut::registerTypes();
}

PortalStandIn::~PortalStandIn()
{
    if (m_connection) {
        m_connection->unregisterService(portalName);
        m_connection->unregisterObject(portalRoot, QDBusConnection::UnregisterTree);
    }
}

bool PortalStandIn::serve(QDBusConnection connection)
{
    // Set before registering, so the destructor cleans up after a partial success. The object goes
    // up before the name, so a client that sees the name finds the object already there.
    m_connection = connection;
    return connection.registerVirtualObject(portalRoot, this, QDBusConnection::SubPath) &&
           connection.registerService(portalName);
}

QList<PortalStandIn::Bind> PortalStandIn::binds() const
{
    const QMutexLocker lock(&m_mutex);
    return m_binds;
}

QStringList PortalStandIn::sessions() const
{
    const QMutexLocker lock(&m_mutex);
    return m_sessions;
}

QStringList PortalStandIn::closedSessions() const
{
    const QMutexLocker lock(&m_mutex);
    return m_closed;
}

// Needs an earlier serve(), as the signal goes out through the stored connection.
void PortalStandIn::activate(const QString& id, QString session)
{
    if (session.isEmpty())
        session = sessions().value(sessions().size() - 1);
    QDBusMessage signal =
        QDBusMessage::createSignal(portalRoot, shortcutsInterface, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << quint64(1234) << QVariantMap();
    m_connection->send(signal);
}

bool PortalStandIn::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    // Only the interface name is checked, not which property is asked for. The number is wrapped
    // in a QDBusVariant because Get returns a variant; with shortcuts turned off the caller gets
    // an error instead.
    if (message.interface() == QStringLiteral("org.freedesktop.DBus.Properties") && member == u"Get") {
        if (m_answers.offersShortcuts && arguments.value(0).toString() == shortcutsInterface)
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        else
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                     QStringLiteral("No such interface")));
        return true;
    }
    // The session is identified by the path the call was sent to. It is recorded without being
    // looked up in m_sessions, and that list keeps it.
    if (message.interface() == QStringLiteral("org.freedesktop.portal.Session") && member == u"Close") {
        {
            const QMutexLocker lock(&m_mutex);
            m_closed.append(message.path());
        }
        connection.send(message.createReply());
        return true;
    }
    if (message.interface() != shortcutsInterface || !m_answers.offersShortcuts)
        return false;
    if (member == u"CreateSession") {
        const QVariantMap options = standInMap(arguments.value(0));
        // Caller ":1.42" with the token "s1" gets
        // "/org/freedesktop/portal/desktop/session/1_42/s1".
        const QString session = QStringLiteral("%1/session/%2/%3")
                                    .arg(portalRoot, callerPart(message),
                                         options.value(QStringLiteral("session_handle_token")).toString());
        // Only a session that is reported as made is recorded, so sessions() stays empty when the
        // answer is a refusal.
        if (m_answers.createSession == 0) {
            const QMutexLocker lock(&m_mutex);
            m_sessions.append(session);
        }
        reply(message, connection, options.value(QStringLiteral("handle_token")).toString(),
              m_answers.createSession, {{QStringLiteral("session_handle"), session}});
        return true;
    }
    if (member == u"BindShortcuts") {
        Bind bind;
        bind.session = arguments.value(0).value<QDBusObjectPath>().path();
        // Argument 0 is the session, 1 the shortcuts and 3 the options that carry the request
        // token.
        bind.shortcuts = qdbus_cast<Platform::PortalShortcutList>(arguments.value(1).value<QDBusArgument>());
        {
            // Recorded whatever the answer will be, so a test can also see a bind that was
            // refused.
            const QMutexLocker lock(&m_mutex);
            m_binds.append(bind);
        }
        Platform::PortalShortcutList bound;
        for (const Platform::PortalShortcut& shortcut : bind.shortcuts) {
            // Without bindOnly everything asked for is bound. If "a" and "b" are asked for and
            // bindOnly holds "a", only "a" is reported; an empty list reports none. The trigger
            // description simply repeats the preferred trigger.
            if (!m_answers.bindOnly || m_answers.bindOnly->contains(shortcut.id))
                bound.append({shortcut.id,
                              {{QStringLiteral("trigger_description"),
                                shortcut.properties.value(QStringLiteral("preferred_trigger"))}}});
        }
        reply(message, connection,
              standInMap(arguments.value(3)).value(QStringLiteral("handle_token")).toString(),
              m_answers.bindShortcuts, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
        return true;
    }
    return false;
}

// The call's reply names the request object; its outcome follows as that object's Response signal.
void PortalStandIn::reply(const QDBusMessage& message, const QDBusConnection& connection,
                          const QString& token, uint response, const QVariantMap& results)
{
    // Built from the caller's name and its own token, so a client can work out the path and listen
    // for the Response before it makes the call.
    const QString request = QStringLiteral("%1/request/%2/%3").arg(portalRoot, callerPart(message), token);
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    QDBusMessage signal = QDBusMessage::createSignal(
        request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    // The results go along only with code 0; any other code carries an empty map, so a refused
    // CreateSession does not give away its session path.
    signal << response << (response == 0 ? results : QVariantMap());
    connection.send(signal);
}

} // namespace PellorinTest
