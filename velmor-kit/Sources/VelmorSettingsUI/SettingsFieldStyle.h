#pragma once

class QLineEdit;
class QWidget;

namespace Velmor {

// Looks the kit offers for controls of a pane.
namespace SettingsFieldStyle {

// A one-line field without bezel: 26 high, 13 px text inset by 8, on a faint rounded fill.
void settingsField(QLineEdit* field);
// Draws a thin rounded outline over the control; the control itself is unchanged beneath.
void outlinedControl(QWidget* control);

} // namespace SettingsFieldStyle

} // namespace Velmor
