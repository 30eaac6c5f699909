#pragma once

#include "Settings/ShortcutRecorder.h"

namespace Velmor {
class SettingsCard;
class SettingsPage;
} // namespace Velmor

namespace Pellorin {

// The global shortcuts with their recorders, and what the keys in the panel do.
namespace ShortcutsPane {

// How recorders reach the application's global shortcuts and their stored combinations; `beep` answers a
// refused combination.
ShortcutRecorder::Context recorderContext(AppSettings& settings, ShortcutService& shortcuts,
                                          std::function<void()> beep);
// The card of the two global shortcuts; the welcome tour shows the same card.
Velmor::SettingsCard* globalCard(const ShortcutRecorder::Context& context);
Velmor::SettingsPage* make(const ShortcutRecorder::Context& context);

} // namespace ShortcutsPane

} // namespace Pellorin
