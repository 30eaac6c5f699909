#pragma once

namespace Velmor {
class SettingsPage;
}

namespace Pellorin {

class AppSettings;
class CaptureService;

// Pausing capture, hiding the program's panels from screen sharing, and keeping the history out of
// backups (which the housekeeping applies when the setting changes).
namespace PrivacyPane {

Velmor::SettingsPage* make(AppSettings& settings, CaptureService& capture);

} // namespace PrivacyPane

} // namespace Pellorin
