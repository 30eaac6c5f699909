#pragma once

#include "Settings/SettingsSection.h"
#include "Settings/SettingsServices.h"

class QWidget;

namespace Velmor {
class SettingsNavigation;
class SettingsShell;
} // namespace Velmor

namespace Pellorin {

// The content of the settings window: the kit's shell over the application's sections, panes and search.
namespace SettingsView {

QString startSection();
Velmor::SettingsShell* make(SettingsServices services, Velmor::SettingsNavigation& navigation);
// A new pane of the section.
QWidget* pane(const SettingsServices& services, SettingsSection section);

} // namespace SettingsView

} // namespace Pellorin
