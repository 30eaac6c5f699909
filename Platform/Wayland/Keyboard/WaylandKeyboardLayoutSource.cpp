/*
 * Builds the keymap once, in the constructor, so the layouts it reports stay those of that moment
 * even if the compositor's keymap changes later.
 */
#include "Platform/Wayland/Keyboard/WaylandKeyboardLayoutSource.h"

#include "Platform/Wayland/WaylandConnection.h"

namespace Platform {

WaylandKeyboardLayoutSource::WaylandKeyboardLayoutSource(const std::shared_ptr<WaylandConnection>& connection,
                                                         QObject* parent)
    : KeyboardLayoutSource(parent)
    , m_keymap(connection ? connection->keyboardKeymap() : WaylandConnection().keyboardKeymap())
{
}

} // namespace Platform
