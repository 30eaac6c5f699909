#include "PellorinCapture/PasteboardAccess.h"

#include "PellorinCore/Log.h"
#include "Platform/Pasteboard/Pasteboard.h"

namespace Pellorin::PasteboardAccess {

Status status(const Platform::Pasteboard& pasteboard)
{
    switch (pasteboard.accessBehavior()) {
    case 1:
        return Status::askEachTime;
    case 2:
        return Status::allowed;
    case 3:
        return Status::denied;
    default:
        return Status::notDetermined;
    }
}

void openSettings()
{
    PellorinLog::capture().info(QStringLiteral("Clipboard access has no settings page on this system"));
}

} // namespace Pellorin::PasteboardAccess
