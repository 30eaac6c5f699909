#include "Composition/NotificationToast.h"

#include "VelmorDiagnostics/Log.h"
#include "VelmorSystem/Toast.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <memory>

namespace Pellorin {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

NotificationToast::NotificationToast(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
}

void NotificationToast::show(const QString& text)
{
    // A connection that never came up answers no call, not even with an error.
    if (!m_connection.isConnected()) {
        failed(QStringLiteral("no session bus: %1").arg(m_connection.lastError().message()), text);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // Transient and of low urgency: gone from the screen when it expires, kept in no history.
    const QVariantMap hints{{QStringLiteral("transient"), true},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(0))},
                            {QStringLiteral("desktop-entry"), QStringLiteral("pellorin")}};
    const int expires = int(Velmor::Toast::displayTime(std::nullopt).count());
    call << QStringLiteral("Pellorin") << m_shown << QStringLiteral("pellorin") << text << QString()
         << QStringList() << hints << expires;
    // Asked without waiting: a server that is slow to answer holds nothing up.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, 2000), this);
    QPointer<NotificationToast> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self, text](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (!self)
            return;
        const QDBusPendingReply<uint> reply = *done;
        if (!reply.isError()) {
            self->m_shown = reply.value();
            return;
        }
        self->failed(QStringLiteral("no notification server answered: %1").arg(reply.error().message()),
                     text);
    });
}

void NotificationToast::failed(const QString& why, const QString& text)
{
    Velmor::Log::warn(m_failedBefore ? QStringLiteral("Toast not shown: %1").arg(text)
                                     : QStringLiteral("Toast not shown (%1): %2").arg(why, text));
    m_failedBefore = true;
}

std::function<void(const QString&, const QString&, bool)> NotificationToast::forSessionBus()
{
    // Made on the first toast: the session bus is not asked at start.
    auto toast = std::make_shared<std::unique_ptr<NotificationToast>>();
    return [toast](const QString& text, const QString&, bool) {
        if (!*toast)
            *toast = std::make_unique<NotificationToast>(QDBusConnection::sessionBus());
        (*toast)->show(text);
    };
}

} // namespace Pellorin
