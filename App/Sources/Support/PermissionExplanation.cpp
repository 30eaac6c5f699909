/*
 * Maps a permission to the sentence that justifies it, translated at each call in the QObject
 * context; a permission without a case yields an empty string.
 */
#include "Support/PermissionExplanation.h"

#include <QObject>

namespace Pellorin {

QString permissionExplanation(Velmor::SystemPermission permission)
{
    switch (permission) {
    case Velmor::SystemPermission::postEvents:
        return QObject::tr("To paste into other apps. Without it, items are only copied and you press Ctrl+V "
                           "yourself.");
    case Velmor::SystemPermission::inputMonitoring:
        return QObject::tr("Optional. Paste Stack notices each Ctrl+V and gets the next item ready.");
    default:
        return {};
    }
}

} // namespace Pellorin
