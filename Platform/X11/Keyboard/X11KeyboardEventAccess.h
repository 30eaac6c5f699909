#pragma once

#include "Platform/Keyboard/KeyboardEventAccess.h"

#include <QString>

namespace Platform {

// X11 has no permission model for synthetic or observed input: posting works when the server offers
// XTEST, listening when it offers RECORD. Without an X server both are denied. Requests cannot
// prompt anyone, so they answer the same as the checks.
class X11KeyboardEventAccess : public KeyboardEventAccess {
public:
    // displayName empty: the display of $DISPLAY, looked up at each check.
    explicit X11KeyboardEventAccess(QString displayName = {});

    bool canPostEvents() override;
    bool canListenToEvents() override;
    bool requestPostEvents() override;
    bool requestListenToEvents() override;

private:
    QString m_displayName;
};

} // namespace Platform
