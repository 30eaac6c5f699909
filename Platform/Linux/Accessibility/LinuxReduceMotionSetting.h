#pragma once

#include "Platform/Accessibility/ReduceMotionSetting.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <optional>

namespace Platform {

// The reduce-motion preference as the desktop portal's settings service publishes it: the standard
// "reduced-motion" appearance key, or, where the desktop only has it, GNOME's "enable-animations" switch
// turned off. Read once without blocking and then kept current from the service's change signal. Without a
// portal nothing is reduced.
class LinuxReduceMotionSetting : public ReduceMotionSetting {
    Q_OBJECT

public:
    explicit LinuxReduceMotionSetting(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QObject* parent = nullptr);

    bool isOn() const override;

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void read(const QString& group, const QString& key);
    void take(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection m_bus;
    // Unset until the portal has answered for that key, so that a late first answer never overrides a
    // change signal that arrived before it.
    std::optional<bool> m_reducedMotion;
    std::optional<bool> m_animationsOff;
};

} // namespace Platform
