#include "Platform/Linux/Accessibility/LinuxReduceMotionSetting.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace Platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimationsKey = QStringLiteral("enable-animations");

// Older portals wrap the value of Read in a second variant; unwrap however deep it came.
QVariant unwrapped(QVariant value)
{
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

LinuxReduceMotionSetting::LinuxReduceMotionSetting(QDBusConnection bus, QObject* parent)
    : ReduceMotionSetting(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QDBusMessage)));
    read(appearanceGroup, reducedMotionKey);
    read(gnomeInterfaceGroup, enableAnimationsKey);
}

bool LinuxReduceMotionSetting::isOn() const
{
    return m_reducedMotion.value_or(false) || m_animationsOff.value_or(false);
}

void LinuxReduceMotionSetting::settingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3)
        return;
    take(arguments[0].toString(), arguments[1].toString(), unwrapped(arguments[2]));
}

void LinuxReduceMotionSetting::read(const QString& group, const QString& key)
{
    // ReadOne is the current method; portals older than it only know Read.
    auto ask = [this, group, key](const QString& method, auto onError) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
        call << group << key;
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, group, key, onError](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    const QDBusPendingReply<QDBusVariant> reply = *finished;
                    if (reply.isError()) {
                        onError();
                        return;
                    }
                    const bool known =
                        group == appearanceGroup ? m_reducedMotion.has_value() : m_animationsOff.has_value();
                    // A change signal that came first is newer than this answer.
                    if (!known)
                        take(group, key, unwrapped(reply.value().variant()));
                });
    };
    ask(QStringLiteral("ReadOne"), [ask] { ask(QStringLiteral("Read"), [] {}); });
}

void LinuxReduceMotionSetting::take(const QString& group, const QString& key, const QVariant& value)
{
    const bool before = isOn();
    if (group == appearanceGroup && key == reducedMotionKey) {
        // 1 asks for reduced motion; 0 and values this program does not know mean no preference.
        bool ok = false;
        const uint preference = value.toUInt(&ok);
        m_reducedMotion = ok && preference == 1;
    } else if (group == gnomeInterfaceGroup && key == enableAnimationsKey) {
        m_animationsOff = value.typeId() == QMetaType::Bool && !value.toBool();
    } else {
        return;
    }
    if (isOn() != before)
        emit changed(isOn());
}

} // namespace Platform
