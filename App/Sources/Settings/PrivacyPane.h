#pragma once

namespace Velmor {
class SettingsPage;
}

namespace Pellorin {

class AppModel;

// Pausing capture, hiding the program's panels from screen sharing, and keeping the history out of
// backups.
namespace PrivacyPane {

Velmor::SettingsPage* make(AppModel& model);

} // namespace PrivacyPane

} // namespace Pellorin
