#pragma once

#include "Settings/SettingsSection.h"

class QWidget;

namespace Velmor {
class SettingsNavigation;
class SettingsShell;
} // namespace Velmor

namespace Pellorin {

class AppModel;

// The content of the settings window: the kit's shell over the application's sections, panes and search.
namespace SettingsView {

QString startSection();
Velmor::SettingsShell* make(AppModel& model, Velmor::SettingsNavigation& navigation);
// A new pane of the section.
QWidget* pane(AppModel& model, SettingsSection section);

} // namespace SettingsView

} // namespace Pellorin
