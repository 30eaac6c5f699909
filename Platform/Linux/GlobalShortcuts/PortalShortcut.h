#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace Platform {

// One shortcut as the desktop's GlobalShortcuts portal passes it (D-Bus "(sa{sv})"): its id and its
// properties ("description", "preferred_trigger" going out; "trigger_description" coming back).
struct PortalShortcut {
    QString id;
    QVariantMap properties;

    // Makes the type and its list known to Qt's D-Bus marshalling; idempotent.
    static void registerTypes();
};

using PortalShortcutList = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

} // namespace Platform

Q_DECLARE_METATYPE(Platform::PortalShortcut)
