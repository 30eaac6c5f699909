#pragma once

#include "Platform/Linux/GlobalShortcuts/PortalShortcut.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

namespace PellorinTest {

// The desktop's portal service as a test's private bus sees it (org.freedesktop.portal.Desktop), with or
// without the GlobalShortcuts interface, answering each request as told and recording what it was asked.
// It answers on the bus's own thread, hence the lock.
class PortalStandIn : public QDBusVirtualObject {
public:
    struct Answers {
        bool offersShortcuts = true;
        uint createSession = 0; // Request::Response codes: 0 done, 1 cancelled by the user, 2 failed
        uint bindShortcuts = 0;
        std::optional<QStringList> bindOnly =
            std::nullopt; // the ids a successful bind reports bound (all when absent)
    };
    struct Bind {
        QString session;
        Platform::PortalShortcutList shortcuts;
    };

    explicit PortalStandIn(Answers answers);
    ~PortalStandIn() override;

    // Takes the portal's name on `connection` (a connection of its own to the bus); false when it could not.
    bool serve(QDBusConnection connection);

    QList<Bind> binds() const;
    QStringList sessions() const;
    QStringList closedSessions() const;
    // Sends Activated for the id, in the session (the last one made when empty).
    void activate(const QString& id, QString session = {});

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

private:
    void reply(const QDBusMessage& message, const QDBusConnection& connection, const QString& token,
               uint response, const QVariantMap& results);

    Answers m_answers;
    std::optional<QDBusConnection> m_connection;
    mutable QMutex m_mutex;
    QList<Bind> m_binds;
    QStringList m_sessions;
    QStringList m_closed;
};

} // namespace PellorinTest
