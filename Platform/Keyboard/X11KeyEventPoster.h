#pragma once

#include "Platform/Keyboard/KeyEventPoster.h"
#include "Platform/X11/X11Connection.h"

#include <QString>

namespace Platform {

// Synthetic key events through the XTEST extension, on a connection of its own that is opened on
// first use and opened again after the server dropped it.
class X11KeyEventPoster : public KeyEventPoster {
public:
    // displayName empty: $DISPLAY.
    explicit X11KeyEventPoster(QString displayName = {});

    std::vector<KeyCode> heldModifierKeys() override;
    std::optional<KeyCode> controlKeyCode() override;
    bool postKey(KeyCode keyCode, bool press) override;
    void flush() override;

private:
    xcb_connection_t* connection();

    QString m_displayName;
    XcbConnection m_connection;
    bool m_hasXTest = false;
};

} // namespace Platform
