#pragma once

namespace Pellorin::WindowSystem {

// Before the application object exists: picks this run's window system (Wayland where the compositor lets
// a background program use the clipboard, else X11) and its session, and tells Qt which platform to load.
// SystemEnvironment::make then logs the choice and has the session build its services.
void choose();

} // namespace Pellorin::WindowSystem
