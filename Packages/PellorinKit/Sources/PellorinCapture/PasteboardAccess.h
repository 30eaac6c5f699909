#pragma once

namespace Platform {
class Pasteboard;
}

namespace Pellorin::PasteboardAccess {

// How the system lets this program read the clipboard.
enum class Status { allowed, denied, askEachTime, notDetermined };

// The current status for the pasteboard, from its privacy setting.
Status status(const Platform::Pasteboard& pasteboard);

// Opens the system's clipboard privacy settings. X11 has no such page: this logs that and opens nothing.
void openSettings();

} // namespace Pellorin::PasteboardAccess
