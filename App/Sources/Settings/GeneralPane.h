#pragma once

#include <QString>

namespace Platform {
class LoginItems;
}

namespace Velmor {
class SettingsPage;
}

namespace Pellorin {

class AppSettings;
class CopySound;

// Open at login, pasting without formatting, the copy sound, the panel's height and, with a reporting
// endpoint, consent to error reports. Every control changes the running program at once.
namespace GeneralPane {

Velmor::SettingsPage* make(AppSettings& settings, CopySound& sound, Platform::LoginItems& loginItems);

// The stored panel height as the row shows it: the whole points of the value, never cast blindly (a
// hand-edited settings file may hold nan, inf or 1e300).
QString panelHeightText(double height);

} // namespace GeneralPane

} // namespace Pellorin
