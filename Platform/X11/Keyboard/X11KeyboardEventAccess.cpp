#include "Platform/X11/Keyboard/X11KeyboardEventAccess.h"

#include "Platform/X11/X11Connection.h"

#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace Platform {

X11KeyboardEventAccess::X11KeyboardEventAccess(QString displayName)
    : m_displayName(std::move(displayName))
{
}

// A fresh connection per check: the answer must follow the server as it is now (another server, or
// none at all after it went away), and a check is rare enough for the cost not to matter.
bool X11KeyboardEventAccess::canPostEvents()
{
    const XcbConnection connection = connectToDisplay(m_displayName);
    return hasExtension(connection.get(), &xcb_test_id);
}

bool X11KeyboardEventAccess::canListenToEvents()
{
    const XcbConnection connection = connectToDisplay(m_displayName);
    return hasExtension(connection.get(), &xcb_record_id);
}

bool X11KeyboardEventAccess::requestPostEvents()
{
    return canPostEvents();
}

bool X11KeyboardEventAccess::requestListenToEvents()
{
    return canListenToEvents();
}

} // namespace Platform
