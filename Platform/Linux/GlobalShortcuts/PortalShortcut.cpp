/*
 * Registers the shortcut types with Qt's D-Bus layer and marshals one shortcut as a structure; Qt
 * builds the list's marshalling from these two operators.
 */
#include "Platform/Linux/GlobalShortcuts/PortalShortcut.h"

#include <QDBusMetaType>

namespace Platform {

void PortalShortcut::registerTypes()
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
}

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    // The order of the fields is the wire format, so both operators must keep it.
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace Platform
