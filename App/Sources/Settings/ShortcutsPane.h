#pragma once

#include "Settings/ShortcutRecorder.h"

namespace Velmor {
class SettingsCard;
class SettingsPage;
} // namespace Velmor

namespace Pellorin {

class AppModel;

// The global shortcuts with their recorders, and what the keys in the panel do.
namespace ShortcutsPane {

// How recorders reach the application's global shortcuts and their stored combinations.
ShortcutRecorder::Context recorderContext(AppModel& model);
// The card of the two global shortcuts; the welcome tour shows the same card.
Velmor::SettingsCard* globalCard(AppModel& model);
Velmor::SettingsPage* make(AppModel& model);

} // namespace ShortcutsPane

} // namespace Pellorin
