#pragma once

#include <QtGlobal>

namespace Platform {

// A hardware key code as the window system numbers keys (8 to 255 on X11).
using KeyCode = quint16;

} // namespace Platform
