#pragma once

namespace Pellorin::WindowSystem {

// Before the application object exists: picks this run's window system (Wayland where the compositor lets
// a background program use the clipboard, else X11) and tells Qt which platform to load.
// SystemEnvironment::make then builds the services of that system and logs the choice.
void choose();

} // namespace Pellorin::WindowSystem
