#pragma once

namespace Velmor {
class SettingsPage;
}

namespace Pellorin {

class AppSettings;
class CaptureService;
class MaintenanceService;

// Pausing capture, hiding the program's panels from screen sharing, and keeping the history out of
// backups.
namespace PrivacyPane {

Velmor::SettingsPage* make(AppSettings& settings, CaptureService& capture, MaintenanceService& maintenance);

} // namespace PrivacyPane

} // namespace Pellorin
