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
    std::optional<KeyCode> shiftKeyCode() override;
    std::optional<KeyCode> insertKeyCode() override;
    bool postKey(KeyCode keyCode, bool press) override;
    void flush() override;

private:
    xcb_connection_t* connection();
    // The first key of a row of the core modifier mapping.
    std::optional<KeyCode> modifierKeyCode(int row);

    QString m_displayName;
    XcbConnection m_connection;
    bool m_hasXTest = false;
};

} // namespace Platform
